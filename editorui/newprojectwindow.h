#pragma once

#include "editor/projectform.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace varnolt {

class FormMenuView;
class FormPathView;
class FormSegmentView;
class LocalizePathsView;
class LocalizeViewModel;
class NestScrollView;

/// The settings holding the addresses of the sample projects shown by the project window's help
/// button, one per kind: "sampleProjectXcode", "sampleProjectAndroid", "sampleProjectJSON".
QString sampleProjectSettingKey(LocalizeProjectType type);

/// The form that adds or edits a project: kind, name, workspace, and the Xcode project or the
/// localization folders (and for Android the language of the default "values" folder).
class LocalizeNewProjectViewController : public QWidget {
    Q_OBJECT

public:
    explicit LocalizeNewProjectViewController(QWidget *parent = nullptr);

    FormSegmentView *typeSegmentView() const { return m_typeSegmentView; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLineEdit *nameField() const { return m_nameField; }
    QLabel *errorField() const { return m_errorField; }
    QPushButton *addButton() const { return m_addButton; }
    QPushButton *helpButton() const { return m_helpButton; }
    QPushButton *cancelButton() const { return m_cancelButton; }
    FormPathView *projectPathView() const { return m_projectPathView; }
    FormPathView *rootPathView() const { return m_rootPathView; }
    FormMenuView *languageMenuView() const { return m_languageMenuView; }
    NestScrollView *nestScrollView() const { return m_nestScrollView; }
    LocalizePathsView *pathsView() const { return m_pathsView; }

    std::function<void(const LocalizeProjectPtr &, LogicOperation)> addHandler;
    std::function<std::expected<ValidatedProject, LocalProjectCreateError>(const LocalizeProject &)> validateHandler;
    std::function<void()> cancelHandler;
    /// Words added under a failure of validateHandler (which folders were looked at), or empty.
    std::function<QString(LocalProjectCreateError)> failureDetailHandler;
    LocalizeProjectPtr oldProject;

    LocalizeProjectType selectedType() const;
    /// What the form holds, as the project checks read it.
    ProjectFormInput input() const;

    void fillForm();
    void resetForm();
    void updateTypeRows();
    void updateHelpButtonTitle();
    void updateAddButton();
    void add();
    void openSample();
    void showFolderHelp();

protected:
    void showEvent(QShowEvent *event) override;

    /// The values-language menu: the languages of the chosen folders first, then the common
    /// ones, then the others.
    void reloadLanguageMenu();

private:
    void applyTexts();
    void updateAddButtonTitle();
    void showFailure(LocalProjectCreateError error, const QString &detail = {});
    /// Clears the error line when it spoke of one of `errors`: its field is filled now.
    void clearFailure(std::initializer_list<LocalProjectCreateError> errors);
    /// Workspace chosen: the panels start there, and its one .xcodeproj fills the Xcode row.
    void workspaceChosen();
    void fillSingleXcodeProject();

    FormSegmentView *m_typeSegmentView;
    QLabel *m_nameLabel;
    QLineEdit *m_nameField;
    QLabel *m_errorField;
    QPushButton *m_addButton;
    QPushButton *m_helpButton;
    QPushButton *m_cancelButton;
    FormPathView *m_projectPathView;
    FormPathView *m_rootPathView;
    FormMenuView *m_languageMenuView;
    NestScrollView *m_nestScrollView;
    LocalizePathsView *m_pathsView;
    LocalProjectCreateError m_failure = LocalProjectCreateError::none;
    QList<Language> m_folderLanguages;
};

/// The window around the form. It refuses a duplicate name, checks that the project's files can
/// be found, and hands the finished project to `onDone`.
class LocalizeNewProjectWindowViewController : public QWidget {
    Q_OBJECT

public:
    explicit LocalizeNewProjectWindowViewController(std::shared_ptr<LocalizeViewModel> viewModel,
                                                    QWidget *parent = nullptr);

    LocalizeNewProjectViewController *viewController() const { return m_viewController; }
    bool isDisplayed() const { return m_isDisplayed; }
    std::function<void(LogicOperation, const LocalizeProjectPtr &)> onDone;

    void show(const QList<LocalizeProjectPtr> &projects, const LocalizeProjectPtr &editing);
    std::expected<ValidatedProject, LocalProjectCreateError> validate(const LocalizeProject &project);
    void finish(const LocalizeProjectPtr &project, LogicOperation operation);
    void cancel();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    std::weak_ptr<LocalizeViewModel> m_viewModel;
    LocalizeNewProjectViewController *m_viewController;
    bool m_isDisplayed = false;
    QList<LocalizeProjectPtr> m_projects;
    LocalizeProjectPtr m_editingProject;
    // The project the last validation scanned, for the words of its failure.
    LocalizeProjectPtr m_scanned;
};

} // namespace varnolt
