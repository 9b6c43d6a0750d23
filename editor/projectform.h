#pragma once

#include "core/error.h"
#include "core/localizeproject.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace varnolt {

/// What the project window hands on: a new project or an edited one.
enum class LogicOperation { add, remove, update };

/// Why the project window cannot take what the form holds.
enum class LocalProjectCreateError {
    none,
    localizeProjectNameEmpty,
    localRootPathNotEmpty,
    localizeChooseProjectPath,
    localizeFoldersEmpty,
    projectNameExist,
    localizei18nGroupNotFound,
    localXMLValuesLang,
};

/// The message shown in the form's error field (empty for `none`).
QString message(LocalProjectCreateError error);

class ProjectCreateError final : public AppError {
public:
    explicit ProjectCreateError(LocalProjectCreateError kind) : m_kind(kind) {}
    LocalProjectCreateError kind() const { return m_kind; }
    QString message() const override { return varnolt::message(m_kind); }
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    LocalProjectCreateError m_kind;
};

/// The fields of the project form as the user left them.
struct ProjectFormInput {
    LocalizeProjectType type = LocalizeProjectType::ios;
    QString name;
    QString rootPath;
    QString xcodeprojPath;
    /// One entry per folder row, top to bottom; a row without a folder is an empty text.
    QStringList folders;
    /// The identifier of the chosen values-language item; none when nothing is chosen.
    std::optional<QString> valuesLanguage;
    /// The project being edited; null for a new one.
    LocalizeProjectPtr editing;
};

/// Builds the project the form describes, checking in order: the name, the workspace, the Xcode
/// project (an existing path ending "xcodeproj") for Xcode projects, the folders (and for
/// Android the values language). Folders keep their order; a repeated folder is dropped after
/// its first. The id is the edited project's, or empty for a new one.
std::expected<LocalizeProjectPtr, LocalProjectCreateError> makeProject(const ProjectFormInput &form);

/// Reads a project's file groups (the editor keeps them in the project).
using ProjectGroupScanner = std::function<QList<FileGroupPtr>(const LocalizeProjectPtr &project)>;

struct ValidatedProject {
    LocalizeProjectPtr project;
    LogicOperation operation = LogicOperation::add;
};

/// The window's checks of a built project against the others: an Xcode project needs its path;
/// the name must differ (case-sensitive) from every other project's; the project, under its final
/// id (the edited one's, or a new UUID), must have file groups. An edited project keeps its
/// creation date.
std::expected<ValidatedProject, LocalProjectCreateError> validateProject(const LocalizeProject &formProject,
                                                                         const QList<LocalizeProjectPtr> &projects,
                                                                         const LocalizeProjectPtr &editing,
                                                                         const ProjectGroupScanner &scan);

/// The languages of the "values-" folders in Android res folders, in code order, each once:
/// what a project already holds, to be offered first for its default "values" folder.
QList<Language> androidFolderLanguages(const QStringList &resFolders);

/// Why a scanned project has no file groups, naming folders: the folders that name no language,
/// else the resource folders in which nothing was found; empty when there is nothing to name.
QString groupsNotFoundDetail(const LocalizeProject &scanned);

} // namespace varnolt
