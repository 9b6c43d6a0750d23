#include "translation/ui/localizetranslatetoolbar.h"

#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "translation/translatebyscope.h"
#include "translation/translatemanager.h"
#include "translation/ui/registertranslationwidgets.h"
#include "translation/ui/translatetoolbartipitem.h"
#include "uikit/forms/popupbutton.h"

#include <QLabel>
#include <QPointer>

namespace varnolt {

LocalizeTranslateToolBar::LocalizeTranslateToolBar(QWidget *parent)
    : QWidget(parent), NibLoadable((registerTranslationUiWidgets(), this))
{
    loadFromNib();
    m_translateBar = outlet<TranslateToolbar>(QStringLiteral("translateBar"));
    setupTranslateBar();
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (m_stateViewModel || !state)
            return;
        m_stateViewModel = state;
        bind();
    });
    if (const std::shared_ptr<EventBus> bus = eventBus())
        bus->add<TranslateResultSubscriber>(this);
}

LocalizeTranslateToolBar::~LocalizeTranslateToolBar()
{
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
}

void LocalizeTranslateToolBar::update(const FileGroupPtr &group)
{
    if (!group) {
        m_translateBar->setEnable(false);
        return;
    }
    m_translateBar->setEnable(true);
    m_translateBar->appNameLabel()->setText(group->name);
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
    m_bindings.push_back(vm->subscribeSelectGroup(
        [self](const FileGroupPtr &group) {
            if (self)
                self->update(group);
        },
        main));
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
    // The counters change on the main thread only, so the other one read here is current.
    m_bindings.push_back(manager->translateTotal.subscribe(
        [self, manager](const int &total) {
            if (self)
                self->m_translateBar->tipItemsView()->updateProgress(total, manager->translateFinished.value());
        },
        main));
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
    m_translateBar->showIdle();
    m_translateBar->tipItemsView()->setState(ToolBarProgressState::none);
}

void LocalizeTranslateToolBar::selectLanguage(const QString &code)
{
    const std::optional<Language> language = Language::fromCode(code);
    LocalizeViewModel *vm = viewModel();
    if (!language || !vm)
        return;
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
    if (result) {
        m_successItems.append(std::make_shared<ToolBarTipItem>(ToolBarTipStyle::success, result->to,
                                                               scopeText(result->scope)));
        m_translateBar->setSuccessItems(m_successItems);
        return;
    }
    const TranslateError &error = result.error();
    if (error.scope.kind() == TranslateScope::Case::all) {
        m_translateBar->showDone();
        m_translateBar->tipItemsView()->setState(ToolBarProgressState::done);
    }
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
