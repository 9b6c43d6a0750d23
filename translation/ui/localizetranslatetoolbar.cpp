/*
 * Ties the translate bar to the editor state and the translation manager. The constructor loads
 * the view, fills both menus and waits for the first state; bind() then subscribes to the group,
 * its languages, the running flag and the counters, with callbacks on the main queue. A run clears
 * the old results, gathers the untranslated rows of each target language and posts them as one
 * translation. Its outcomes arrive in translateResult(), which files them in three lists that last
 * until the next clear. Engine readiness is asked afresh whenever the engine menu is filled,
 * validated or clicked.
 */
#include "translation/ui/localizetranslatetoolbar.h"

#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "platform/runtime/notificationcenter.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translation/ui/registertranslationwidgets.h"
#include "translation/ui/translatetoolbartipitem.h"
#include "uikit/forms/popupbutton.h"
#include "uikit/smallviews.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>

namespace varnolt {

namespace {

// The order of the engine menu: the default first.
constexpr TranslateEngine kEngineOrder[] = {TranslateEngine::chatGPT, TranslateEngine::google, TranslateEngine::baidu};

QString engineName(TranslateEngine engine);

} // namespace

// The comma expression registers the widget classes while the bases are built, before
// loadFromNib() needs them.
LocalizeTranslateToolBar::LocalizeTranslateToolBar(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_translateBar = outlet<TranslateToolbar>(QStringLiteral("translateBar"));
    setupTranslateBar();
    // The first state that is not null is kept for good; later calls return early, so bind() runs
    // once and no change is handled twice.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (m_stateViewModel || !state)
            return;
        m_stateViewModel = state;
        bind();
        updateEngineMenu();
    });
    // eventBus() looks through the stored state, so this has to follow the subscription that
    // stores it.
    if (const std::shared_ptr<EventBus> bus = eventBus())
        bus->add<TranslateResultSubscriber>(this);
}

LocalizeTranslateToolBar::~LocalizeTranslateToolBar()
{
    // The store is left before the bindings go, so no new state can bind again. A callback still
    // queued after that finds its QPointer null and does nothing.
    unsubscribeAppStore(this);
    m_bindings.clear();
}

LocalizeViewModel *LocalizeTranslateToolBar::viewModel() const
{
    return m_stateViewModel ? m_stateViewModel->publisher.get() : nullptr;
}

std::shared_ptr<EventBus> LocalizeTranslateToolBar::eventBus() const
{
    LocalizeViewModel *vm = viewModel();
    return vm ? vm->eventBus() : nullptr;
}

void LocalizeTranslateToolBar::setupTranslateBar()
{
    m_translateBar->setDelegate(this);
    QList<MenuItem> items;
    const QList<Language> &languages = Language::allCases();
    items.reserve(languages.size());
    for (const Language &language : languages)
        items.append(MenuItem{language.localizedName(), language.code(), QIcon(), false, false, 1, true});
    QPointer<TranslateToolbar> bar(m_translateBar);
    m_translateBar->languageButton()->setMenu(FormMenuParams{
        m_translateBar,
        [bar](const QString &identifier) {
            if (bar)
                bar->onSelectMenu(identifier);
        },
        FormMenuType::appStoreTranslateBar, items});
    m_translateBar->setEnableIcon(false);

    QList<MenuItem> engines;
    for (const TranslateEngine engine : kEngineOrder)
        engines.append(MenuItem{engineName(engine), rawValue(engine), QIcon(), false, false, 0, true});
    QPointer<LocalizeTranslateToolBar> self(this);
    PopUpButton *engineButton = m_translateBar->engineButton();
    engineButton->setMenu(FormMenuParams{this,
                                         [self](const QString &identifier) {
                                             if (self)
                                                 self->selectEngine(identifier);
                                         },
                                         FormMenuType::translateEngine, engines});
    // Titles first; the button then enables the engines that can run.
    connect(engineButton->menu(), &QMenu::aboutToShow, this, &LocalizeTranslateToolBar::updateEngineMenu,
            Qt::DirectConnection);
    engineButton->menu()->setToolTipsVisible(true);
    // When the constructor calls this there is no state yet, so each engine shows as not set up;
    // the first state triggers a second pass.
    updateEngineMenu();
}

namespace {

QString engineName(TranslateEngine engine)
{
    switch (engine) {
    case TranslateEngine::google:
        return UIText::text(u"engine_google");
    case TranslateEngine::baidu:
        return UIText::text(u"engine_baidu");
    case TranslateEngine::chatGPT:
        break;
    }
    return UIText::text(u"engine_chat");
}

} // namespace

// A missing view model, manager or engine all give the same code. An engine can only come from a
// manager, so reaching the last line means the manager is there too.
std::optional<TranslateErrorCode> LocalizeTranslateToolBar::engineMissing(TranslateEngine kind) const
{
    LocalizeViewModel *vm = viewModel();
    TranslateManager *manager = vm ? translationManager(*vm) : nullptr;
    const std::shared_ptr<TranslationEngine> engine = manager ? manager->engine(kind) : nullptr;
    if (!engine)
        return TranslateErrorCode(TranslateErrorCode::Case::noTranslateEngine);
    return engine->readiness(manager->settings());
}

void LocalizeTranslateToolBar::updateEngineMenu()
{
    PopUpButton *button = m_translateBar->engineButton();
    for (const TranslateEngine kind : kEngineOrder) {
        QAction *item = button->item(rawValue(kind));
        if (!item)
            continue;
        // For google without cloud credentials, an engine on the default rule is not ready: the
        // item takes the not-set-up title and a tool tip and is disabled. Once they are saved, the
        // next pass undoes all three.
        const bool ready = !engineMissing(kind);
        PopUpButton::setTitle(item, ready ? engineName(kind) : UIText::format(u"engine_not_set_up", engineName(kind)));
        item->setToolTip(ready ? QString() : UIText::text(u"translate_config_api_key"));
        item->setEnabled(ready);
    }
    LocalizeViewModel *vm = viewModel();
    TranslateManager *manager = vm ? translationManager(*vm) : nullptr;
    // The choice is shown even if the loop has just disabled it; without a manager chatGPT stands
    // in.
    const TranslateEngine chosen = manager ? manager->selectedEngine() : TranslateEngine::chatGPT;
    button->update({rawValue(chosen)}, {}, {}, {});
}

bool LocalizeTranslateToolBar::validateMenuItem(const QAction *item) const
{
    return !engineMissing(translateEngineFromSetting(PopUpButton::identifier(item)));
}

void LocalizeTranslateToolBar::selectEngine(const QString &identifier)
{
    LocalizeViewModel *vm = viewModel();
    TranslateManager *manager = vm ? translationManager(*vm) : nullptr;
    // An engine that is not set up is not offered; a stale click changes nothing.
    if (!manager || engineMissing(translateEngineFromSetting(identifier)))
        return updateEngineMenu();
    manager->settings().setTranslateEngine(identifier);
    updateEngineMenu();
}

void LocalizeTranslateToolBar::update(const FileGroupPtr &group)
{
    if (!group) {
        // The flag behind setEnable() also blocks the Ctrl+R shortcut, so without a group neither
        // the button nor the key starts a run.
        m_translateBar->setEnable(false);
        return;
    }
    m_translateBar->setEnable(true);
    // A long name ends in an ellipsis; the whole name is the tool tip.
    m_translateBar->appNameLabel()->setFullText(group->name);
    m_translateBar->appNameLabel()->setToolTip(group->name);
    QStringList codes;
    for (const Language &language : group->languages())
        codes.append(language.code());
    const LocalizeViewModel *vm = viewModel();
    // The language in use for this group, which the group always has when it has any.
    const QString source = vm ? sourceLanguageCode(*vm, group) : QString();
    m_translateBar->languageButton()->update({source}, codes, {}, {});
}

void LocalizeTranslateToolBar::bind()
{
    LocalizeViewModel *vm = viewModel();
    if (!vm)
        return;
    QPointer<LocalizeTranslateToolBar> self(this);
    Queue *main = &mainQueue();
    // The callbacks hold a QPointer because one may still wait in the main queue when the bar is
    // destroyed.
    m_bindings.push_back(vm->subscribeSelectGroup(
        [self](const FileGroupPtr &group) {
            if (self)
                self->update(group);
        },
        main));
    // The languages can change while the same group stays selected, so the group is read again
    // instead of using the set passed in. With nothing selected the bar stays as it is.
    m_bindings.push_back(vm->supportLangs.subscribe(
        [self](const QSet<Language> &) {
            if (!self)
                return;
            if (LocalizeViewModel *model = self->viewModel(); model && model->selectGroup())
                self->update(model->selectGroup());
        },
        main));
    m_bindings.push_back(vm->isTranslating.subscribe(
        [self](const bool &translating) {
            if (!self)
                return;
            // Every value re-applies its look, a repeated true as well.
            if (translating) {
                self->m_translateBar->showRunning();
                self->m_translateBar->tipItemsView()->setState(ToolBarProgressState::loading);
            } else {
                self->m_translateBar->showDone();
                self->m_translateBar->tipItemsView()->setState(ToolBarProgressState::done);
            }
        },
        main));
    TranslateManager *manager = translationManager(*vm);
    if (!manager)
        return;
    // An account saved in the settings window shows in the engine menu's face at once.
    m_bindings.push_back(NotificationCenter::defaultCenter().addObserver(
        TranslateManager::accountSettingChangesNotification(),
        [self](const Notification &) {
            if (self)
                self->updateEngineMenu();
        },
        main));
    // The counters change on the main thread only, so the other one read here is current.
    m_bindings.push_back(manager->translateTotal.subscribe(
        [self, manager](const int &total) {
            if (self)
                self->m_translateBar->tipItemsView()->updateProgress(total, manager->translateFinished.value());
        },
        main));
    // Two counters feed one display, so each change is paired with the other's current value: at 5
    // of 12, a finished count of 6 calls updateProgress(12, 6). The manager is captured as a plain
    // pointer and must outlive both subscriptions.
    m_bindings.push_back(manager->translateFinished.subscribe(
        [self, manager](const int &finished) {
            if (self)
                self->m_translateBar->tipItemsView()->updateProgress(manager->translateTotal.value(), finished);
        },
        main));
}

void LocalizeTranslateToolBar::run()
{
    clearResults();
    LocalizeViewModel *vm = viewModel();
    const FileGroupPtr group = vm ? vm->selectGroup() : nullptr;
    if (!group)
        return;
    // The rows are read here, on the main thread, where they are edited: never from another.
    const QString source = sourceLanguageCode(*vm, group);
    // With source en, three untranslated de rows and a complete fr, the map holds de with three
    // rows and nothing else. If all is complete it stays empty and is still posted, which leaves
    // the answer to translate().
    QMap<QString, QList<FileValueSetPtr>> keyValueSets;
    for (const Language &language : group->languages()) {
        if (language.code() == source)
            continue;
        const QList<FileValueSetPtr> rows = group->untranslatedValueSets(language);
        if (!rows.isEmpty())
            keyValueSets.insert(language.code(), rows);
    }
    // Posted, so the running look is set before a refusal can end it.
    QPointer<LocalizeTranslateToolBar> self(this);
    // The map is copied into the block, so selecting another group before it runs does not change
    // what is translated; the view model is looked up again at that time.
    mainQueue().post([self, keyValueSets] {
        if (!self)
            return;
        if (LocalizeViewModel *model = self->viewModel())
            translate(*model, TranslateScope::all(keyValueSets));
    });
}

void LocalizeTranslateToolBar::clearResults()
{
    m_successItems.clear();
    m_translateBar->setSuccessItems(m_successItems);
    m_errorItems.clear();
    m_translateBar->setErrorItems(m_errorItems);
    m_warnItems.clear();
    m_translateBar->setWarnItems(m_warnItems);
    // This is the resting look; runAction() and stopAction() set their own look over it after this
    // returns.
    m_translateBar->showIdle();
    m_translateBar->tipItemsView()->setState(ToolBarProgressState::none);
}

void LocalizeTranslateToolBar::selectLanguage(const QString &code)
{
    const std::optional<Language> language = Language::fromCode(code);
    LocalizeViewModel *vm = viewModel();
    if (!language || !vm)
        return;
    // The setting is written before the value is published, so whoever reacts to sourceLang
    // already finds the new code stored.
    vm->settings().setLocalizeSourceLang(code);
    vm->sourceLang.set(*language);
}

QString LocalizeTranslateToolBar::scopeText(const TranslateScope &scope)
{
    const QStringList keys = scope.keys();
    if (keys.size() == 1)
        return keys.first();
    return QString::number(keys.size()) + u' ' + UIText::text(u"keys");
}

void LocalizeTranslateToolBar::translateResult(const TranslateResult &result)
{
    // A success leaves the running look alone: other batches may still be under way, and
    // isTranslating ends it.
    if (result) {
        m_successItems.append(std::make_shared<ToolBarTipItem>(ToolBarTipStyle::success, result->to,
                                                               scopeText(result->scope)));
        m_translateBar->setSuccessItems(m_successItems);
        return;
    }
    const TranslateError &error = result.error();
    // runAction() has put up the running look by itself, so a failure of the whole scope ends it
    // here and does not rely on isTranslating changing.
    if (error.scope.kind() == TranslateScope::Case::all) {
        m_translateBar->showDone();
        m_translateBar->tipItemsView()->setState(ToolBarProgressState::done);
    }
    // Checked after the look is reset, so a failure that wants no tip still ends the running
    // state.
    if (!error.shouldTips)
        return;
    const ToolBarTipStyle style = tipStyle(error.error);
    auto item = std::make_shared<ToolBarTipItem>(style, error.to, scopeText(error.scope), error.error);
    if (style == ToolBarTipStyle::warn) {
        m_warnItems.append(std::move(item));
        m_translateBar->setWarnItems(m_warnItems);
    } else {
        m_errorItems.append(std::move(item));
        m_translateBar->setErrorItems(m_errorItems);
    }
}

} // namespace varnolt
