/*
 * Builds the settings pane of the selected project: rows for the source and supported languages,
 * the translation server and model, and a button that deletes the project. Choices leave through
 * the onSelect and confirm methods, which write to UserSettings or to the view model. Changes come
 * back through the subscriptions made in bind(), which redraw the two language menus. bind() runs
 * once, on the first non-null module state, and until then the language and removal handlers
 * return without doing anything. ParamViewController puts the rows in a scroll view with margins.
 */
#include "editorui/paramviewcontroller.h"

#include "core/usersettings.h"
#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/forms/formfieldview.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/forms/formrows.h"
#include "uikit/imageassets.h"
#include "uikit/pinning.h"
#include "uikit/scrollviews.h"

#include <QDesktopServices>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

#include <algorithm>

namespace varnolt {

namespace {

// Identifier shared by the menu entries that aren't languages: the globe item and the entry
// between the two language groups. Selection and ticking skip it, so it must never equal a real
// language code.
const QString kLanguage = QStringLiteral("language");
// The rows' margins inside the pane.
constexpr EdgeInsets kInsets{10, 15, 15, 10};

// The title is the number of supported languages, so the item is made anew with each count instead
// of being kept.
MenuItem globeItem(const QString &title)
{
    return MenuItem{title, kLanguage, imageAsset(SymbolName::globe), false, true, 1, true};
}

// Keeps the order it is given. Lists taken from a QSet have no fixed order, so a caller that shows
// them has to sort.
QStringList codesOf(const QList<Language> &languages)
{
    QStringList codes;
    for (const Language &language : languages)
        codes.append(language.code());
    return codes;
}

} // namespace

// Both language menus use these entries, common languages first. Each identifier is a language
// code, which the selection handlers turn back into a Language with fromCode.
QList<MenuItem> languageMenuItems()
{
    QList<MenuItem> items;
    for (const Language &language : Language::commonLanguages())
        items.append(MenuItem{language.localizedName(), language.code(), QIcon(), false, false, 1, true});
    items.append(MenuItem{QString(), kLanguage, QIcon(), true, true, 1, true});
    for (const Language &language : Language::otherLanguages())
        items.append(MenuItem{language.localizedName(), language.code(), QIcon(), false, false, 1, true});
    return items;
}

// Only stores the code. Publishing the new language through sourceLang is left to the caller.
void storeSourceLanguage(LocalizeViewModel &viewModel, const QString &code)
{
    UserSettings::localizeSourceLang().set(code);
    // Tools and tests give the editor settings of their own; keep them in step.
    if (auto *memory = dynamic_cast<MemoryEditorSettings *>(&viewModel.settings()))
        memory->setLocalizeSourceLang(code);
}

LocalizedParamView::LocalizedParamView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    // The outlets below are looked up by name in the loaded form, so loading comes first.
    loadFromNib();
    m_translateTitleView = outlet<FormTitleView>(QStringLiteral("translateTitleView"));
    m_sourLangMenuView = outlet<FormMenuView>(QStringLiteral("sourLangMenuView"));
    m_supportLangsMenuView = outlet<FormMenuView>(QStringLiteral("supportLangsMenuView"));
    m_serverMenuView = outlet<FormMenuView>(QStringLiteral("serverMenuView"));
    m_modelMenuView = outlet<FormMenuView>(QStringLiteral("modelMenuView"));
    m_configTitleView = outlet<FormTitleView>(QStringLiteral("configTitleView"));
    m_field1View = outlet<FormFieldView>(QStringLiteral("field1View"));
    m_field2View = outlet<FormFieldView>(QStringLiteral("field2View"));
    m_field3View = outlet<FormFieldView>(QStringLiteral("field3View"));
    m_saveButtonView = outlet<FormButtonView>(QStringLiteral("saveButtonView"));
    m_helpButton = outlet<QPushButton>(QStringLiteral("helpButton"));
    connect(m_helpButton, &QPushButton::clicked, this, &LocalizedParamView::helpAction);

    // Rows keep their height; the space below the last one stays empty.
    for (QWidget *row : std::initializer_list<QWidget *>{m_translateTitleView, m_sourLangMenuView, m_supportLangsMenuView,
                                                         m_serverMenuView, m_modelMenuView, m_configTitleView,
                                                         m_saveButtonView})
        row->setSizePolicy(row->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    m_translateTitleView->setField(AppStoreFormTitle(AppStoreFormTitle::translate));
    m_configTitleView->setField(AppStoreFormTitle(AppStoreFormTitle::config));
    // The three field rows are laid out but not used yet.
    for (FormFieldView *field : {m_field1View, m_field2View, m_field3View})
        field->hide();
    m_saveButtonView->setField(AppStoreButtonForm::deleteProject);
    // The button action and the alert's answer can both run later, when the view may be gone.
    // QPointer turns null then, and each callback tests it before use.
    QPointer<LocalizedParamView> self(this);
    m_saveButtonView->action = [self] {
        if (!self)
            return;
        Alert::show(AlertField::delete_(), [self](AlertButton button) {
            if (self)
                self->confirmRemoveProject(button);
        }, self->window());
    };

    m_serverMenuView->setParams(FormMenuParams{
        this, [this](const QString &id) { onSelectServer(id); }, FormMenuType::translateServer,
        {MenuItem{QStringLiteral("Default"), QStringLiteral("default"), QIcon(), false, false, 1, true},
         MenuItem{QStringLiteral("Microsoft-US"), QStringLiteral("azure_us"), QIcon(), false, false, 1, true},
         MenuItem{QStringLiteral("Microsoft-Ja"), QStringLiteral("azure_ja"), QIcon(), false, false, 1, true}}});
    // The hidden menu still receives its items, its handler and the stored choice, and its title
    // still counts towards the common title width below.
    m_serverMenuView->hide();
    m_serverMenuView->update({UserSettings::buildInServer().value()}, {}, {}, {});

    m_modelMenuView->setParams(FormMenuParams{
        this, [this](const QString &id) { onSelectModel(id); }, FormMenuType::openAIModel,
        {MenuItem{QStringLiteral("GPT4"), QStringLiteral("gpt-4"), QIcon(), false, false, 1, true},
         MenuItem{QStringLiteral("GPT4-1106"), QStringLiteral("gpt-4-1106-preview"), QIcon(), false, false, 1, true},
         MenuItem{QStringLiteral("GPT4 Latest Preview"), QStringLiteral("gpt-4-turbo-preview"), QIcon(), false, false, 1,
                  true}}});
    m_modelMenuView->update({UserSettings::translateModel_v3().value()}, {}, {}, {});

    m_sourLangMenuView->setParams(FormMenuParams{this, [this](const QString &id) { onSelectSourceLang(id); },
                                                 FormMenuType::soureLang, languageMenuItems()});
    // The globe item leads the list and starts at "0". updateSupportLangsMenu passes a new one
    // with the real count once the languages are known.
    QList<MenuItem> supported{globeItem(QStringLiteral("0"))};
    supported.append(languageMenuItems());
    m_supportLangsMenuView->setParams(FormMenuParams{this, [this](const QString &id) { onSelectSupportLang(id); },
                                                     FormMenuType::supportLangs, supported});
    // One column of titles, as wide as the longest, so the menus line up.
    const std::initializer_list<FormMenuView *> menus{m_sourLangMenuView, m_supportLangsMenuView, m_serverMenuView,
                                                      m_modelMenuView};
    // Takes the largest minimum width and gives it to each menu: titles of 80, 120, 95 and 60 all
    // become 120.
    int titles = 0;
    for (FormMenuView *menu : menus)
        titles = std::max(titles, menu->titleLabel()->minimumWidth());
    for (FormMenuView *menu : menus)
        menu->titleLabel()->setMinimumWidth(titles);

    // The help button leads to the product's web site, when one is configured.
    m_helpButton->setVisible(!UserSettings::productWebsite().value().isEmpty());

    // Only the first non-null state is bound; later ones are ignored, which keeps the view from
    // subscribing twice. The callback holds a bare `this`, so the subscription must not outlive
    // the view.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (!m_stateViewModel && state)
            bind(state);
    });
}

LocalizedParamView::~LocalizedParamView()
{
    unsubscribeAppStore(this);
}

void LocalizedParamView::bind(const ModuleLocalPtr &state)
{
    // Stored before subscribing, because the callbacks reach the view model through this member by
    // way of updateSourceMenu and supportCodes.
    m_stateViewModel = state;
    LocalizeViewModel &vm = *state->publisher;
    QPointer<LocalizedParamView> self(this);
    // A newly selected group redraws both menus from its own languages, while the supportLangs
    // subscription below redraws only the supported ones. Both are delivered on the main queue,
    // since they touch widgets.
    m_bindings.push_back(vm.subscribeSelectGroup(
        [self](const FileGroupPtr &group) {
            if (!self)
                return;
            // No group (a project without any): no language of the group left stays listed.
            const QStringList codes = group ? codesOf(group->languages()) : QStringList();
            self->updateSupportLangsMenu(codes);
            self->updateSourceMenu(codes);
        },
        &mainQueue()));
    m_bindings.push_back(vm.supportLangs.subscribe(
        [self](const QSet<Language> &languages) {
            if (self)
                self->updateSupportLangsMenu(codesOf(languages.values()));
        },
        &mainQueue()));
    // An unset source language is ignored and leaves the menu as it was. The enabled entries come
    // from the supported set here, not from the group.
    m_bindings.push_back(vm.sourceLang.subscribe([self](const std::optional<Language> &language) {
        if (self && language)
            self->updateSourceMenu(self->supportCodes());
    }));
}

// Empty before bind(), and in no fixed order, as the codes come from a set.
QStringList LocalizedParamView::supportCodes() const
{
    return m_stateViewModel ? codesOf(m_stateViewModel->publisher->supportLangs.value().values()) : QStringList();
}

// The ticked entry is worked out from the view model and its selected group, so callers pass only
// the codes that may be chosen.
void LocalizedParamView::updateSourceMenu(const QStringList &enabledCodes)
{
    const LocalizeViewModel *vm = m_stateViewModel ? m_stateViewModel->publisher.get() : nullptr;
    const QString source = vm ? sourceLanguageCode(*vm, vm->selectGroup()) : QString();
    m_sourLangMenuView->update({source}, enabledCodes, {}, {});
}

// With "ja" and "en" the menu gets "en", "ja" in sorted order, the globe shows "2", and the other
// languages lose their ticks.
void LocalizedParamView::updateSupportLangsMenu(const QStringList &codes)
{
    QStringList sorted = codes;
    sorted.sort();
    PopUpButton *button = m_supportLangsMenuView->menuButton();
    // The menu's check marks follow the set exactly, also when it is empty.
    for (QAction *item : button->items()) {
        const QString id = PopUpButton::identifier(item);
        if (!item->isSeparator() && !id.isEmpty() && id != kLanguage)
            item->setChecked(sorted.contains(id));
    }
    m_supportLangsMenuView->update(sorted, {}, {}, {globeItem(QString::number(codes.size()))});
}

void LocalizedParamView::onSelectSourceLang(const QString &identifier)
{
    const std::optional<Language> language = Language::fromCode(identifier);
    if (identifier.isEmpty() || !language || !m_stateViewModel)
        return;
    // Stored before it is published, so a subscriber that reacts to sourceLang already finds the
    // new code in the settings.
    storeSourceLanguage(*m_stateViewModel->publisher, identifier);
    m_stateViewModel->publisher->sourceLang.set(language);
}

// Works as a toggle. Ticking a language adds it at once, while unticking one asks first and leaves
// the set alone until confirmRemoveLanguage gets the answer.
void LocalizedParamView::onSelectSupportLang(const QString &identifier)
{
    const std::optional<Language> language = Language::fromCode(identifier);
    if (identifier.isEmpty() || identifier == kLanguage || !language || !m_stateViewModel)
        return;
    QAction *item = m_supportLangsMenuView->menuButton()->item(identifier);
    if (!item)
        return;
    const bool on = !item->isChecked();
    item->setChecked(on);
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    if (on) {
        QSet<Language> languages = vm.supportLangs.value();
        languages.insert(*language);
        // The set is updated before the action is sent, so whoever handles the action sees the
        // language already in it. The flag is false for adding and true for removing.
        vm.supportLangs.set(languages);
        vm.supportLangAction.set(std::pair(*language, false));
        return;
    }
    const LocalizeProjectPtr project = vm.selectProj.value();
    if (!project)
        return;
    // The warning lists the files in that language, one path per group, because the inner loop
    // stops at its first match. Two groups with a French file give two lines.
    QString text = UIText::text(u"lang_remove_informativetext") + QStringLiteral("\n\n");
    for (const FileGroupPtr &group : vm.fileGroups(project))
        for (const FilePtr &file : group->files)
            if (file->language.code() == language->code()) {
                text += file->path + u'\n';
                break;
            }
    text += u'\n' + UIText::text(u"message_delete_can_not_rollback");
    AlertConfiguation configuration;
    configuration.message = UIText::text(u"message_delete_confirm");
    configuration.informativeText = text;
    configuration.style = AlertStyle::warning;
    configuration.buttons = {AlertButton::delete_, AlertButton::cancel};
    QPointer<LocalizedParamView> self(this);
    const Language chosen = *language;
    Alert::show(AlertField::custom(configuration), [self, chosen](AlertButton button) {
        if (self)
            self->confirmRemoveLanguage(button, chosen);
    }, window());
}

void LocalizedParamView::confirmRemoveLanguage(AlertButton button, Language language)
{
    if (!m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    if (button == AlertButton::delete_) {
        // Starts from the set as it is now, not as it was when the alert opened, so changes made
        // in between are kept.
        QSet<Language> languages = vm.supportLangs.value();
        languages.remove(language);
        vm.supportLangs.set(languages);
        vm.supportLangAction.set(std::pair(language, true));
        return;
    }
    // Not confirmed: the item was already unticked when the alert opened, so the ticks are
    // restored from the unchanged set.
    updateSupportLangsMenu(supportCodes());
}

void LocalizedParamView::onSelectServer(const QString &identifier)
{
    static const QStringList servers = {QStringLiteral("default"), QStringLiteral("azure_us"), QStringLiteral("azure_ja")};
    if (!servers.contains(identifier))
        return;
    UserSettings::buildInServer().set(identifier);
    // Posted after the setting is stored, so observers that read it get the new server.
    NotificationCenter::defaultCenter().post(QStringLiteral("NotificationServerSettingChanges"));
}

void LocalizedParamView::onSelectModel(const QString &identifier)
{
    // Accepts two more identifiers than the menu offers. Any other one leaves the stored model
    // unchanged.
    static const QStringList models = {QStringLiteral("openai/gpt-3.5-turbo"), QStringLiteral("openai/gpt-3.5-turbo-16k"),
                                       QStringLiteral("gpt-4"), QStringLiteral("gpt-4-1106-preview"),
                                       QStringLiteral("gpt-4-turbo-preview")};
    if (models.contains(identifier))
        UserSettings::translateModel_v3().set(identifier);
}

// Removes the project selected when the alert is answered. Any answer but delete does nothing.
void LocalizedParamView::confirmRemoveProject(AlertButton button)
{
    if (button != AlertButton::delete_ || !m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    if (const LocalizeProjectPtr project = vm.selectProj.value())
        vm.removeProject(project);
}

void LocalizedParamView::helpAction()
{
    // Read again at each click, because the constructor decided the button's visibility only once.
    const QString site = UserSettings::productWebsite().value();
    if (!site.isEmpty())
        QDesktopServices::openUrl(QUrl(site));
}

ParamViewController::ParamViewController(QWidget *parent)
    : QWidget(parent), m_scrollView(new NestScrollView), m_localParamView(new LocalizedParamView)
{
    pinEdges(m_scrollView, this);
    // Bottom and right are negated because they are offsets from the container's far edges: -15
    // and -10 move the content inwards.
    pinEdges(m_localParamView, m_scrollView->container(), EdgeInsets{kInsets.top, kInsets.left, -kInsets.bottom, -kInsets.right});
}

// The width follows the rows plus the side margins, so rows needing 300 ask for 325. The height
// stays the widget's own, as the rows can scroll.
QSize ParamViewController::minimumSizeHint() const
{
    return QSize(m_localParamView->minimumSizeHint().width() + kInsets.left + kInsets.right,
                 QWidget::minimumSizeHint().height());
}

} // namespace varnolt
