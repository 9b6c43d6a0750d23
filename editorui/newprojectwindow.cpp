/*
 * Gathers the data of a new or edited localization project in a form, checks it and hands the
 * result on through a dialog window. The project type decides which rows are visible and what the
 * Add button asks for. On Add the form's input goes through makeProject and then the window's
 * validation, which scans the candidate for file groups; a project that passes both reaches the
 * window's finish, which reports it through onDone and closes. One failure at a time is held in
 * m_failure, and a change in a field that can answer it takes it away. Whether the form edits or
 * creates hangs on oldProject, which has to be set before the form is filled.
 */
#include "editorui/newprojectwindow.h"

#include "core/language.h"
#include "core/usersettings.h"
#include "editor/localizeviewmodel.h"
#include "editorui/paramviewcontroller.h"
#include "text/uitext.h"
#include "uikit/alert.h"
#include "uikit/colorasset.h"
#include "uikit/forms/formmenuview.h"
#include "uikit/forms/formpathview.h"
#include "uikit/forms/formrows.h"
#include "uikit/imageassets.h"
#include "uikit/pinning.h"
#include "uikit/scrollviews.h"

#include <QCloseEvent>
#include <QDir>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace varnolt {

// The name of the setting that holds the sample project's address for a type. The switch has no
// default, so a compiler can warn when a type is added without a key; the empty string after it is
// for a value outside the enum.
QString sampleProjectSettingKey(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios:
        return QStringLiteral("sampleProjectXcode");
    case LocalizeProjectType::xml:
        return QStringLiteral("sampleProjectAndroid");
    case LocalizeProjectType::json:
        return QStringLiteral("sampleProjectJSON");
    }
    return {};
}

namespace {

// These names go into the help button's title as they stand and do not pass through UIText.
QString kindName(LocalizeProjectType type)
{
    switch (type) {
    case LocalizeProjectType::ios:
        return QStringLiteral("Xcode");
    case LocalizeProjectType::xml:
        return QStringLiteral("Android");
    case LocalizeProjectType::json:
        return QStringLiteral("JSON");
    }
    return {};
}

// Read from the settings on each call, so nothing here keeps an old address. An unset key gives an
// empty string, which hides the help button and makes openSample do nothing.
QString sampleProjectAddress(LocalizeProjectType type)
{
    return makeUserDefaults()->value(sampleProjectSettingKey(type)).toString();
}

} // namespace

LocalizeNewProjectViewController::LocalizeNewProjectViewController(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(10);
    m_typeSegmentView = new FormSegmentView(this);
    auto *nameRow = new QHBoxLayout;
    m_nameLabel = new QLabel(this);
    m_nameLabel->setFixedWidth(120);
    m_nameLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_nameField = new QLineEdit(this);
    nameRow->addWidget(m_nameLabel);
    nameRow->addWidget(m_nameField, 1);
    m_rootPathView = new FormPathView(this);
    m_projectPathView = new FormPathView(this);
    m_languageMenuView = new FormMenuView(this);
    m_nestScrollView = new NestScrollView(this);
    m_nestScrollView->setMinimumHeight(120);
    // Made without a parent; it is pinned into the scroll view's container further down.
    m_pathsView = new LocalizePathsView;
    m_errorField = new QLabel(this);
    m_errorField->setWordWrap(true);
    QPalette palette = m_errorField->palette();
    palette.setColor(QPalette::WindowText, ColorName::error.color(this));
    m_errorField->setPalette(palette);
    auto *buttons = new QHBoxLayout;
    m_helpButton = new QPushButton(this);
    m_cancelButton = new QPushButton(this);
    m_addButton = new QPushButton(this);
    m_addButton->setDefault(true);
    // Names for accessibility tools and the program's test automation.
    m_typeSegmentView->setObjectName(QStringLiteral("typeSegmentView"));
    m_nameField->setObjectName(QStringLiteral("nameField"));
    m_rootPathView->setObjectName(QStringLiteral("rootPathView"));
    m_projectPathView->setObjectName(QStringLiteral("projectPathView"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_languageMenuView->setObjectName(QStringLiteral("languageMenuView"));
    m_pathsView->setObjectName(QStringLiteral("pathsView"));
    m_errorField->setObjectName(QStringLiteral("errorField"));
    buttons->addWidget(m_helpButton);
    buttons->addStretch();
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_addButton);

    // Rows keep their height; the space left over stays below them.
    for (QWidget *row : std::initializer_list<QWidget *>{m_rootPathView, m_projectPathView,
                                                         m_languageMenuView})
        row->setSizePolicy(row->sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    layout->addWidget(m_typeSegmentView, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addLayout(nameRow);
    layout->addWidget(m_rootPathView);
    layout->addWidget(m_projectPathView);
    layout->addWidget(m_languageMenuView);
    // The one widget row with a stretch factor, so the folder list takes the spare height while it
    // is visible. For the Xcode type it is hidden, and the spacer under the error text takes that
    // height instead.
    layout->addWidget(m_nestScrollView, 1);
    layout->addWidget(m_errorField);
    layout->addStretch();
    layout->addLayout(buttons);

    // The handlers stored in child widgets test this pointer first, so a call that comes when the
    // form is already gone does nothing.
    QPointer<LocalizeNewProjectViewController> self(this);
    connect(m_nameField, &QLineEdit::textChanged, this, &LocalizeNewProjectViewController::updateAddButton);
    // Emptying the field answers neither name error, so the message stays until there is text
    // again.
    connect(m_nameField, &QLineEdit::textChanged, this, [self](const QString &text) {
        if (self && !text.isEmpty())
            self->clearFailure({LocalProjectCreateError::localizeProjectNameEmpty,
                                LocalProjectCreateError::projectNameExist});
    });
    m_typeSegmentView->setField(AppStoreSegmentForm::localProjectType);
    // The type decides both which rows are visible and whether a project path is required, so the
    // two are brought up to date together.
    m_typeSegmentView->action = [self](int) {
        if (!self)
            return;
        self->updateTypeRows();
        self->updateAddButton();
    };
    applyTexts();
    updateHelpButtonTitle();
    m_rootPathView->setField(FormPathField::localRootFolderPath);
    m_projectPathView->setField(FormPathField::xcodeprojFolder);
    m_projectPathView->onFolder = [self](const QUrl &, const QString &) {
        if (!self)
            return;
        self->updateAddButton();
        // Choosing another project can answer both: none was chosen, or the one chosen held no
        // groups.
        self->clearFailure({LocalProjectCreateError::localizeChooseProjectPath,
                            LocalProjectCreateError::localizei18nGroupNotFound});
    };
    m_rootPathView->onFolder = [self](const QUrl &, const QString &) {
        if (self)
            self->workspaceChosen();
    };
    for (FormPathView *row : {m_rootPathView, m_projectPathView})
        row->updatePathState();
    reloadLanguageMenu();
    pinEdges(m_pathsView, m_nestScrollView->container());
    m_pathsView->onChange = [self] {
        if (!self)
            return;
        // The folder errors go away when each row has a path: with two rows and one still empty
        // the message stays. The test for an empty list is needed because all_of is true when
        // there are no rows.
        const QList<LocalizePathView *> rows = self->m_pathsView->pathViews();
        const bool filled = !rows.isEmpty() && std::all_of(rows.cbegin(), rows.cend(), [](LocalizePathView *row) {
            return !row->folderView()->path.isEmpty();
        });
        if (filled)
            self->clearFailure({LocalProjectCreateError::localizeFoldersEmpty,
                                LocalProjectCreateError::localizei18nGroupNotFound});
        // Done on each change, also while rows are still empty, as the folders decide which
        // languages lead the menu.
        self->reloadLanguageMenu();
    };
    m_pathsView->helpAction = [self] {
        if (self)
            self->showFolderHelp();
    };
    connect(m_addButton, &QPushButton::clicked, this, &LocalizeNewProjectViewController::add);
    connect(m_cancelButton, &QPushButton::clicked, this, [self] {
        if (self && self->cancelHandler)
            self->cancelHandler();
    });
    connect(m_helpButton, &QPushButton::clicked, this, &LocalizeNewProjectViewController::openSample);
    // Sets the buttons and rows for the empty form; fillForm does the same again whenever the form
    // is filled.
    updateAddButton();
    updateAddButtonTitle();
    updateTypeRows();
}

void LocalizeNewProjectViewController::applyTexts()
{
    m_cancelButton->setText(UIText::text(u"cancel"));
    m_nameLabel->setText(UIText::text(u"name"));
    m_nameField->setPlaceholderText(UIText::text(u"project_name"));
    m_helpButton->setToolTip(UIText::text(u"tutorial"));
}

// Segment 1 is xml and 2 is json; any other value, including no selection, counts as ios. fillForm
// goes the other way and selects the segment by the enum's integer value, so the order of the
// segments and the enum have to agree.
LocalizeProjectType LocalizeNewProjectViewController::selectedType() const
{
    switch (m_typeSegmentView->segmentControl()->selectedSegment()) {
    case 1:
        return LocalizeProjectType::xml;
    case 2:
        return LocalizeProjectType::json;
    default:
        return LocalizeProjectType::ios;
    }
}

// A snapshot of the form as it stands. Fields that are hidden for the chosen type are copied too:
// an Xcode path chosen before a switch to JSON is still in the result.
ProjectFormInput LocalizeNewProjectViewController::input() const
{
    ProjectFormInput form;
    form.type = selectedType();
    form.name = m_nameField->text();
    form.rootPath = m_rootPathView->path;
    form.xcodeprojPath = m_projectPathView->path;
    for (LocalizePathView *row : m_pathsView->pathViews())
        form.folders.append(row->folderView()->path);
    const PopUpButton *menu = m_languageMenuView->menuButton();
    if (menu->selectedItem())
        form.valuesLanguage = menu->selectedIdentifier();
    // Null while a new project is being made.
    form.editing = oldProject;
    return form;
}

void LocalizeNewProjectViewController::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    fillForm();
}

void LocalizeNewProjectViewController::fillForm()
{
    if (oldProject) {
        m_typeSegmentView->segmentControl()->setSelectedSegment(int(oldProject->type));
        m_nameField->setText(oldProject->name);
        // Assigning path runs no onFolder handler, so the rows are told to refresh by the
        // updatePathState calls below.
        m_rootPathView->path = oldProject->rootPath.value_or(QString());
        m_projectPathView->path = oldProject->path.value_or(QString());
        m_rootPathView->updatePathState();
        m_projectPathView->updatePathState();
        // The order counts: the inputs are replaced, then the rows are made from them, then the
        // menu is built from the rows' folders, and last the stored language is picked from that
        // menu.
        m_pathsView->inputs.clear();
        for (const LocalizePath &path : oldProject->paths)
            m_pathsView->inputs.append(path.path);
        m_pathsView->reloadInputs();
        reloadLanguageMenu();
        if (oldProject->language)
            m_languageMenuView->select({oldProject->language->code()});
    } else {
        resetForm();
    }
    updateAddButton();
    updateAddButtonTitle();
    updateTypeRows();
}

// Empties the fields, the failure and the start folders. The type segment and oldProject are left
// alone, so the next new project starts with the type used last.
void LocalizeNewProjectViewController::resetForm()
{
    m_projectPathView->path.clear();
    m_rootPathView->path.clear();
    m_projectPathView->updatePathState();
    m_rootPathView->updatePathState();
    m_nameField->clear();
    m_errorField->clear();
    // The label and m_failure are cleared together. With one of them left behind, clearFailure
    // would either skip a text that is still shown or believe in a failure that is not.
    m_failure = LocalProjectCreateError::none;
    // The start folders came from the workspace chosen before, so they go with it.
    m_projectPathView->startFolder.clear();
    m_pathsView->setStartFolder(QString());
    m_pathsView->inputs.clear();
    m_pathsView->reloadInputs();
    reloadLanguageMenu();
    // Nothing chosen: the placeholder shows again.
    if (QAction *placeholder = m_languageMenuView->menuButton()->items().value(0))
        m_languageMenuView->menuButton()->selectItem(placeholder);
}

// Xcode shows the project row, Android the folders and the values language, JSON just the folders.
void LocalizeNewProjectViewController::updateTypeRows()
{
    const LocalizeProjectType type = selectedType();
    m_projectPathView->setVisible(type == LocalizeProjectType::ios);
    m_nestScrollView->setVisible(type != LocalizeProjectType::ios);
    m_languageMenuView->setVisible(type == LocalizeProjectType::xml);
    updateHelpButtonTitle();
    // The workspace may have been chosen under another type, when workspaceChosen did not look for
    // a project, so the search is made up for here.
    if (type == LocalizeProjectType::ios)
        fillSingleXcodeProject();
    else if (type == LocalizeProjectType::xml)
        reloadLanguageMenu();
}

// Both folder pickers get the workspace as their starting point whatever the type, so a later
// change of type finds it in place. The search for a project waits until its row is shown.
void LocalizeNewProjectViewController::workspaceChosen()
{
    const QString workspace = m_rootPathView->path;
    m_projectPathView->startFolder = workspace;
    m_pathsView->setStartFolder(workspace);
    clearFailure({LocalProjectCreateError::localRootPathNotEmpty});
    if (selectedType() == LocalizeProjectType::ios)
        fillSingleXcodeProject();
}

// Saves the user a step when the workspace leaves no doubt. A path that is already there is kept,
// even if the workspace has changed since.
void LocalizeNewProjectViewController::fillSingleXcodeProject()
{
    const QString workspace = m_rootPathView->path;
    if (workspace.isEmpty() || !m_projectPathView->path.isEmpty())
        return;
    // An .xcodeproj is a folder, hence the filter for directories, and just the workspace's own
    // level is searched. With App.xcodeproj alone that one is filled in; with Demo.xcodeproj
    // beside it, or with the project one level deeper, the row stays empty.
    const QStringList projects =
        QDir(workspace).entryList({QStringLiteral("*.xcodeproj")}, QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // With several the user's choice is needed.
    if (projects.size() != 1)
        return;
    m_projectPathView->path = QDir(workspace).filePath(projects.first());
    // The path was set in code and onFolder did not run, so its follow-up steps are repeated here:
    // the button and the matching error.
    m_projectPathView->updatePathState();
    updateAddButton();
    clearFailure({LocalProjectCreateError::localizeChooseProjectPath});
}

// Builds the menu in up to three blocks: the languages found in the chosen folders, the common
// ones, and the others. The later blocks leave out what the first one has: if the folders give
// German, it stands on top and is missing below. Without folder languages the first block and its
// separator fall away.
void LocalizeNewProjectViewController::reloadLanguageMenu()
{
    QStringList folders;
    for (LocalizePathView *row : m_pathsView->pathViews())
        folders.append(row->folderView()->path);
    const QList<Language> own = androidFolderLanguages(folders);
    // This runs on each change of a path, so the menu is rebuilt just when the folder languages
    // differ. The test for an empty menu lets the first call build it, when both language lists
    // are still empty.
    if (own == m_folderLanguages && !m_languageMenuView->menuButton()->items().isEmpty())
        return;
    m_folderLanguages = own;
    const PopUpButton *menu = m_languageMenuView->menuButton();
    // Read before setParams replaces the items, so that the choice can be made again in the new
    // menu.
    const QString chosen = menu->selectedItem() ? menu->selectedIdentifier() : QString();
    QList<MenuItem> items;
    auto append = [&](const QList<Language> &languages, bool skipOwn) {
        for (const Language &language : languages) {
            if (!skipOwn || !own.contains(language))
                items.append(MenuItem{language.localizedName(), language.code(), QIcon(), false, false, 1, true});
        }
    };
    const MenuItem separator{QString(), QStringLiteral("language"), QIcon(), true, true, 1, true};
    if (!own.isEmpty()) {
        append(own, false);
        items.append(separator);
    }
    append(Language::commonLanguages(), true);
    items.append(separator);
    append(Language::otherLanguages(), true);
    QPointer<LocalizeNewProjectViewController> self(this);
    // Choosing the values language is read when the form is submitted; it only answers an error.
    m_languageMenuView->setParams(FormMenuParams{this, [self](const QString &) {
                                                     if (self)
                                                         self->clearFailure({LocalProjectCreateError::localXMLValuesLang});
                                                 },
                                                 FormMenuType::localXMLLang, items});
    // Just an identifier that reads as a language code is chosen again; anything else is left as
    // setParams set it.
    if (!chosen.isEmpty() && Language::fromCode(chosen))
        m_languageMenuView->select({chosen});
}

// A new failure replaces the one before. The error is kept beside its text so that clearFailure
// can tell which field answers it; a detail goes on a line of its own.
void LocalizeNewProjectViewController::showFailure(LocalProjectCreateError error, const QString &detail)
{
    m_failure = error;
    const QString text = message(error);
    m_errorField->setText(detail.isEmpty() ? text : text + u'\n' + detail);
}

// The caller lists the errors that its field can answer, and any other failure stays on screen:
// typing a name does not remove the message about a missing folder.
void LocalizeNewProjectViewController::clearFailure(std::initializer_list<LocalProjectCreateError> errors)
{
    if (m_failure == LocalProjectCreateError::none || std::find(errors.begin(), errors.end(), m_failure) == errors.end())
        return;
    m_failure = LocalProjectCreateError::none;
    m_errorField->clear();
}

void LocalizeNewProjectViewController::updateHelpButtonTitle()
{
    const LocalizeProjectType type = selectedType();
    m_helpButton->setText(QStringLiteral("Demo For ") + kindName(type));
    // A sample project is shown only where its address is configured.
    m_helpButton->setVisible(!sampleProjectAddress(type).isEmpty());
}

// Covers a missing name and, for Xcode, a missing project path. Other gaps do not disable the
// button; they are left to the checks that add runs.
void LocalizeNewProjectViewController::updateAddButton()
{
    bool enabled = !m_nameField->text().isEmpty();
    if (selectedType() == LocalizeProjectType::ios)
        enabled = enabled && !m_projectPathView->path.isEmpty();
    m_addButton->setEnabled(enabled);
}

void LocalizeNewProjectViewController::updateAddButtonTitle()
{
    m_addButton->setText(UIText::text(oldProject ? u"update" : u"add"));
}

// Two checks in turn, and the first failure is shown and ends the attempt with the form untouched.
// The second works on the project made by the first and returns a project of its own, which is the
// one passed on, together with the operation.
void LocalizeNewProjectViewController::add()
{
    const auto made = makeProject(input());
    if (!made) {
        showFailure(made.error());
        return;
    }
    // Without a validator nothing is added.
    if (!validateHandler)
        return;
    const auto validated = validateHandler(**made);
    if (!validated) {
        // The detail is asked for after the second check and not the first, as it describes the
        // scan made during validation.
        showFailure(validated.error(), failureDetailHandler ? failureDetailHandler(validated.error()) : QString());
        return;
    }
    if (addHandler)
        addHandler(validated->project, validated->operation);
    // Reached on success alone, so a failed attempt keeps what the user entered. It also runs
    // after addHandler returns, so that handler must not have deleted the form by then.
    resetForm();
}

void LocalizeNewProjectViewController::openSample()
{
    const QString address = sampleProjectAddress(selectedType());
    // The setting is read again at the click and may be empty by now, even though the button was
    // visible.
    if (!address.isEmpty())
        QDesktopServices::openUrl(QUrl(address));
}

void LocalizeNewProjectViewController::showFolderHelp()
{
    AlertConfiguation configuration;
    // The message and the picture are picked by the same pair of tests, with JSON for whatever is
    // left, so a new project type needs a branch in both.
    const LocalizeProjectType type = selectedType();
    configuration.message = UIText::text(type == LocalizeProjectType::ios   ? u"for_xcode"
                                         : type == LocalizeProjectType::xml ? u"for_android_studio"
                                                                            : u"for_json");
    configuration.informativeText = UIText::text(u"file_structure_below");
    configuration.style = AlertStyle::informational;
    configuration.buttons = {AlertButton::gotIt};
    const QStringView image = type == LocalizeProjectType::ios   ? ImageName::sampleXcode
                              : type == LocalizeProjectType::xml ? ImageName::sampleXml
                                                                 : ImageName::sampleJson;
    configuration.image = imageAsset(image).pixmap(QSize(500, 300));
    Alert::show(AlertField::custom(configuration), [](AlertButton) {}, window());
}

LocalizeNewProjectWindowViewController::LocalizeNewProjectWindowViewController(
    std::shared_ptr<LocalizeViewModel> viewModel, QWidget *parent)
    // A dialog of its parent: it stays in front of the main window, also when a panel it opened
    // closes.
    : QWidget(parent, Qt::Dialog), m_viewModel(viewModel), m_viewController(new LocalizeNewProjectViewController)
{
    setWindowTitle(UIText::text(u"create_a_new_project"));
    pinEdges(m_viewController, this);
    resize(560, 480);
    QPointer<LocalizeNewProjectWindowViewController> self(this);
    m_viewController->addHandler = [self](const LocalizeProjectPtr &project, LogicOperation operation) {
        if (self)
            self->finish(project, operation);
    };
    m_viewController->validateHandler =
        [self](const LocalizeProject &project) -> std::expected<ValidatedProject, LocalProjectCreateError> {
        // With the window gone there is nobody to validate, but the result still needs an error so
        // that add stops.
        if (!self)
            return std::unexpected(LocalProjectCreateError::none);
        return self->validate(project);
    };
    m_viewController->cancelHandler = [self] {
        if (self)
            self->cancel();
    };
    // A detail exists for one error, groups not found, and just after a scan has taken place. It
    // is drawn from the project that validate stored in m_scanned.
    m_viewController->failureDetailHandler = [self](LocalProjectCreateError error) {
        if (!self || error != LocalProjectCreateError::localizei18nGroupNotFound || !self->m_scanned)
            return QString();
        return groupsNotFoundDetail(*self->m_scanned);
    };
}

void LocalizeNewProjectWindowViewController::show(const QList<LocalizeProjectPtr> &projects,
                                                  const LocalizeProjectPtr &editing)
{
    // Everything the form and the validation read is stored before QWidget::show, because showing
    // the window triggers the form's showEvent, which fills the fields from oldProject.
    m_editingProject = editing;
    m_projects = projects;
    m_viewController->oldProject = editing;
    // A window that is already visible gets no new show event, so the form is filled by hand;
    // otherwise it would go on showing the previous project.
    if (isVisible())
        m_viewController->fillForm();
    QWidget::show();
    raise();
    activateWindow();
    // Centred on the window it belongs to, else on the screen.
    if (QWidget *owner = parentWidget(); owner && owner->isVisible())
        move(owner->geometry().center() - rect().center());
    else if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_isDisplayed = true;
}

std::expected<ValidatedProject, LocalProjectCreateError>
LocalizeNewProjectWindowViewController::validate(const LocalizeProject &project)
{
    // The window holds the view model weakly and does not keep it alive. The lock keeps it for the
    // length of the check; if it is already gone, the scan reports no groups.
    const std::shared_ptr<LocalizeViewModel> viewModel = m_viewModel.lock();
    // Cleared first, so a failure that comes before the scan cannot show details of an earlier
    // attempt.
    m_scanned.reset();
    return validateProject(project, m_projects, m_editingProject, [this, viewModel](const LocalizeProjectPtr &candidate) {
        // Stored before the groups are read, so the project is at hand for the detail text when
        // the scan finds none.
        m_scanned = candidate;
        return viewModel ? viewModel->fileGroups(candidate) : QList<FileGroupPtr>();
    });
}

// Called from within the form's add, which still resets the form afterwards. The receiver of
// onDone may therefore not delete the window on the spot; it gets the project while the window is
// still open.
void LocalizeNewProjectWindowViewController::finish(const LocalizeProjectPtr &project, LogicOperation operation)
{
    if (onDone)
        onDone(operation, project);
    close();
    m_isDisplayed = false;
}

void LocalizeNewProjectWindowViewController::cancel()
{
    close();
    m_isDisplayed = false;
}

void LocalizeNewProjectWindowViewController::closeEvent(QCloseEvent *event)
{
    // Closing from the title bar passes through neither finish nor cancel, so the flag is cleared
    // here as well.
    m_isDisplayed = false;
    QWidget::closeEvent(event);
}

} // namespace varnolt
