/*
 * Turns the project form's raw input into a project in two stages. makeProject checks the fields
 * and builds a candidate. validateProject then compares it with the other projects, copies it
 * under its final id and scans that copy, which is returned only when file groups turn up. Both
 * stop at the first failed check and return an error that message() turns into text. The remaining
 * functions read res folders or a scanned project, to list languages and to explain an empty scan.
 */
#include "editor/projectform.h"

#include "core/language.h"
#include "formats/languagefolders.h"
#include "formats/xml/resourcelayout.h"
#include "text/uitext.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

namespace varnolt {

QString message(LocalProjectCreateError error)
{
    switch (error) {
    case LocalProjectCreateError::none:
        return {};
    case LocalProjectCreateError::localizeProjectNameEmpty:
        return UIText::text(u"message_project_name_cannot_be_empty");
    case LocalProjectCreateError::localRootPathNotEmpty:
        return UIText::text(u"message_please_select_the_project_root_directory");
    case LocalProjectCreateError::localizeChooseProjectPath:
        return UIText::text(u"messagechoose_the_xcodeproj_path");
    case LocalProjectCreateError::localizeFoldersEmpty:
        return UIText::text(u"message_varnolt_folder_is_empty");
    case LocalProjectCreateError::projectNameExist:
        return UIText::text(u"message_project_name_already_exists");
    case LocalProjectCreateError::localizei18nGroupNotFound:
        return UIText::text(u"message_varnolt_group_not_found");
    case LocalProjectCreateError::localXMLValuesLang:
        return UIText::text(u"message_local_xml_lang");
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new enumerator has no case.
    return {};
}

namespace {

// Lets an unset path reach the project as nullopt rather than as an empty string.
std::optional<QString> optionalText(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::expected<LocalizeProjectPtr, LocalProjectCreateError> makeProject(const ProjectFormInput &form)
{
    using E = LocalProjectCreateError;
    if (form.name.isEmpty())
        return std::unexpected(E::localizeProjectNameEmpty);
    if (form.rootPath.isEmpty())
        return std::unexpected(E::localRootPathNotEmpty);
    // Each kind treats such a row differently: json and xml reject it below, while ios lets it
    // pass and the folder loop drops it.
    const bool rowWithoutFolder = form.folders.contains(QString());
    std::optional<Language> language;
    switch (form.type) {
    case LocalizeProjectType::ios:
        // The text is checked before the disk is asked; the suffix test is case-sensitive.
        if (form.xcodeprojPath.isEmpty() || !form.xcodeprojPath.endsWith(QStringLiteral("xcodeproj"))
            || !QFileInfo::exists(form.xcodeprojPath))
            return std::unexpected(E::localizeChooseProjectPath);
        break;
    case LocalizeProjectType::json:
        if (form.folders.isEmpty() || rowWithoutFolder)
            return std::unexpected(E::localizeFoldersEmpty);
        break;
    case LocalizeProjectType::xml:
        if (form.folders.isEmpty())
            return std::unexpected(E::localizeFoldersEmpty);
        // No choice, an empty choice and a code that fromCode does not recognise all leave the
        // language unset, so the single check after this covers the three.
        if (form.valuesLanguage && !form.valuesLanguage->isEmpty())
            language = Language::fromCode(*form.valuesLanguage);
        if (!language)
            return std::unexpected(E::localXMLValuesLang);
        // Tested after the language: with the rows "/a/res" and "" and no language chosen, the
        // missing language is what gets reported.
        if (rowWithoutFolder)
            return std::unexpected(E::localizeFoldersEmpty);
        break;
    }

    const QString id = form.editing ? form.editing->id : QString();
    QList<LocalizePath> paths;
    QStringList seen;
    // The rows' order is kept; a folder listed twice is kept once, at its first row. Every kind
    // keeps its folder rows, hidden ones included.
    for (const QString &folder : form.folders) {
        // Rows "/a", "", "/b", "/a" give "/a", "/b". The texts are compared exactly, so "/a" and
        // "/a/" stay two folders.
        if (folder.isEmpty() || seen.contains(folder))
            continue;
        seen.append(folder);
        paths.append(LocalizePath(folder, id));
    }
    // The language is set only for xml; the other kinds pass nullopt.
    return std::make_shared<LocalizeProject>(id, form.name, form.type, optionalText(form.xcodeprojPath),
                                             optionalText(form.rootPath), paths, language);
}

QList<Language> androidFolderLanguages(const QStringList &resFolders)
{
    QList<Language> found;
    for (const QString &folder : resFolders) {
        // QDir takes an empty path as the current directory, so without this skip an empty row
        // would list unrelated folders.
        if (folder.isEmpty())
            continue;
        // Collected anew for each res folder, so resolve() sees the names of one folder together
        // and never mixes those of two.
        QList<languagefolders::FolderLanguage> read;
        for (const QString &name : QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
            read.append(resources::folderLanguage(name, std::nullopt));
        for (const languagefolders::FolderReading &reading : languagefolders::resolve(read)) {
            if (reading.language && !found.contains(*reading.language))
                found.append(*reading.language);
        }
    }
    // Sorting at the end makes the result independent of the order in which the res folders were
    // given.
    std::sort(found.begin(), found.end());
    return found;
}

QString groupsNotFoundDetail(const LocalizeProject &scanned)
{
    const QString warning =
        languagefolders::scanWarning(scanned.unrecognisedLanguageFolders(), scanned.repeatedLanguageFolders(),
                                     scanned.scanWarnings());
    if (!warning.isEmpty())
        return warning;
    QStringList folders;
    for (const LocalizePath &path : scanned.paths)
        folders.append(path.path);
    if (folders.isEmpty())
        return {};
    return UIText::format(u"language_folders_nothing_found", folders.join(QStringLiteral(", ")));
}

std::expected<ValidatedProject, LocalProjectCreateError> validateProject(const LocalizeProject &formProject,
                                                                         const QList<LocalizeProjectPtr> &projects,
                                                                         const LocalizeProjectPtr &editing,
                                                                         const ProjectGroupScanner &scan)
{
    using E = LocalProjectCreateError;
    // Only the presence of a path is tested here; its suffix and existence on disk are
    // makeProject's checks.
    if (formProject.type == LocalizeProjectType::ios && (!formProject.path || formProject.path->isEmpty()))
        return std::unexpected(E::localizeChooseProjectPath);
    for (const LocalizeProjectPtr &other : projects) {
        // Matched by id, so an edited project that keeps its name does not collide with its own
        // entry in the list.
        if (editing && other->id == editing->id)
            continue;
        if (other->name == formProject.name)
            return std::unexpected(E::projectNameExist);
    }
    const LogicOperation operation = editing ? LogicOperation::update : LogicOperation::add;
    const QString id = editing ? editing->id : QUuid::createUuid().toString(QUuid::WithoutBraces);
    QList<LocalizePath> paths = formProject.paths;
    // The form's paths may still carry the empty id of a new project. They are restamped on a
    // copy, so that they agree with the project's final id and formProject stays unchanged.
    for (LocalizePath &path : paths)
        path.projectId = id;
    auto project = std::make_shared<LocalizeProject>(id, formProject.name, formProject.type, formProject.path,
                                                     formProject.rootPath, paths, formProject.language);
    // Editing changes what the project holds, not when it was added.
    if (editing)
        project->createdAt = editing->createdAt;
    // The scan comes last, after the cheaper checks, and runs on the very object that is returned,
    // so whatever the scanner stores in it reaches the caller. An empty scanner is tested first
    // because calling an empty std::function throws.
    if (!scan || scan(project).isEmpty())
        return std::unexpected(E::localizei18nGroupNotFound);
    return ValidatedProject{project, operation};
}

} // namespace varnolt
