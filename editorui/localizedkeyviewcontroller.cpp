/*
 * Collects a new key with its value, comment and module, checks it and adds it to a file group.
 * LocalizeKeyValueView holds the input fields and knows nothing of groups: it checks the text,
 * then calls validateHandler and addHandler. LocalizedKeyViewController supplies those handlers
 * and works on the group selected in the shared view model, which it binds to once the view model
 * becomes available. showAddKeySheet puts that panel in a window-modal dialog without the group
 * menu. FileKeyAddViewController is a separate dialog that leaves both validation and adding to
 * its owner's handlers.
 */
#include "editorui/localizedkeyviewcontroller.h"

#include "uikit/smallviews.h"

#include "core/usersettings.h"
#include "editor/localizeviewmodel.h"
#include "editor/sourcelanguage.h"
#include "platform/runtime/queue.h"
#include "text/uitext.h"
#include "uikit/colorasset.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/smallviews.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace varnolt {

LocalizeKeyValueView::LocalizeKeyValueView(QWidget *parent) : QWidget(parent), NibLoadable(this)
{
    // Has to run before the outlet calls below. The widgets they return are used at once without
    // null checks, so every name must exist with the type asked for.
    loadFromNib();
    m_titleLabel = outlet<QLabel>(QStringLiteral("titleLabel"));
    m_keyLabel = outlet<QLabel>(QStringLiteral("keyLabel"));
    m_keyField = outlet<QLineEdit>(QStringLiteral("keyField"));
    m_valueLabel = outlet<QLabel>(QStringLiteral("valueLabel"));
    m_valueField = outlet<QLineEdit>(QStringLiteral("valueField"));
    m_commentLabel = outlet<QLabel>(QStringLiteral("commentLabel"));
    m_commentField = outlet<QLineEdit>(QStringLiteral("commentField"));
    m_moduleLabel = outlet<QLabel>(QStringLiteral("moduleLabel"));
    m_moduleField = outlet<QLineEdit>(QStringLiteral("moduleField"));
    m_errorLabel = outlet<QLabel>(QStringLiteral("errorLabel"));
    m_joinButton = outlet<QCheckBox>(QStringLiteral("joinButton"));
    m_addButton = outlet<QPushButton>(QStringLiteral("addButton"));
    m_cancelButton = outlet<QPushButton>(QStringLiteral("cancelButton"));
    m_helpButton = outlet<QPushButton>(QStringLiteral("helpButton"));
    connect(m_addButton, &QPushButton::clicked, this, &LocalizeKeyValueView::addAction);
    connect(m_cancelButton, &QPushButton::clicked, this, &LocalizeKeyValueView::cancelAction);
    connect(m_helpButton, &QPushButton::clicked, this, &LocalizeKeyValueView::helpAction);
    connect(m_joinButton, &QCheckBox::clicked, this, &LocalizeKeyValueView::joinCheckAction);
    // textEdited is emitted for the user's typing but not for setText, so normalizeKey can rewrite
    // the field without triggering itself again.
    connect(m_keyField, &QLineEdit::textEdited, this, [this] {
        normalizeKey();
        updateAddButton();
    });
    connect(m_valueField, &QLineEdit::textEdited, this, &LocalizeKeyValueView::updateAddButton);
    // Return calls addAction directly and not through the button, so it arrives even while the
    // button is disabled. The checks in readKeyValue cover that case.
    connect(m_keyField, &QLineEdit::returnPressed, this, &LocalizeKeyValueView::addAction);
    connect(m_valueField, &QLineEdit::returnPressed, this, &LocalizeKeyValueView::addAction);

    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, ColorName::error.color(this));
    m_errorLabel->setPalette(palette);
    // A colour from a style sheet would win over the palette set above, so the label's own sheet
    // is cleared.
    m_errorLabel->setStyleSheet(QString());
    m_joinButton->setChecked(UserSettings::autoJoin().value());
    // The help button leads to the product's web site, when one is configured.
    m_helpButton->setVisible(!UserSettings::productWebsite().value().isEmpty());
    applyTexts();
    updateAddButton();
}

void LocalizeKeyValueView::applyTexts()
{
    m_titleLabel->setText(UIText::text(u"add_key_value"));
    m_keyLabel->setText(UIText::text(u"key"));
    m_valueLabel->setText(UIText::text(u"value"));
    m_commentLabel->setText(UIText::text(u"comment_optional"));
    m_moduleLabel->setText(UIText::text(u"module_optional"));
    m_keyField->setPlaceholderText(UIText::text(u"enter_key"));
    m_valueField->setPlaceholderText(UIText::text(u"add_value_for_source_language"));
    m_commentField->setPlaceholderText(UIText::text(u"add_comments"));
    m_moduleField->setPlaceholderText(UIText::text(u"add_module"));
    m_cancelButton->setText(UIText::text(u"cancel"));
    m_addButton->setText(UIText::text(u"add"));
    m_joinButton->setText(UIText::text(u"auto_join"));
}

// Tries the fields from top to bottom, so a key filled in beforehand puts the cursor in the value
// field. If all four have text, the key gets the focus.
void LocalizeKeyValueView::focusFirstEmptyField()
{
    for (QLineEdit *field : {m_keyField, m_valueField, m_commentField, m_moduleField})
        if (field->text().isEmpty()) {
            field->setFocus();
            return;
        }
    m_keyField->setFocus();
}

void LocalizeKeyValueView::showError(LocalizeKeyValueAddError error)
{
    m_errorLabel->setText(message(error));
}

// An empty result means that the error is already on display, so the caller only has to stop.
std::optional<LocalizeKeyValue> LocalizeKeyValueView::readKeyValue()
{
    const LocalizeKeyValue keyValue{m_keyField->text(), m_valueField->text(), m_commentField->text(),
                                    m_moduleField->text()};
    if (const std::optional<LocalizeKeyValueAddError> error = checkKeyValue(keyValue)) {
        showError(*error);
        return std::nullopt;
    }
    return keyValue;
}

void LocalizeKeyValueView::normalizeKey()
{
    // setText moves the cursor to the end, which would disturb typing in the middle of a key, so
    // the position is saved and put back. If the normalised text is shorter than that position,
    // the cursor stays at the end.
    const int cursor = m_keyField->cursorPosition();
    // The namespace is spelled out because the member of the same name hides the free function.
    m_keyField->setText(varnolt::normalizeKey(m_keyField->text(), m_joinButton->isChecked()));
    m_keyField->setCursorPosition(cursor);
}

void LocalizeKeyValueView::updateAddButton()
{
    m_addButton->setEnabled(!m_keyField->text().isEmpty() && !m_valueField->text().isEmpty());
}

// The module field keeps its text, ready for the next key of the same module. clear does not emit
// textEdited, so the button has to be updated by hand.
void LocalizeKeyValueView::reset()
{
    m_keyField->setFocus();
    m_keyField->clear();
    m_valueField->clear();
    m_commentField->clear();
    updateAddButton();
    m_errorLabel->clear();
}

// The checks run in two stages: first the fields alone, then validateHandler, which can compare
// them with the chosen group. An error at either stage keeps the typed text so that it can be
// corrected.
void LocalizeKeyValueView::addAction()
{
    const std::optional<LocalizeKeyValue> keyValue = readKeyValue();
    if (!keyValue)
        return;
    if (validateHandler)
        if (const std::optional<LocalizeKeyValueAddError> error = validateHandler(*keyValue)) {
            showError(*error);
            return;
        }
    if (addHandler)
        addHandler(*keyValue);
    // The fields are still used after addHandler returns, so a handler may close the window but
    // must not delete this view on the spot.
    reset();
}

void LocalizeKeyValueView::cancelAction()
{
    if (cancelHandler)
        cancelHandler();
}

void LocalizeKeyValueView::helpAction()
{
    const QString site = UserSettings::productWebsite().value();
    if (!site.isEmpty())
        QDesktopServices::openUrl(QUrl(site));
}

// Only saves the choice. A key already typed is normalised with the new setting at its next edit.
void LocalizeKeyValueView::joinCheckAction()
{
    UserSettings::autoJoin().set(m_joinButton->isChecked());
}

LocalizedKeyViewController::LocalizedKeyViewController(bool disableMenuView, QWidget *parent)
    : QWidget(parent), m_disableMenuView(disableMenuView)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(8);
    m_titleLabel = new QLabel(this);
    m_titleLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    m_pathMenuView = new FormMenuView(this);
    m_keyValueView = new LocalizeKeyValueView(this);
    m_keyValueView->titleLabel()->hide(); // the panel shows the title once, above the menu
    layout->addWidget(m_titleLabel);
    layout->addWidget(m_pathMenuView);
    layout->addWidget(m_keyValueView);

    m_pathMenuView->setVisible(!m_disableMenuView);
    // The handlers hold a guarded pointer and do nothing once the panel is gone.
    QPointer<LocalizedKeyViewController> self(this);
    m_keyValueView->addHandler = [self](const LocalizeKeyValue &keyValue) {
        if (self)
            self->addKeyValue(keyValue);
    };
    // LocalizeKeyValueAddError::none is still a value in the optional, so if the panel is gone
    // addAction takes the answer as a refusal and adds nothing. Only an empty optional lets the
    // key through.
    m_keyValueView->validateHandler = [self](const LocalizeKeyValue &keyValue) -> std::optional<LocalizeKeyValueAddError> {
        if (!self)
            return LocalizeKeyValueAddError::none;
        return self->validateKeyValue(keyValue);
    };
    m_keyValueView->cancelHandler = [self] {
        if (self)
            self->close();
    };
    m_titleLabel->setText(UIText::text(u"add_key_value"));
    // Binds to the first state that is not null and ignores later ones, so the subscriptions in
    // bind are made once.
    subscribeModuleLocal(this, [this](const ModuleLocalPtr &state) {
        if (!m_stateViewModel && state)
            bind(state);
    });
}

LocalizedKeyViewController::~LocalizedKeyViewController()
{
    // The subscription made in the constructor captures a plain this, so it has to end before the
    // object does.
    unsubscribeAppStore(this);
}

void LocalizedKeyViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_keyValueView->focusFirstEmptyField();
}

// Follows the project list and the selected group of the view model. Both subscriptions deliver on
// the main queue because their callbacks change widgets, and both remember the last value to skip
// repeated ones.
void LocalizedKeyViewController::bind(const ModuleLocalPtr &state)
{
    m_stateViewModel = state;
    LocalizeViewModel &vm = *state->publisher;
    QPointer<LocalizedKeyViewController> self(this);
    // The optional tells "nothing received yet" from "received an empty list", so a first delivery
    // without projects still builds the menu. The shared pointer lets copies of the callback use
    // the same memory.
    auto lastProjects = std::make_shared<std::optional<QList<LocalizeProjectPtr>>>();
    m_bindings.push_back(vm.projects.subscribe(
        [self, lastProjects](const QList<LocalizeProjectPtr> &projects) {
            if (*lastProjects == projects)
                return;
            *lastProjects = projects;
            if (self)
                self->reloadMenuItems(projects);
        },
        &mainQueue()));
    auto lastGroup = std::make_shared<FileGroupPtr>();
    m_bindings.push_back(vm.subscribeSelectGroup(
        [self, lastGroup](const FileGroupPtr &group) {
            // Groups are compared by content, not by address. A missing group is ignored, so the
            // menu keeps its last selection.
            if (!group || (*lastGroup && **lastGroup == *group))
                return;
            *lastGroup = group;
            if (self)
                self->m_pathMenuView->select({group->uuid.toString(QUuid::WithoutBraces)});
        },
        &mainQueue()));
}

void LocalizedKeyViewController::reloadMenuItems(const QList<LocalizeProjectPtr> &projects)
{
    if (!m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    QList<MenuItem> items;
    // Each project gives a heading that cannot be chosen, followed by its groups, with a separator
    // between projects but none after the last. Two projects with two groups and one group give
    // heading, group, group, separator, heading, group: six items.
    for (qsizetype i = 0; i < projects.size(); ++i) {
        const LocalizeProjectPtr &project = projects.at(i);
        items.append(MenuItem{project->name, project->id, QIcon(), false, false, 0, false});
        for (const FileGroupPtr &group : vm.fileGroups(project))
            items.append(MenuItem{group->name, group->uuid.toString(QUuid::WithoutBraces), QIcon(), false, false, 1, true});
        if (i + 1 < projects.size())
            items.append(MenuItem{QString(), QString(), QIcon(), true, false, 1, true});
    }
    m_menuItems = items;
    updatePathMenu(items);
}

void LocalizedKeyViewController::updatePathMenu(const QList<MenuItem> &items)
{
    QPointer<LocalizedKeyViewController> self(this);
    m_pathMenuView->setParams(FormMenuParams{this, [self](const QString &id) {
                                                 if (self)
                                                     self->selectPath(id);
                                             },
                                             FormMenuType::localizeProject, items});
    // Replacing the items calls for the selection to be passed again, so it is read afresh from
    // the view model. It stays empty while no group is selected.
    QStringList selected;
    if (m_stateViewModel)
        if (const FileGroupPtr group = m_stateViewModel->publisher->selectGroup())
            selected.append(group->uuid.toString(QUuid::WithoutBraces));
    QStringList headings;
    // Project headings are the items that are neither enabled nor separators; their identifiers
    // are collected to be passed to the menu as a list of their own.
    for (const MenuItem &item : items)
        if (!item.isEnable && !item.isSepartor)
            headings.append(item.identifier);
    m_pathMenuView->update(selected, {}, headings, {});
}

// The identifier is a group's UUID without braces, in the same form that reloadMenuItems gave the
// menu; both places must keep that form or no group will match. An identifier that matches no
// group changes nothing.
void LocalizedKeyViewController::selectPath(const QString &identifier)
{
    if (!m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    for (const LocalizeProjectPtr &project : vm.projects.value()) {
        for (const FileGroupPtr &group : vm.fileGroups(project)) {
            if (group->uuid.toString(QUuid::WithoutBraces) != identifier)
                continue;
            // The editor reads and saves rows through the selected project, and the parameter
            // pane acts on it: a group of another project brings its project along.
            if (vm.selectProj.value() != project)
                vm.selectProj.set(project);
            // The group is set after its project, so code that reacts to the new group finds the
            // right project already selected.
            vm.setSelectGroup(group);
            return;
        }
    }
}

// Runs from addAction before anything is added. The group may be null if none is selected; it is
// passed on as a null pointer, and the free function gives the verdict.
std::optional<LocalizeKeyValueAddError> LocalizedKeyViewController::validateKeyValue(const LocalizeKeyValue &keyValue)
{
    if (!m_stateViewModel)
        return LocalizeKeyValueAddError::valueSetsIsNil;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    const FileGroupPtr group = vm.selectGroup();
    return varnolt::validateKeyValue(keyValue, group.get(), sourceLanguageCode(vm, group));
}

void LocalizedKeyViewController::addKeyValue(const LocalizeKeyValue &keyValue)
{
    if (!m_stateViewModel)
        return;
    LocalizeViewModel &vm = *m_stateViewModel->publisher;
    // The selection is read again here and not taken over from the validation. Building the row
    // dereferences the group, so without one nothing is added.
    const FileGroupPtr group = vm.selectGroup();
    if (!group)
        return;
    const QList<FileValueSetPtr> rows{makeKeyValueRow(keyValue, *group, sourceLanguageCode(vm, group))};
    // A handler set on the view model takes the place of the plain addValueSets call, so the rows
    // are added by one route and not by both.
    if (vm.addValueSetsHandler)
        vm.addValueSetsHandler(rows);
    else
        vm.addValueSets(rows);
    close();
}

// A host that sets onClose decides for itself how the panel goes away. Otherwise the window around
// the panel is closed, if it sits inside one.
void LocalizedKeyViewController::close()
{
    if (onClose) {
        onClose();
        return;
    }
    if (QWidget *shown = window(); shown && shown != this)
        shown->close();
}

// The dialog deletes itself when it closes, so a caller who keeps the returned pointer must guard
// it, for instance with a QPointer. The panel has no menu here, so the key goes to the group
// selected in the view model.
QDialog *showAddKeySheet(QWidget *parent)
{
    auto *sheet = new QDialog(parent ? parent->window() : nullptr);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowTitle(UIText::text(u"add_key_value"));
    auto *panel = new LocalizedKeyViewController(true, sheet);
    // The sheet's title bar names it already.
    panel->titleLabel()->hide();
    auto *layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(panel);
    QPointer<QDialog> weak(sheet);
    // The sheet owns the panel that stores this callback, so the callback holds only a guarded
    // pointer to the sheet.
    panel->onClose = [weak] {
        if (weak)
            weak->accept();
    };
    sheet->resize(420, sheet->sizeHint().height());
    // Over the window it belongs to, not wherever the window system puts a new window.
    placeCentred(sheet, parent);
    sheet->open(); // window-modal on the editor's window
    return sheet;
}

QString FileKeyAddViewController::message(FileKeyAddError error)
{
    switch (error) {
    case FileKeyAddError::exist:
        return UIText::text(u"message_localizationKeyExists");
    case FileKeyAddError::whiteSpace:
        return UIText::text(u"key_contain_white_spaces");
    case FileKeyAddError::valueMust:
        return UIText::text(u"fill_value");
    }
    return {};
}

// The module used last is read from the settings once and fills its field. addStringClicked
// compares against this same copy to see whether the user changed it.
FileKeyAddViewController::FileKeyAddViewController(QWidget *parent)
    : QDialog(parent), moduleKey(UserSettings::moduleKey().value())
{
    auto *form = new QFormLayout(this);
    m_textFieldKey = new QLineEdit(this);
    m_valueField = new QLineEdit(this);
    m_commentField = new QLineEdit(this);
    m_moduleField = new QLineEdit(this);
    m_joinButton = new QCheckBox(UIText::text(u"auto_join"), this);
    m_errorLabel = new QLabel(this);
    m_addButton = new QPushButton(UIText::text(u"add"), this);
    form->addRow(UIText::text(u"key"), m_textFieldKey);
    form->addRow(QString(), m_joinButton);
    form->addRow(UIText::text(u"value"), m_valueField);
    form->addRow(UIText::text(u"comment_optional"), m_commentField);
    form->addRow(UIText::text(u"module_optional"), m_moduleField);
    form->addRow(m_errorLabel);
    form->addRow(m_addButton);
    m_textFieldKey->setText(keyValue);
    m_moduleField->setText(moduleKey);
    m_joinButton->setChecked(UserSettings::autoJoin().value());
    connect(m_textFieldKey, &QLineEdit::textEdited, this, &FileKeyAddViewController::normalize);
    connect(m_joinButton, &QCheckBox::clicked, this, &FileKeyAddViewController::joinCheckAction);
    connect(m_addButton, &QPushButton::clicked, this, &FileKeyAddViewController::addStringClicked);
}

void FileKeyAddViewController::normalize()
{
    // The join option comes from the saved setting and not from the check box, so the setting has
    // to be up to date before this runs.
    keyValue = varnolt::normalizeKey(m_textFieldKey->text(), UserSettings::autoJoin().value());
    m_textFieldKey->setText(keyValue);
}

void FileKeyAddViewController::joinCheckAction()
{
    // Saved first, because normalize reads the setting. Switching the option on rewrites the key
    // at once; switching it off leaves the text as it is.
    UserSettings::autoJoin().set(m_joinButton->isChecked());
    if (m_joinButton->isChecked())
        normalize();
}

void FileKeyAddViewController::addStringClicked()
{
    // Both handlers are required: if either is missing, the click has no effect and the dialog
    // stays open.
    if (!addStringHandler || !validationHandler)
        return;
    const QString key = m_textFieldKey->text();
    const QString value = m_valueField->text();
    const QString comment = m_commentField->text();
    const QString module = m_moduleField->text();
    if (const std::optional<FileKeyAddError> error = validationHandler(key, value, comment, module)) {
        errorValue = message(*error);
        m_errorLabel->setText(errorValue);
        return;
    }
    errorValue.clear();
    m_errorLabel->clear();
    // The module is remembered only after the input has passed validation, and written only if it
    // differs from the stored one.
    if (module != moduleKey)
        UserSettings::moduleKey().set(module);
    // The module goes directly in front of the key with no separator added: module "home." and key
    // "title" give "home.title". The validation handler, in contrast, received the two parts
    // separately.
    addStringHandler(module + key, value, comment);
    accept();
}

} // namespace varnolt
