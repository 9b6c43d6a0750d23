#include "formats/xcode/xcodefilewriter.h"

#include "core/filegoneerror.h"
#include "formats/filesave.h"

#include "formats/xcode/stringsdocument.h"
#include "core/extraskeys.h"
#include "formats/xcode/binaryplist.h"
#include "formats/xcode/infoplist.h"
#include "formats/xcode/interfacefile.h"
#include "formats/xcode/xcodeextraskeys.h"
#include "formats/catalog/catalogdocument.h"
#include "formats/catalog/catalogwriter.h"
#include "formats/xcode/xcodefilewriteerror.h"
#include "formats/languagefiles.h"
#include "core/projectfiledocument.h"
#include "platform/crypto/crypto.h"
#include "platform/fs/files.h"
#include "platform/xcodeproj/xcodeproj.h"

#include <QDir>
#include <QFile>
#include <QDirIterator>

#include <QDebug>
#include <QHash>
#include <QSet>


#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

namespace varnolt {

namespace {

Error writeFailure(const QString &what)
{
    return makeError<SystemError>(what);
}

// Rows keep the positions their entries were read at, while our own writes since may have
// moved or renamed those entries: each position is pointed at where its entry is now, or none.
void relocate(const QHash<QString, qsizetype> &indexOfKey, const QHash<int, QString> &positions,
              QList<strings::WriteLine> &lines)
{
    for (auto &line : lines) {
        if (!line.originalIndex)
            continue;
        std::optional<int> now;
        const auto key = positions.constFind(*line.originalIndex);
        if (key != positions.cend()) {
            auto found = indexOfKey.constFind(*key);
            if (found == indexOfKey.cend())
                found = indexOfKey.constFind(strings::escapeForQuotes(*key));
            if (found != indexOfKey.cend())
                now = int(*found);
        }
        line.originalIndex = now;
    }
}

} // namespace

XcodeFileWriter::XcodeFileWriter(LocalFileWriteOptions writeOptions, XcodeFileReaderOptions readerOptions)
    : m_writeOptions(writeOptions), m_readerOptions(readerOptions)
{
}

strings::ReadFilter XcodeFileWriter::readFilter() const
{
    return {m_readerOptions.ignoreEmptyValues, m_readerOptions.ignoreOnlyWhitespaceValues};
}

namespace {

// An interface file keeps only the bytes its rows were read from between a write and the
// next: each write finds its properties in the file as it is now.
LocalFileDocumentPtr interfaceDocument(const File &file, const std::shared_ptr<const interfacefile::State> &state)
{
    auto document = std::make_shared<LocalFileDocument>();
    document->path = file.path;
    document->type = file.type;
    document->state = state;
    return document;
}

} // namespace

Result<LocalFileDocumentPtr> XcodeFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                    const Extras &extras, const LocalFileDocumentPtr &document,
                                                    const QList<FileValueSetPtr> &rows)
{
    return write(values, file, extras, document, rows, nullptr);
}

Result<LocalFileDocumentPtr> XcodeFileWriter::writeLines(const FileLines &lines, const File &file, const Extras &extras,
                                                         const LocalFileDocumentPtr &document,
                                                         const QList<FileValueSetPtr> &rows,
                                                         const ProjectFileDocumentPtr &projectFile)
{
    if (file.type == FileType::strings)
        return writeStringsFile(file, lines, m_writeOptions, document);
    return write(lines.toList(), file, extras, document, rows, projectFile);
}

Result<LocalFileDocumentPtr> XcodeFileWriter::write(const QList<FileLineValueHolder> &values, const File &file,
                                                    const Extras &extras, const LocalFileDocumentPtr &document,
                                                    const QList<FileValueSetPtr> &rows,
                                                    const ProjectFileDocumentPtr &projectFile)
{
    switch (file.type) {
    case FileType::strings:
        return writeStringsFile(file, values, m_writeOptions, document);
    case FileType::xcstrings:
        return m_catalogWriter.write(values, file, extras, document, rows);
    case FileType::storyboard:
    case FileType::xib: {
        std::shared_ptr<const interfacefile::State> state;
        if (document && document->stateAs<interfacefile::State>())
            state = std::static_pointer_cast<const interfacefile::State>(document->state);
        if (auto written = writeInterfaceFile(file, values, state ? *state->asRead : QByteArray()); !written)
            return std::unexpected(written.error());
        return interfaceDocument(file, state);
    }
    case FileType::plist:
        return writeInfoPlist(file, values, document, projectFile);
    case FileType::json:
    case FileType::config:
    case FileType::xml:
    case FileType::intentdefinition:
    case FileType::unknown:
        break;
    }
    return document;
}

namespace {

using namespace xcodeproj;

Error writeError(XcodeFileWriteError::Case kind)
{
    return makeError<XcodeFileWriteError>(kind);
}

Error projectFailure(const XcodeProjectError &error)
{
    return makeError<SystemError>(error.message());
}

// A path text with a language folder nested in another collapsed to the inner one, as the scan
// does for references.
QString collapseLanguageFolders(const QString &path)
{
    QStringList parts = path.split(u'/');
    const auto lproj = std::count_if(parts.begin(), parts.end(), [](const QString &part) {
        return part.contains(QStringLiteral(".lproj"), Qt::CaseInsensitive);
    });
    if (lproj > 1 && parts.size() >= 4)
        parts.remove(parts.size() - 4, 2);
    return parts.join(u'/');
}

// Names made from project content become path components: they may not leave their folder.
using languagefiles::isSafeName;

QString newFileName(const QString &groupName)
{
    QString name = groupName;
    name.replace(QStringLiteral(".storyboard"), QStringLiteral(".strings"));
    name.replace(QStringLiteral(".xib"), QStringLiteral(".strings"));
    name.replace(QStringLiteral(".intentdefinition"), QStringLiteral(".strings"));
    return name;
}

// Zero bytes are a valid .strings file but break the build of a property list.
QByteArray emptyContent(const QString &fileName)
{
    if (fs::extension(fileName).compare(QStringLiteral("plist"), Qt::CaseInsensitive) != 0)
        return {};
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict/>\n</plist>\n");
}

// An empty list whose dictionary the in-place editor can add entries to.
QByteArray emptyPropertyList()
{
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
                             "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                             "<plist version=\"1.0\">\n<dict>\n</dict>\n</plist>\n");
}

// Where a group's writes may land: the project's folders the scan recorded, and the source root.
QStringList rootsOf(const QList<FileGroupPtr> &groups, const QString &sourceRoot)
{
    QStringList roots;
    for (const auto &group : groups) {
        for (const auto &file : group->files) {
            for (const auto &root : file->allowedRoots()) {
                if (!roots.contains(root))
                    roots.append(root);
            }
        }
    }
    if (!roots.contains(sourceRoot))
        roots.append(sourceRoot);
    return roots;
}

Extras targetExtras(const XcodeProject &project, const PBXVariantGroup &variant)
{
    QStringList ids, names;
    for (const auto &target : project.nativeTargets()) {
        const auto phase = target.resourcesBuildPhase();
        if (!phase)
            continue;
        for (const auto &buildFile : phase.files()) {
            if (buildFile.fileRef().id() == variant.id()) {
                ids.append(target.id());
                names.append(target.name().value_or(QString()));
                break;
            }
        }
    }
    Extras extras;
    extras.insert(ExtrasKey::targetsUuids, ids);
    extras.insert(ExtrasKey::targetsNames, names);
    return extras;
}

std::optional<PBXVariantGroup> matchingVariantGroup(const XcodeProject &project, const FileGroup &group)
{
    // Variant groups of one name in groups of no path of their own all have the same full path:
    // the one that holds the group's files is the group's.
    std::optional<PBXVariantGroup> first;
    for (const auto &variant : project.variantGroups()) {
        if (variant.name() != std::optional<QString>(group.name))
            continue;
        const auto full = project.fullPath(variant, project.sourceRoot());
        const std::optional<QString> text = full ? std::optional<QString>(*full) : std::nullopt;
        if (text != group.localPath)
            continue;
        const QStringList children = variant.childIds();
        if (std::any_of(group.files.cbegin(), group.files.cend(),
                        [&](const FilePtr &file) { return children.contains(file->uuid); }))
            return variant;
        if (!first)
            first = variant;
    }
    return first;
}

QStringList synchronizedFolders(const XcodeProject &project)
{
    QStringList folders;
    for (const auto &root : project.synchronizedRootGroups()) {
        if (const auto folder = project.fullPath(root, project.sourceRoot()))
            folders.append(*folder);
    }
    return folders;
}

// Where a variant group's new file of a language goes, spelled as a sibling is: that sibling's
// path (a reference of the group whose path names its language folder) with the language folder
// and the file name replaced, in the sibling's source tree. Older projects spell folders into
// the references ("Resources/de.lproj/Localizable.strings") under a group of no path of its own,
// so the group's own folder says nothing of where its languages are.
struct SiblingSpelling {
    QString path;       // the new reference's path as written
    QString sourceTree; // the sibling's
    QString absolute;   // the new reference's full path, before nested language folders collapse
};

std::optional<SiblingSpelling> spelledAsSiblings(const XcodeProject &project, const PBXVariantGroup &variant,
                                                 const QString &folderName, const QString &fileName)
{
    for (const auto &child : variant.children()) {
        const auto reference = child.as<PBXFileReference>();
        if (!reference)
            continue;
        const auto path = reference.path();
        const auto tree = reference.sourceTree();
        if (!path || !tree)
            continue;
        QStringList parts = path->split(u'/');
        qsizetype at = parts.size() - 2;
        while (at >= 0 && !parts[at].endsWith(QStringLiteral(".lproj"), Qt::CaseInsensitive))
            --at;
        if (at < 0)
            continue;
        const auto full = project.fullPath(reference, project.sourceRoot());
        if (!full)
            continue;
        QStringList fullParts = full->split(u'/');
        const qsizetype fromEnd = parts.size() - at;
        if (fullParts.size() < fromEnd || fullParts[fullParts.size() - fromEnd] != parts[at])
            continue;
        parts[at] = folderName;
        parts.last() = fileName;
        fullParts[fullParts.size() - fromEnd] = folderName;
        fullParts.last() = fileName;
        return SiblingSpelling{parts.join(u'/'), *tree, fullParts.join(u'/')};
    }
    return std::nullopt;
}

// The folders that making `folder` with its missing parents makes, deepest first.
QStringList missingFolders(const QString &folder)
{
    QStringList missing;
    for (QString at = folder; !at.isEmpty() && !fs::exists(at); at = fs::parent(at)) {
        missing.append(at);
        if (fs::parent(at) == at)
            break;
    }
    return missing;
}

bool isInsideAny(const QString &path, const QStringList &folders)
{
    return std::any_of(folders.begin(), folders.end(),
                       [&](const QString &folder) { return path == folder || path.startsWith(folder + u'/'); });
}

// Runs a change of the project file on its lane, or here when the caller has no lane.
template <typename Body>
auto onProjectLane(const ProjectFileDocumentPtr &projectFile, Body body)
{
    if (!projectFile)
        return body();
    std::optional<decltype(body())> result;
    projectFile->run([&](std::shared_ptr<const FormatState> state) -> std::shared_ptr<const FormatState> {
        result = body();
        // The file changed under any parse kept: the next change reads it again. What our edits
        // of build settings replaced is no parse; it stays.
        return std::dynamic_pointer_cast<const infoplist::SettingEdits>(state);
    });
    return std::move(*result);
}

} // namespace

Result<QList<FilePtr>> XcodeFileWriter::addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                    const QString &projectPath,
                                                    const ProjectFileDocumentPtr &projectFile)
{
    return onProjectLane(projectFile, [&]() -> Result<QList<FilePtr>> {
        auto opened = XcodeProject::open(projectPath);
        if (!opened)
            return std::unexpected(projectFailure(opened.error()));
        XcodeProject &project = *opened;
        const QString sourceRoot = project.sourceRoot();
        const QString code = language.code();
        const QStringList roots = rootsOf(groups, sourceRoot);
        const QStringList synchronized = synchronizedFolders(project);

        // Every group is resolved and every path checked before the first file is made.
        struct Planned {
            FileGroupPtr group;
            enum class Kind { catalog, variant, synchronized } kind;
            std::optional<PBXVariantGroup> variant;
            QString path; // where the file goes on disk
            std::optional<SiblingSpelling> spelling;
        };
        QList<Planned> plan;
        if (!isSafeName(code))
            return std::unexpected(writeError(XcodeFileWriteError::Case::notFileAbsolutePath));
        for (const auto &group : groups) {
            if (group->languages().contains(language))
                continue;
            // A catalog group without files still carries the catalog's name.
            if (group->fileType() == FileType::xcstrings
                || group->name.endsWith(QStringLiteral(".xcstrings"), Qt::CaseInsensitive)) {
                if (group->files.isEmpty())
                    return std::unexpected(writeError(XcodeFileWriteError::Case::atLeastOneLanguage));
                plan.append({group, Planned::Kind::catalog, std::nullopt, {}, std::nullopt});
                continue;
            }
            const QString fileName = newFileName(group->name);
            if (!isSafeName(group->name) || !isSafeName(fileName))
                return std::unexpected(writeError(XcodeFileWriteError::Case::noGroupName));
            if (auto variant = matchingVariantGroup(project, *group)) {
                auto spelling = spelledAsSiblings(project, *variant, code + QStringLiteral(".lproj"), fileName);
                QString path;
                if (spelling) {
                    path = collapseLanguageFolders(spelling->absolute);
                } else {
                    const auto folder = project.fullPath(*variant, sourceRoot);
                    if (!folder)
                        return std::unexpected(writeError(XcodeFileWriteError::Case::notFileAbsolutePath));
                    path = collapseLanguageFolders(*folder + u'/' + code + QStringLiteral(".lproj/") + fileName);
                }
                if (!fs::isInside(fs::resolved(path), roots))
                    return std::unexpected(writeError(XcodeFileWriteError::Case::notFileAbsolutePath));
                // One new file is one group's: two groups writing it would each overwrite the
                // other's values. Groups that already share their files share this one too.
                for (const Planned &other : std::as_const(plan)) {
                    if (other.path != path)
                        continue;
                    const bool shared = std::any_of(group->files.cbegin(), group->files.cend(), [&](const FilePtr &a) {
                        return std::any_of(other.group->files.cbegin(), other.group->files.cend(),
                                           [&](const FilePtr &b) { return a->path == b->path; });
                    });
                    if (!shared)
                        return std::unexpected(writeError(XcodeFileWriteError::Case::notFileAbsolutePath));
                }
                plan.append({group, Planned::Kind::variant, variant, path, std::move(spelling)});
                continue;
            }
            if (group->localPath && isInsideAny(*group->localPath, synchronized)) {
                const QString path = *group->localPath + u'/' + code + QStringLiteral(".lproj/") + fileName;
                if (!fs::isInside(fs::resolved(path), roots))
                    return std::unexpected(writeError(XcodeFileWriteError::Case::notFileAbsolutePath));
                plan.append({group, Planned::Kind::synchronized, std::nullopt, path, std::nullopt});
                continue;
            }
            return std::unexpected(writeError(XcodeFileWriteError::Case::noGroupName));
        }

        QList<FilePtr> result;
        std::optional<Error> failure;
        for (const auto &step : std::as_const(plan)) {
            const auto &group = step.group;
            const FilePtr first = group->files.isEmpty() ? nullptr : group->files.first();
            Extras extras;
            if (first && first->extras.contains(ExtrasKey::projectRoots))
                extras.insert(ExtrasKey::projectRoots, first->extras.value(ExtrasKey::projectRoots));
            if (step.kind == Planned::Kind::catalog) {
                auto file = std::make_shared<File>(first->uuid, FileType::xcstrings, language, first->path,
                                                   first->projectPath, extras);
                group->files.prepend(file);
                result.append(file);
                continue;
            }
            // A file already there is taken as the language's file, never overwritten.
            QStringList made;
            if (!fs::exists(step.path)) {
                made = missingFolders(fs::parent(step.path));
                if (!QDir().mkpath(fs::parent(step.path))) {
                    failure = writeFailure(fs::parent(step.path) + QStringLiteral(": the folder could not be made"));
                    break;
                }
                if (auto written = fs::writeBytes(emptyContent(step.path), step.path, roots); !written) {
                    failure = writeFailure(written.error().path + QStringLiteral(": ") + written.error().message);
                    break;
                }
            }
            const auto kind = XcodeFileReader::fileKind(fileTypeForExtension(step.path), std::nullopt);
            const std::optional<FileType> known = kind ? XcodeFileReader::fileType(*kind) : std::nullopt;
            const FileType type = known.value_or(FileType::unknown);
            if (step.kind == Planned::Kind::synchronized) {
                // A synchronized folder finds the file on disk: identified as the scan does.
                if (first)
                    extras.insert(first->extras);
                extras.remove(XcodeExtrasKey::foldersMade);
                if (!made.isEmpty())
                    extras.insert(XcodeExtrasKey::foldersMade, made);
                auto file = std::make_shared<File>(crypto::md5Hex(step.path).left(24).toUpper(),
                                                   known ? type : FileType::strings, language, step.path,
                                                   projectPath, extras);
                group->files.prepend(file);
                result.append(file);
                continue;
            }
            if (!made.isEmpty())
                extras.insert(XcodeExtrasKey::foldersMade, made);
            const QStringList children = step.variant->childIds();
            auto reference = step.spelling
                ? project.addFileReference(*step.variant, step.spelling->absolute, step.spelling->sourceTree, sourceRoot)
                : project.addFileReference(*step.variant, step.path, QStringLiteral("<group>"), sourceRoot);
            if (!reference) {
                failure = projectFailure(reference.error());
                break;
            }
            // A reference the group already had keeps its spelling.
            if (step.spelling && !children.contains(reference->id())
                && reference->path() != std::optional(step.spelling->path))
                reference->setField(QStringLiteral("path"), PlistValue(step.spelling->path));
            reference->setName(code);
            const auto path = XcodeFileReader::fullPath(project, *reference);
            if (!path || !known) {
                failure = writeError(XcodeFileWriteError::Case::notFileAbsolutePath);
                break;
            }
            extras.insert(targetExtras(project, *step.variant));
            auto file = std::make_shared<File>(reference->id(), type, language, *path, projectPath, extras);
            group->files.prepend(file);
            result.append(file);
        }
        // Xcode lists every language of the project; a catalog's languages are read from there.
        if (!result.isEmpty()) {
            if (auto root = project.rootObject()) {
                QStringList regions = root.knownRegions();
                if (!regions.contains(code)) {
                    regions.append(code);
                    root.setKnownRegions(regions);
                }
            }
        }
        // Written also after a failure, so that no file made lacks its reference.
        if (project.hasChanges()) {
            if (auto written = project.write(projectPath, roots); !written)
                return std::unexpected(projectFailure(written.error()));
        }
        if (failure)
            return std::unexpected(*failure);
        return result;
    });
}

Result<QList<FilePtr>> XcodeFileWriter::removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                                       const QString &projectPath,
                                                       const ProjectFileDocumentPtr &projectFile)
{
    const QString code = language.code();
    // Base holds the interface files.
    if (code == QStringLiteral("Base"))
        return std::unexpected(writeError(XcodeFileWriteError::Case::deleteLanguageFail));
    return onProjectLane(projectFile, [&]() -> Result<QList<FilePtr>> {
        auto opened = XcodeProject::open(projectPath);
        if (!opened)
            return std::unexpected(projectFailure(opened.error()));
        XcodeProject &project = *opened;
        const QString sourceRoot = project.sourceRoot();
        const QStringList roots = rootsOf(groups, sourceRoot);
        const QStringList synchronized = synchronizedFolders(project);

        struct Planned {
            FileGroupPtr group;
            FilePtr file;
            std::optional<PBXVariantGroup> variant;
            std::optional<PBXFileReference> reference;
            QByteArray catalogBytes; // the catalog without the language; empty when unchanged
        };
        QList<Planned> plan;
        for (const auto &group : groups) {
            const FilePtr file = group->file(language);
            if (!file)
                continue;
            if (file->type == FileType::xcstrings) {
                const auto loaded = loadCatalog(file->path);
                if (!loaded)
                    return std::unexpected(writeError(XcodeFileWriteError::Case::readXcStrings));
                // The source language holds every key.
                if ((*loaded)->catalog.sourceLanguage.rawValue == code)
                    return std::unexpected(writeError(XcodeFileWriteError::Case::deleteLanguageFail));
                const auto update = removeCatalogLanguage(**loaded, code);
                if (!update)
                    return std::unexpected(writeError(XcodeFileWriteError::Case::writeXcStrigns));
                if (!fs::isInside(fs::resolved(file->path), roots))
                    return std::unexpected(writeError(XcodeFileWriteError::Case::writeXcStrigns));
                plan.append({group, file, std::nullopt, std::nullopt,
                             update->changed ? update->catalog->bytes : QByteArray()});
                continue;
            }
            std::optional<PBXVariantGroup> owner;
            std::optional<PBXFileReference> found;
            for (const auto &variant : project.variantGroups()) {
                for (const auto &child : variant.children()) {
                    const auto reference = child.as<PBXFileReference>();
                    if (reference && XcodeFileReader::fullPath(project, reference) == std::optional(file->path)) {
                        owner = variant;
                        found = reference;
                        break;
                    }
                }
                if (found)
                    break;
            }
            const bool inSynchronized = !found && isInsideAny(file->path, synchronized);
            if (!found && !inSynchronized)
                continue; // no longer in the project: left alone
            if (!isSafeName(fs::lastComponent(file->path)) || !fs::isInside(fs::resolved(file->path), roots))
                return std::unexpected(writeError(XcodeFileWriteError::Case::deleteLanguageFail));
            plan.append({group, file, owner, found, {}});
        }

        QList<FilePtr> result;
        QStringList folders;
        std::optional<Error> failure;
        for (auto &step : plan) {
            if (step.file->type == FileType::xcstrings) {
                if (!step.catalogBytes.isEmpty()) {
                    if (auto written = fs::writeBytes(step.catalogBytes, step.file->path, roots); !written) {
                        qWarning().noquote() << QStringLiteral("removeLanguage:写入XcStrings数据失败:")
                                             << written.error().message;
                        failure = writeError(XcodeFileWriteError::Case::writeXcStrigns);
                        break;
                    }
                }
                step.group->files.removeOne(step.file);
                result.append(step.file);
                continue;
            }
            if (auto removed = fs::removeFile(step.file->path, roots); !removed) {
                failure = writeFailure(removed.error().path + QStringLiteral(": ") + removed.error().message);
                break;
            }
            if (!folders.contains(fs::parent(step.file->path)))
                folders.append(fs::parent(step.file->path));
            if (step.reference) {
                const auto referencePath = step.reference->path();
                project.deleteObject(*step.reference);
                QList<PBXFileElement> kept;
                for (const auto &child : step.variant->children()) {
                    if (!(referencePath && child.path() == referencePath))
                        kept.append(child);
                }
                if (kept.size() != step.variant->children().size())
                    step.variant->setChildren(kept);
            }
            const QString uuid = step.file->uuid;
            step.group->files.removeIf([&](const FilePtr &file) { return file->uuid == uuid; });
            result.append(step.file);
        }
        // A language folder goes only when nothing else is left in it; so do the folders that
        // adding the language made for its files.
        for (const FilePtr &file : std::as_const(result)) {
            for (const QString &made : file->extras.value(XcodeExtrasKey::foldersMade).toStringList()) {
                if (!folders.contains(made))
                    folders.append(made);
            }
        }
        // Inner folders first: an outer one is empty only once they are gone.
        std::stable_sort(folders.begin(), folders.end(),
                         [](const QString &a, const QString &b) { return a.count(u'/') > b.count(u'/'); });
        for (const auto &folder : std::as_const(folders)) {
            if (failure)
                break;
            if (auto removed = fs::removeEmptyFolder(folder, roots); !removed)
                failure = writeFailure(removed.error().path + QStringLiteral(": ") + removed.error().message);
        }
        if (!failure && !result.isEmpty() && !languageStillUsed(project, code, groups)) {
            if (auto root = project.rootObject()) {
                QStringList regions = root.knownRegions();
                if (regions.removeAll(code) > 0)
                    root.setKnownRegions(regions);
            }
        }
        if (project.hasChanges()) {
            if (auto written = project.write(projectPath, roots); !written)
                return std::unexpected(projectFailure(written.error()));
        }
        if (failure)
            return std::unexpected(*failure);
        return result;
    });
}

LocalFileDocumentPtr XcodeFileWriter::documentWithoutLanguage(const LocalFileDocumentPtr &document,
                                                              const File &file) const
{
    return file.type == FileType::xcstrings ? catalogDocumentWithoutLanguage(document, file.language.code()) : nullptr;
}

bool XcodeFileWriter::languageStillUsed(const XcodeProject &project, const QString &code,
                                        const QList<FileGroupPtr> &groups)
{
    const QString folderName = code + QStringLiteral(".lproj");
    for (const auto &variant : project.variantGroups()) {
        for (const auto &child : variant.children()) {
            if (child.name() == std::optional(code))
                return true;
            const auto path = child.path();
            if (path && path->split(u'/').contains(folderName, Qt::CaseInsensitive))
                return true;
        }
    }
    for (const auto &folder : synchronizedFolders(project)) {
        QDirIterator it(folder, {folderName}, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        if (it.hasNext())
            return true;
    }
    QStringList catalogs;
    for (const auto &reference : project.fileReferences()) {
        if (XcodeFileReader::fileKind(reference.lastKnownFileType(), reference.explicitFileType())
            == XcodeFileKind::stringCatalog) {
            if (const auto path = XcodeFileReader::fullPath(project, reference))
                catalogs.append(*path);
        }
    }
    for (const auto &group : groups) {
        if (group->fileType() == FileType::xcstrings && !group->files.isEmpty()
            && !catalogs.contains(group->files.first()->path))
            catalogs.append(group->files.first()->path);
    }
    for (const auto &path : std::as_const(catalogs)) {
        const auto codes = StringCatalogReader::languageCodes(path);
        if (codes && codes->contains(code))
            return true;
    }
    return false;
}

namespace {

// The positions of `lines` in write order: a stable sort of the positions by the order's key.
// Rows mostly stand in write order already: then no sort runs.
std::vector<qsizetype> writePositions(const QList<FileLineValueHolder> &lines, LocalFileWriteOrder order)
{
    std::vector<qsizetype> positions(size_t(lines.size()));
    std::iota(positions.begin(), positions.end(), qsizetype(0));
    auto sortBy = [&positions](auto less) {
        if (!std::is_sorted(positions.begin(), positions.end(), less))
            std::stable_sort(positions.begin(), positions.end(), less);
    };
    auto byIndex = [&lines](auto member) {
        return [&lines, member](qsizetype a, qsizetype b) {
            return (lines[a].*member).value_or(999999) < (lines[b].*member).value_or(999999);
        };
    };
    switch (order) {
    case LocalFileWriteOrder::sameAsOriginal:
        sortBy(byIndex(&FileLineValueHolder::originalIndex));
        break;
    case LocalFileWriteOrder::sameAsBase:
        sortBy(byIndex(&FileLineValueHolder::baseIndex));
        break;
    case LocalFileWriteOrder::alphabeticallyAscending:
        sortBy([&lines](qsizetype a, qsizetype b) { return lines[a].key < lines[b].key; });
        break;
    case LocalFileWriteOrder::alphabeticallyDescending:
        sortBy([&lines](qsizetype a, qsizetype b) { return lines[a].key > lines[b].key; });
        break;
    }
    return positions;
}

// `lines` at `positions`; the list itself, shared, when they are its own order.
QList<FileLineValueHolder> inPositions(const QList<FileLineValueHolder> &lines, const std::vector<qsizetype> &positions)
{
    bool same = true;
    for (size_t i = 0; same && i < positions.size(); ++i)
        same = positions[i] == qsizetype(i);
    if (same)
        return lines;
    QList<FileLineValueHolder> out;
    out.reserve(lines.size());
    for (qsizetype p : positions)
        out.append(lines[p]);
    return out;
}

} // namespace

QList<FileLineValueHolder> XcodeFileWriter::sortLines(QList<FileLineValueHolder> lines, LocalFileWriteOrder order)
{
    return inPositions(lines, writePositions(lines, order));
}

std::expected<void, Error> XcodeFileWriter::writeText(const QString &text, const QString &path,
                                                      const QStringList &allowedRoots)
{
    auto written = fs::writeText(text, path, allowedRoots);
    if (!written)
        return std::unexpected(writeFailure(written.error().path + QStringLiteral(": ") + written.error().message));
    return {};
}

namespace {

// A row carries one comment for all its languages, taken from one file when the rows were built
// (the row's extras keep it under ExtrasKey::commentAsRead). A row whose comment is still that
// one leaves each file its own comment as read (or as it is now, for an entry the file did not
// hold then); a comment the user typed is written. Without that record no comment changes.
void markEditedComments(const strings::FileContent &content, const QHash<QString, qsizetype> &lastEntryOfKey,
                        const StringsDocumentState *state, const QList<FileLineValueHolder> &values,
                        QList<strings::WriteLine> &lines)
{
    // The comment each entry our writes removed had, for its row put back.
    QHash<QString, QString> removedComments;
    if (state && state->removed) {
        for (const strings::RemovedEntry &entry : state->removed->entries) {
            if (entry.inEffect)
                removedComments.insert(entry.key, entry.comment);
        }
    }
    for (qsizetype i = 0; i < lines.size(); ++i) {
        auto &line = lines[i];
        const auto asRead = values[i].extras.constFind(ExtrasKey::commentAsRead);
        const bool typed = asRead != values[i].extras.cend() && line.comment != asRead->toString();
        const auto found = lastEntryOfKey.constFind(line.key);
        if (found == lastEntryOfKey.cend()) {
            // A new entry takes the row's comment; an entry put back its own unless one was typed.
            auto removed = removedComments.constFind(line.key);
            if (removed == removedComments.cend())
                removed = removedComments.constFind(strings::escapeForQuotes(line.key));
            if (removed != removedComments.cend()) {
                if (!typed)
                    line.comment = *removed;
                line.commentEdited = true;
            }
            continue;
        }
        if (asRead == values[i].extras.cend())
            continue;
        if (!typed)
            line.comment = state ? state->comments.value(line.key) : content.entries[*found].comment;
        line.commentEdited = true;
    }
}

} // namespace

namespace {

// The line a plan takes for the reader's own line `record` of `entry` (at `k`): the entry's
// key, value and read position, and its comment marked as markEditedComments() marks one still
// as read. Null when the record is not the reader's line of that entry as the file holds it.
std::optional<strings::WriteLine> readerLine(const FileLineValueHolder &record, const strings::Entry &entry, qsizetype k)
{
    strings::WriteLine line{record.key, entry.value, record.comment, int(k)};
    if (const auto comment = record.extras.constFind(ExtrasKey::commentAsRead); comment != record.extras.cend()) {
        if (record.comment != comment->toString() && record.comment != entry.comment)
            return std::nullopt;
        line.comment = entry.comment;
        line.commentEdited = true;
    }
    return line;
}

// The lines of a write as the rows a reader made them.
class RowsOfLines final : public strings::RowsAsRead {
public:
    explicit RowsOfLines(const FileLines &lines) : m_lines(lines) {}

    qsizetype size() const override { return m_lines.size(); }
    qsizetype entry(qsizetype r) const override { return m_lines.record(r).originalIndex.value_or(-1); }
    const QString &key(qsizetype r) const override { return m_lines.record(r).key; }
    const QString &value(qsizetype r) const override { return m_lines.value(r); }
    const QString *typedComment(qsizetype r) const override
    {
        // As markEditedComments() tells a typed comment from the one the row was built with.
        const FileLineValueHolder &record = m_lines.record(r);
        const auto asRead = record.extras.constFind(ExtrasKey::commentAsRead);
        return asRead == record.extras.cend() || record.comment == asRead->toString() ? nullptr : &record.comment;
    }

private:
    const FileLines &m_lines;
};

// The rows of `now` whose values may differ from those of `before`, which shares its records,
// in the order of their entries.
QList<qsizetype> changedRows(const FileLines &before, const FileLines &now)
{
    QList<qsizetype> changed;
    for (const FileLines *lines : {&before, &now}) {
        for (const auto &[r, value] : lines->changedValues()) {
            if (before.value(r) != now.value(r))
                changed.append(r);
        }
    }
    std::sort(changed.begin(), changed.end(), [&](qsizetype a, qsizetype b) {
        return now.record(a).originalIndex.value_or(-1) < now.record(b).originalIndex.value_or(-1);
    });
    changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
    return changed;
}

// The bytes a file holds once `edits` of the document's bytes were written to it. Made in the
// document's own memory when nothing else shares it: a large file's save then takes no
// second buffer of its size. Only the file's write lane reads a document's bytes, and this
// document is replaced by the one the write returns.
QByteArray bytesWritten(const LocalFileDocument &document, const ByteEdits &edits)
{
    auto &own = const_cast<QByteArray &>(*document.bytes);
    if (!own.isDetached())
        return edits.appliedTo(own);
    edits.applyInPlace(own);
    return own;
}

// Past this size a file's first edit does not parse it ahead of its save: its saves splice
// the edited values into its bytes, as keeping its parse between saves costs several times
// its size.
constexpr qsizetype kPreparedFileBytes = 4 * 1024 * 1024;

// Only a quote, a line break or a trailing backslash has an escaped form.
bool isPlainKey(const QString &key)
{
    return !key.contains(u'"') && !key.contains(u'\n') && !key.contains(u'\r') && !key.endsWith(u'\\');
}

// The memo of a write that left `state` (its content set) with `given`, the lines as given in
// write order (`sorted` the same as holders): kept only when a plan of those lines over the
// file written changes nothing, and when the next write's edits of values can be told apart
// line by line (distinct keys with no escaped form, one entry per key in the file).
std::shared_ptr<const StringsWriteMemo> makeMemo(const StringsDocumentState &state,
                                                 const FileLines &values,
                                                 const std::vector<qsizetype> &positions,
                                                 const QList<FileLineValueHolder> &sorted,
                                                 QList<strings::WriteLine> given, const LocalFileWriteOptions &options,
                                                 const strings::ReadFilter &filter)
{
    const strings::FileContent &content = *state.content;
    if (content.format != strings::FileContent::Format::text || !content.writeRefusal.isEmpty())
        return nullptr;
    auto index = std::make_shared<const strings::KeyIndex>(strings::KeyIndex::of(content.entries));
    if (index->hasDuplicates)
        return nullptr;
    std::vector<char> taken(size_t(content.entries.size()), 0);
    for (const auto &line : std::as_const(given)) {
        if (!isPlainKey(line.key))
            return nullptr;
        const auto entry = index->lastEntry.constFind(line.key);
        if (entry == index->lastEntry.cend())
            continue;
        if (taken[size_t(*entry)])
            return nullptr; // two lines of one key
        taken[size_t(*entry)] = 1;
    }
    relocate(index->lastEntry, state.positions, given);
    markEditedComments(content, index->lastEntry, &state, sorted, given);
    if (!strings::changesNothing(content, *index, given, filter, state.shown))
        return nullptr;
    auto memo = std::make_shared<StringsWriteMemo>();
    memo->options = options;
    memo->filter = filter;
    memo->values = values;
    // By the lines' places as given, as the next write's lines are compared.
    QList<strings::WriteLine> byPlace(given.size());
    for (size_t j = 0; j < positions.size(); ++j)
        byPlace[positions[j]] = std::move(given[qsizetype(j)]);
    memo->lines = std::make_shared<const QList<strings::WriteLine>>(std::move(byPlace));
    memo->index = std::move(index);
    return memo;
}

// The comments a read of `after` gives entries whose comment this write did not write, where
// they differ from `before`'s: an entry removed or put back can hand a comment above it on to
// the entry after it (or take it back), which is then that entry's own comment in the file.
QHash<QString, QString> commentsHandedOn(const strings::FileContent &before, const strings::KeyIndex &index,
                                         const strings::FileContent &after, const QList<strings::WriteLine> &lines)
{
    QHash<QString, QString> handedOn;
    QHash<QString, const strings::WriteLine *> lineOf;
    for (const strings::Entry &e : after.entries) {
        // The last entry of a key decides: an earlier one's comment is no row's.
        if (!handedOn.isEmpty())
            handedOn.remove(e.key);
        const auto was = index.lastEntry.constFind(e.key);
        if (was != index.lastEntry.cend() && before.entries[*was].comment == e.comment)
            continue;
        if (lineOf.isEmpty()) {
            for (const auto &line : lines)
                lineOf.insert(line.key, &line);
        }
        const strings::WriteLine *line = lineOf.value(e.key);
        // An entry added or put back has the comment written with it, unless one above it
        // joined it.
        const bool added = was == index.lastEntry.cend();
        if (line && (line->commentEdited || added) && line->comment == e.comment)
            continue; // written
        if (added && !line)
            continue;
        handedOn.insert(e.key, e.comment);
    }
    return handedOn;
}

// Whether `after` holds the entries of `before` with only the values of `edited` entries
// changed: the same keys, comments and other values, so the keys' index still holds.
bool onlyValuesChanged(const strings::FileContent &before, const strings::FileContent &after,
                       const QList<strings::ValueEdit> &edits)
{
    if (before.entries.size() != after.entries.size())
        return false;
    std::vector<char> edited(size_t(before.entries.size()), 0);
    for (const auto &edit : edits)
        edited[size_t(edit.entry)] = 1;
    for (qsizetype k = 0; k < before.entries.size(); ++k) {
        const auto &a = before.entries[k];
        const auto &b = after.entries[k];
        if (a.key != b.key || a.comment != b.comment || (!edited[size_t(k)] && a.value != b.value))
            return false;
    }
    return true;
}

// The entries of `lines` whose value in `content` (the file now) differs from the value the
// rows were shown (`shown`), or null when there is none. A line edited in the rows too and
// holding neither value is a conflict: it is set back to what it was shown, so the file's
// value stays. An entry whose row went that changed since it was shown is a conflict too: it
// leaves `shown`, so the write keeps it.
std::shared_ptr<OutsideChanges> changedOutside(const strings::FileContent &content, const strings::KeyIndex &index,
                                               const strings::ReadFilter &filter, QHash<QString, QString> &shown,
                                               QList<strings::WriteLine> &lines, QSet<QString> &unshown)
{
    unshown.clear();
    std::shared_ptr<OutsideChanges> found;
    QSet<QString> given;
    for (const strings::WriteLine &line : std::as_const(lines)) {
        given.insert(line.key);
        if (!isPlainKey(line.key))
            given.insert(strings::escapeForQuotes(line.key));
    }
    QStringList kept;
    for (auto seen = shown.cbegin(); seen != shown.cend(); ++seen) {
        const auto entry = index.lastEntry.constFind(seen.key());
        if (given.contains(seen.key()) || entry == index.lastEntry.cend())
            continue;
        const QString &now = content.entries[*entry].value;
        if (now == *seen)
            continue;
        if (!found)
            found = std::make_shared<OutsideChanges>();
        found->values.insert(seen.key(), now);
        found->conflicts.append(seen.key());
        kept.append(seen.key());
    }
    for (const QString &key : std::as_const(kept))
        shown.remove(key);
    // An entry another program added (or gave back) that no row shows: reported, so that the
    // rows are read again; it is not taken for shown until they are (`unshown`), or the next
    // save would remove it.
    for (qsizetype k : strings::visibleEntries(content.entries, index, filter)) {
        const strings::Entry &entry = content.entries[k];
        if (given.contains(entry.key) || shown.contains(entry.key) || kept.contains(entry.key)
            || index.lastEntry.value(entry.key, -1) != k)
            continue;
        if (!found)
            found = std::make_shared<OutsideChanges>();
        found->values.insert(entry.key, entry.value);
        unshown.insert(entry.key);
    }
    for (strings::WriteLine &line : lines) {
        const auto entry = index.lastEntry.constFind(line.key);
        const auto seen = shown.constFind(line.key);
        std::optional<QString> now;
        if (entry != index.lastEntry.cend())
            now = content.entries[*entry].value;
        std::optional<QString> was;
        if (seen != shown.cend())
            was = *seen;
        // The file's entry stays as it is: one added there since is not this save's to remove
        // or to give a comment.
        if (noteOutsideChange(found, line.key, was, now, line.value)) {
            line.value = now.value_or(QString());
            line.commentEdited = false;
        } else if (!was && line.value.isEmpty() && now) {
            // Emptied by our writes (or never held) and written there since: someone else's
            // again, shown empty, so that it stays.
            shown.insert(line.key, QString());
        }
    }
    return found;
}

} // namespace

std::optional<Result<LocalFileDocumentPtr>> XcodeFileWriter::writeValueEdits(const File &file,
                                                                             const FileLines &lines,
                                                                             const LocalFileWriteOptions &options,
                                                                             const LocalFileDocument &document,
                                                                             const StringsDocumentState &state)
{
    const StringsWriteMemo &memo = *state.memo;
    const FileLines &then = memo.values;
    if (!state.content || memo.options != options || memo.filter != readFilter() || lines.size() != then.size())
        return std::nullopt;
    // Values whose form as read waits for them are given it back by the whole write.
    if (state.removed && !state.removed->forms.isEmpty())
        return std::nullopt;
    // Lines, in the places they had last time (so in the same write order), that name what they
    // named then and differ in their values alone.
    QList<strings::ValueEdit> edits;
    auto valueEdit = [&](qsizetype i) {
        const QString &now = lines.value(i);
        const QString &was = then.value(i);
        if (now == was)
            return true;
        // Emptied or filled values remove or add entries.
        if (now.isEmpty() || was.isEmpty())
            return false;
        const auto entry = memo.index->lastEntry.constFind(lines.record(i).key);
        if (entry == memo.index->lastEntry.cend())
            return false;
        // An entry whose form the edit changes is recorded by the whole write.
        if (strings::editChangesForm(state.content->entries[*entry]))
            return false;
        std::optional<strings::WriteLine> line;
        if (memo.lines)
            line = (*memo.lines)[i];
        else
            line = readerLine(lines.record(i), state.content->entries[*entry], *entry);
        if (!line)
            return false;
        line->value = now;
        edits.append({*entry, std::move(*line), was});
        return true;
    };
    if (lines.sharesRecordsWith(then)) {
        // Taken from the same records: only the values either changed can differ.
        const auto &a = lines.changedValues();
        const auto &b = then.changedValues();
        auto x = a.cbegin();
        auto y = b.cbegin();
        while (x != a.cend() || y != b.cend()) {
            qsizetype i;
            if (y == b.cend() || (x != a.cend() && x->first <= y->first)) {
                i = x->first;
                if (y != b.cend() && y->first == i)
                    ++y;
                ++x;
            } else {
                i = (y++)->first;
            }
            if (!valueEdit(i))
                return std::nullopt;
        }
    } else {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const FileLineValueHolder &now = lines.record(i);
            const FileLineValueHolder &was = then.record(i);
            if (now.key != was.key || now.originalIndex != was.originalIndex || now.baseIndex != was.baseIndex
                || now.comment != was.comment || now.extras != was.extras)
                return std::nullopt;
            if (!valueEdit(i))
                return std::nullopt;
        }
    }
    // The memo speaks of the file as the last write left it: each write below first makes sure
    // the file still holds those bytes.
    if (!document.bytes)
        return std::nullopt;
    const QByteArray &current = *document.bytes;

    // The state the whole write gives: the same read positions and comments, what the rows hold
    // (the memo's values, while a memo is kept).
    auto next = std::make_shared<StringsDocumentState>(state);
    next->shownByMemo = true;
    auto made = std::make_shared<LocalFileDocument>();
    made->path = file.path;
    made->type = FileType::strings;
    auto keepMemo = [&] {
        auto kept = std::make_shared<StringsWriteMemo>(memo);
        kept->values = lines;
        next->memo = std::move(kept);
    };
    // False when the file no longer holds what the last write left: the whole write then
    // plans over what it holds now.
    auto writeOut = [&](const QByteArray &bytes) -> Result<bool> {
        auto written = fs::replaceHeldBytes(bytes, current, file.path, allowedRoots(file));
        if (written)
            return *written;
        const QString reason = written.error().path + QStringLiteral(": ") + written.error().message;
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << reason;
        return std::unexpected(writeFailure(reason));
    };

    // Most often the edited values are spliced into the bytes, and the content stays as it is
    // with the values it now has beside it.
    if (auto fast = strings::applyValueEditsAsPatches(*state.content, state.patches, current, edits)) {
        if (fast->changed) {
            const Result<bool> written = writeOut(fast->bytes);
            if (!written)
                return std::unexpected(written.error());
            if (!*written)
                return std::nullopt;
        } else if (!fs::holdsBytes(file.path, current)) {
            return std::nullopt;
        }
        keepMemo();
        next->patches = std::move(fast->patches);
        made->bytes = std::move(fast->bytes);
        made->state = std::move(next);
        return LocalFileDocumentPtr(std::move(made));
    }

    // Otherwise the values patched so far are spliced with the edits, in one pass over the
    // content they were patched into, and the entries are made anew.
    if (!fs::holdsBytes(file.path, current))
        return std::nullopt;
    const std::shared_ptr<const strings::FileContent> content = state.content;
    QList<strings::ValueEdit> all = edits;
    if (!state.patches.isEmpty()) {
        QSet<qsizetype> edited;
        for (const auto &edit : std::as_const(edits))
            edited.insert(edit.entry);
        for (const strings::ValuePatch &patch : state.patches) {
            // Written as it stands: escaping a value written safely leaves it as it is.
            if (!edited.contains(patch.entry))
                all.append({patch.entry, strings::WriteLine{content->entries[patch.entry].key, patch.value, {}, {}}, {}});
        }
    }
    next->patches.clear();
    std::optional<strings::FileContent> after;
    auto applied = strings::applyValueEdits(*content, all, options.commentStyle, &after);
    if (!applied) {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << file.path + QStringLiteral(": ") + applied.error();
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + applied.error()));
    }
    if (*applied == current) {
        // Nothing new: the kept content stands for these bytes, made anew or with its patches.
        if (after) {
            next->content = std::make_shared<const strings::FileContent>(std::move(*after));
        } else {
            next->content = content;
            next->patches = state.patches;
        }
        keepMemo();
        made->bytes = current;
        made->state = std::move(next);
        return LocalFileDocumentPtr(std::move(made));
    }
    const Result<bool> written = writeOut(*applied);
    if (!written)
        return std::unexpected(written.error());
    if (!*written)
        return std::nullopt;
    next->content.reset();
    next->memo.reset();
    // As a whole save does: bytes not known from the edits alone are read as the next save reads them.
    if (!after && content->format == strings::FileContent::Format::text) {
        if (auto loaded = strings::load(*applied, content->encoding))
            after = std::move(*loaded);
    }
    if (after) {
        const bool same = onlyValuesChanged(*content, *after, all);
        next->content = std::make_shared<const strings::FileContent>(std::move(*after));
        if (same)
            keepMemo();
    }
    if (!next->memo) {
        QHash<QString, QString> shownNow = state.shownValues();
        next->fillMaps();
        next->shown = std::move(shownNow);
        for (const auto &edit : std::as_const(edits))
            next->shown.insert(edit.line.key, edit.line.value);
        next->shownByMemo = false;
    }
    made->bytes = std::move(*applied);
    made->state = std::move(next);
    return LocalFileDocumentPtr(std::move(made));
}

Result<LocalFileDocumentPtr> XcodeFileWriter::writeStringsFile(const File &file, const QList<FileLineValueHolder> &values,
                                                               const LocalFileWriteOptions &options,
                                                               const LocalFileDocumentPtr &document)
{
    return writeStringsFile(file, FileLines(values), options, document);
}

Result<LocalFileDocumentPtr> XcodeFileWriter::writeStringsFile(const File &file, const FileLines &given,
                                                               const LocalFileWriteOptions &options,
                                                               const LocalFileDocumentPtr &document)
{
    return planStringsFile(file, given, options, document, false);
}

std::optional<Result<LocalFileDocumentPtr>> XcodeFileWriter::writeValuesAsRead(const File &file,
                                                                               const FileLines &lines,
                                                                               const LocalFileDocument &document,
                                                                               const StringsDocumentState &read)
{
    // Values whose form as read waits for them are given it back by the whole write.
    if (read.removed && !read.removed->forms.isEmpty())
        return std::nullopt;
    const QByteArray &held = *document.bytes;
    strings::SpliceHints hints;
    hints.keysUnique = read.keysUnique;
    if (read.checkedLines && lines.sharesRecordsWith(*read.checkedLines))
        hints.changedRows = changedRows(*read.checkedLines, lines);
    strings::EntryMarks marks = read.marks;
    hints.marks = &marks;
    const RowsOfLines rows(lines);
    const std::optional<ByteEdits> edits = strings::spliceValueEdits(held, rows, read.filter, hints);
    if (!edits)
        return std::nullopt;
    // Anything found changed on disk is left to the whole write, which tells conflicts apart.
    std::optional<QByteArray> bytes;
    if (edits->isEmpty()) {
        if (!fs::holdsBytes(file.path, held))
            return std::nullopt;
        bytes = held;
    } else {
        auto written = fs::replaceHeldSpans(edits->spans(held), held, file.path, allowedRoots(file));
        if (!written) {
            const QString reason = written.error().path + QStringLiteral(": ") + written.error().message;
            qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << reason;
            return std::unexpected(writeFailure(reason));
        }
        if (!*written)
            return std::nullopt;
        bytes = bytesWritten(document, *edits);
    }
    // The rows are now what a read of these bytes shows: the next write starts as from a read,
    // and needs to look only at the values changed since.
    auto state = std::make_shared<StringsDocumentState>();
    state->filter = read.filter;
    state->removed = read.removed;
    state->keysUnique = true; // the splice found no key twice, or knew there was none
    state->checkedLines = lines;
    state->marks = edits->isEmpty() ? std::move(marks) : marks.shiftedBy(*edits);
    auto made = std::make_shared<LocalFileDocument>();
    made->path = file.path;
    made->type = FileType::strings;
    made->bytes = *bytes;
    made->state = std::move(state);
    return LocalFileDocumentPtr(std::move(made));
}

LocalFileDocumentPtr XcodeFileWriter::preparedAsRead(const FileLines &lines, const LocalFileDocument &document,
                                                     const StringsDocumentState &read, strings::FileContent &content)
{
    // What a plan of the lines as read over these bytes leaves, made without the plan where the
    // lines are the reader's own: one per entry it shows, each under the entry's key and read
    // position, with no comment typed since. The memo then is what makeMemo() would keep.
    if (content.format != strings::FileContent::Format::text || !content.writeRefusal.isEmpty())
        return nullptr;
    auto index = std::make_shared<strings::KeyIndex>(strings::KeyIndex::of(content.entries));
    if (index->hasDuplicates)
        return nullptr;
    const QList<qsizetype> visible = strings::visibleEntries(content.entries, *index, read.filter);
    if (visible.size() != lines.size())
        return nullptr;
    std::vector<char> shown(size_t(content.entries.size()), 0);
    for (qsizetype k : visible)
        shown[size_t(k)] = 1;
    QList<std::pair<qsizetype, QString>> asRead;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const FileLineValueHolder &line = lines.record(i);
        if (!line.originalIndex)
            return nullptr;
        const qsizetype k = *line.originalIndex;
        if (k < 0 || k >= content.entries.size() || !shown[size_t(k)])
            return nullptr;
        shown[size_t(k)] = 0; // taken: a second line of it is no reader's
        const strings::Entry &entry = content.entries[k];
        if (entry.key != line.key || entry.value.isEmpty() || !isPlainKey(line.key))
            return nullptr;
        if (entry.value != lines.value(i))
            asRead.append({i, entry.value});
        // The memo keeps no lines: each is made again from its record when edited.
        if (!readerLine(line, entry, k))
            return nullptr;
    }
    const std::optional<FileLines> readLines = lines.withValues(asRead);
    if (!readLines)
        return nullptr;
    auto kept = std::make_shared<const strings::FileContent>(std::move(content));
    auto memo = std::make_shared<StringsWriteMemo>();
    memo->options = m_writeOptions;
    memo->filter = readFilter();
    memo->values = *readLines;
    memo->index = std::move(index);
    auto state = std::make_shared<StringsDocumentState>();
    state->filter = read.filter;
    state->derived = true;
    state->readMaps = kept;
    state->content = std::move(kept);
    state->memo = std::move(memo);
    auto derived = std::make_shared<LocalFileDocument>(document);
    derived->state = std::move(state);
    return derived;
}

LocalFileDocumentPtr XcodeFileWriter::documentOfReadLines(const FileLines &lines, const File &file,
                                                          const LocalFileDocumentPtr &document) const
{
    if (file.type != FileType::strings || !document || document->isUnreadable() || !document->bytes)
        return nullptr;
    const auto *read = document->stateAs<StringsDocumentState>();
    // A key twice is left to the first save's look at every entry, which knows which of them
    // is in effect.
    if (!read || read->derived || read->checkedLines || !read->keysUnique)
        return nullptr;
    auto state = std::make_shared<StringsDocumentState>(*read);
    state->checkedLines = lines;
    auto vouched = std::make_shared<LocalFileDocument>(*document);
    vouched->state = std::move(state);
    return vouched;
}

LocalFileDocumentPtr XcodeFileWriter::prepareLines(const FileLines &lines, const File &file,
                                                   const LocalFileDocumentPtr &document)
{
    // Only a .strings file as read has anything to derive: the parse its first write would
    // make, and what a write of its lines as read would leave, so that this first save splices
    // the edited values as the later ones do.
    if (file.type != FileType::strings || !document || document->isUnreadable() || !document->bytes)
        return nullptr;
    const auto *read = document->stateAs<StringsDocumentState>();
    if (!read || read->derived || document->bytes->size() > kPreparedFileBytes)
        return nullptr;
    auto content = strings::load(*document->bytes);
    if (!content)
        return nullptr;
    if (LocalFileDocumentPtr prepared = preparedAsRead(lines, *document, *read, *content))
        return prepared;
    auto state = std::make_shared<StringsDocumentState>(StringsDocumentState::asRead(*content, read->filter));
    // The lines as the file holds them: each value edited since the read back to its entry's.
    QList<std::pair<qsizetype, QString>> asRead;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const FileLineValueHolder &line = lines.record(i);
        if (!line.originalIndex || *line.originalIndex < 0 || *line.originalIndex >= content->entries.size())
            continue;
        const strings::Entry &entry = content->entries[*line.originalIndex];
        if (entry.key == line.key && entry.value != lines.value(i))
            asRead.append({i, entry.value});
    }
    state->content = std::make_shared<const strings::FileContent>(std::move(*content));
    auto derived = std::make_shared<LocalFileDocument>(*document);
    derived->state = std::move(state);
    const std::optional<FileLines> readLines = lines.withValues(asRead);
    if (!readLines)
        return derived;
    // Kept only when that write would leave the bytes as they are; otherwise the parse alone.
    const Result<LocalFileDocumentPtr> planned = planStringsFile(file, *readLines, m_writeOptions, derived, true);
    return planned && *planned ? *planned : derived;
}

Result<LocalFileDocumentPtr> XcodeFileWriter::planStringsFile(const File &file, const FileLines &given,
                                                              const LocalFileWriteOptions &options,
                                                              const LocalFileDocumentPtr &document, bool dryRun)
{
    auto fail = [dryRun](const QString &reason) -> Result<LocalFileDocumentPtr> {
        if (dryRun)
            return LocalFileDocumentPtr();
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << reason;
        return std::unexpected(writeFailure(reason));
    };
    // A file that could not be read when its rows were built: they hold none of its entries.
    if (document && document->isUnreadable())
        return fail(file.path + QStringLiteral(": the file could not be read when it was opened; reload it"));
    const StringsDocumentState *state = document ? document->stateAs<StringsDocumentState>() : nullptr;
    // A read keeps only the bytes: what it showed is derived from them now, and their parse
    // also serves as the file's current content when nobody changed it since.
    std::optional<StringsDocumentState> derived;
    std::optional<strings::FileContent> asRead;
    if (state && !state->derived && document->bytes && !dryRun) {
        if (auto spliced = writeValuesAsRead(file, given, *document, *state))
            return std::move(*spliced);
    }
    if (state && !state->derived) {
        if (!document->bytes)
            return fail(file.path + QStringLiteral(": the document holds no bytes as read; reload it"));
        auto content = strings::load(*document->bytes);
        if (!content)
            return fail(file.path + QStringLiteral(": ") + content.error().message());
        derived = StringsDocumentState::asRead(*content, state->filter);
        derived->removed = state->removed;
        state = &*derived;
        asRead = std::move(*content);
    }
    // A change of values alone after one of our own writes: spliced without a plan of the
    // whole file.
    if (state && state->memo && !dryRun) {
        if (auto fast = writeValueEdits(file, given, options, *document, *state))
            return std::move(*fast);
    }
    // A plan of the whole file needs what the rows were shown.
    std::optional<StringsDocumentState> filled;
    if (state && state->readMaps) {
        filled = *state;
        filled->fillMaps();
        state = &*filled;
    }
    const QList<FileLineValueHolder> values = given.toList();
    const std::vector<qsizetype> positions = writePositions(values, options.writeOrder);
    const QList<FileLineValueHolder> sorted = inPositions(values, positions);
    QList<strings::WriteLine> lines;
    lines.reserve(sorted.size());
    for (const auto &value : std::as_const(sorted))
        lines.append({value.key, value.value, value.comment, value.originalIndex});
    // The lines as given, for the memo of this write.
    const QList<strings::WriteLine> asGiven = lines;

    // What each read position denotes once this write is done (taken before the lines are
    // relocated): the positions so far, changed only where a line names another key, so that
    // the usual save, whose lines name what they named last time, shares the map unchanged.
    QHash<int, QString> positionsAfter = state ? state->positions : QHash<int, QString>();
    // The comments as read follow their entries' renames: a renamed entry keeps its own.
    QHash<QString, QString> commentsAfter = state ? state->comments : QHash<QString, QString>();
    for (const auto &line : std::as_const(lines)) {
        if (!line.originalIndex)
            continue;
        const auto known = positionsAfter.constFind(*line.originalIndex);
        if (known != positionsAfter.cend() && *known != line.key && commentsAfter.contains(*known))
            commentsAfter.insert(line.key, commentsAfter.take(*known));
        if (known == positionsAfter.cend() || *known != line.key)
            positionsAfter.insert(*line.originalIndex, line.key);
    }
    // What the save found changed on disk by someone else since the document was made.
    std::shared_ptr<OutsideChanges> outside;
    QSet<QString> unshownOutside;
    // The entries removed by our writes once this one is done.
    std::shared_ptr<const strings::Removals> removedAfter = state ? state->removed : nullptr;
    // The encoding this write keeps the file in.
    std::optional<fs::TextEncoding> encodingAfter = state ? state->encoding : std::nullopt;
    QHash<QString, QString> handedOn;
    // What the rows were shown when this write planned.
    QHash<QString, QString> shownBefore;
    // The document after this write: the rows hold exactly the entries written (keys also in
    // the form the file holds them), and each read position denotes what it does now.
    auto next = [&](QByteArray bytes, std::shared_ptr<const strings::FileContent> content) -> LocalFileDocumentPtr {
        auto after = std::make_shared<StringsDocumentState>();
        after->content = std::move(content);
        after->filter = readFilter();
        after->derived = true;
        if (state) {
            after->filter = state->filter;
            after->comments = commentsAfter;
            for (auto it = handedOn.cbegin(); it != handedOn.cend(); ++it) {
                if (it->isEmpty())
                    after->comments.remove(it.key());
                else
                    after->comments.insert(it.key(), *it);
            }
        }
        after->positions = positionsAfter;
        after->removed = removedAfter;
        after->encoding = encodingAfter;
        after->shown.reserve(lines.size());
        for (const auto &line : std::as_const(lines)) {
            // An entry shown empty since it went outside stays so: its coming back is a change.
            const auto before = shownBefore.constFind(line.key);
            if (!line.value.isEmpty() || (before != shownBefore.cend() && before->isEmpty())) {
                after->shown.insert(line.key, line.value);
                if (!isPlainKey(line.key))
                    after->shown.insert(strings::escapeForQuotes(line.key), line.value);
            }
        }
        // Entries changed on disk show the file's values from now on; the memo would take
        // the lines as given for what the file holds, so there is none.
        if (outside) {
            // An entry gone is shown empty, as the rows take it: its coming back is a change too.
            for (auto it = outside->values.cbegin(); it != outside->values.cend(); ++it) {
                if (!unshownOutside.contains(it.key()))
                    after->shown.insert(it.key(), it->value_or(QString()));
            }
        } else if (after->content) {
            after->memo = makeMemo(*after, given, positions, sorted, asGiven, options, readFilter());
        }
        auto made = std::make_shared<LocalFileDocument>();
        made->path = file.path;
        made->type = FileType::strings;
        made->bytes = std::move(bytes);
        after->outside = outside;
        made->state = std::move(after);
        return made;
    };
    // The plan of the file's new bytes over `current` (what it holds; none when it is not
    // there): none when the file stays as it is. The lines are made anew at each plan.
    QByteArray bytes;
    std::shared_ptr<const strings::FileContent> nextContent;
    auto plan = [&](const std::optional<QByteArray> &current) -> Result<std::optional<QByteArray>> {
        lines = asGiven;
        nextContent.reset();
        if (!current) {
            removedAfter.reset();
            bytes = strings::fresh(lines, options.commentStyle, options.emptyLines);
            return std::optional<QByteArray>(bytes);
        }
        // The parse of the document's bytes serves while the file holds exactly those bytes
        // (compared, not trusted to a time stamp); a file changed by someone else is parsed.
        const bool unchangedOnDisk = document && document->bytes && *current == *document->bytes;
        std::shared_ptr<const strings::FileContent> content;
        if (unchangedOnDisk && asRead) {
            content = std::make_shared<const strings::FileContent>(std::move(*asRead));
            asRead.reset();
        } else if (unchangedOnDisk && state && state->content) {
            content = state->currentContent();
        }
        if (!content) {
            // A file whose entries cannot be read is never rewritten from rows. Bytes we wrote
            // stay in the encoding they were written in.
            auto loaded = strings::load(*current, unchangedOnDisk && state ? state->encoding : std::nullopt);
            if (!loaded)
                return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + loaded.error().message()));
            content = std::make_shared<const strings::FileContent>(std::move(*loaded));
        }
        encodingAfter.reset();
        if (content->format == strings::FileContent::Format::text)
            encodingAfter = content->encoding;
        // One index of the file's keys serves every step of the write.
        const strings::KeyIndex index = strings::KeyIndex::of(content->entries);
        if (state)
            relocate(index.lastEntry, state->positions, lines);
        markEditedComments(*content, index.lastEntry, state, sorted, lines);
        QHash<QString, QString> shownNow = state ? state->shownValues() : QHash<QString, QString>();
        outside.reset();
        if (state && !unchangedOnDisk)
            outside = changedOutside(*content, index, readFilter(), shownNow, lines, unshownOutside);
        std::optional<strings::FileContent> after;
        strings::Removals removals;
        if (state && state->removed)
            removals = *state->removed;
        auto applied = strings::apply(*content, index, lines, readFilter(), options.commentStyle,
                                      options.emptyLines, state ? &shownNow : nullptr, &after,
                                      state ? &removals : nullptr);
        if (!applied)
            return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + applied.error()));
        shownBefore = shownNow;
        removedAfter.reset();
        if (!removals.isEmpty())
            removedAfter = std::make_shared<const strings::Removals>(std::move(removals));
        // Bytes not known from the changes alone (a UTF-8 text holding U+0000, a UTF-16 one
        // without a byte order mark) are read as the next write reads them: a comment this
        // write handed on to another entry must be known as that entry's own, or the next
        // write takes it for one the row never had and drops it.
        if (!after && *applied != *current && content->format == strings::FileContent::Format::text) {
            if (auto loaded = strings::load(*applied, content->encoding))
                after = std::move(*loaded);
        }
        handedOn.clear();
        if (after && state)
            handedOn = commentsHandedOn(*content, index, *after, lines);
        if (*applied == *current) {
            bytes = *current;
            nextContent = std::move(content);
            return std::optional<QByteArray>();
        }
        bytes = std::move(*applied);
        if (after)
            nextContent = std::make_shared<const strings::FileContent>(std::move(*after));
        return std::optional<QByteArray>(bytes);
    };
    if (dryRun) {
        // A dry run plans over the document's bytes: the write it spares checks that the file
        // still holds them.
        if (!(document && document->bytes))
            return LocalFileDocumentPtr();
        auto planned = plan(*document->bytes);
        if (!planned || *planned)
            return LocalFileDocumentPtr();
        return next(std::move(bytes), std::move(nextContent));
    }
    auto saved = filesave::save(file.path, allowedRoots(file), document && document->bytes, plan,
                                [](const QString &reason) { return writeFailure(reason); });
    if (!saved) {
        qWarning().noquote() << QStringLiteral("写入Strings数据失败:") << saved.error()->debugDescription();
        return std::unexpected(saved.error());
    }
    return next(std::move(bytes), std::move(nextContent));
}

std::expected<void, Error> XcodeFileWriter::writeInterfaceFile(const File &file,
                                                               const QList<FileLineValueHolder> &values,
                                                               const QByteArray &asRead)
{
    if (file.type != FileType::storyboard && file.type != FileType::xib)
        return {};
    auto fail = [&](const QString &reason) -> std::expected<void, Error> {
        qWarning().noquote() << QStringLiteral("写入界面文件失败:") << file.path << reason;
        return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + reason));
    };
    // Applied over what the file holds when it is replaced; a file that does not parse is
    // never written, and one deleted meanwhile is not made again.
    QStringList missing;
    auto saved = filesave::save(
        file.path, allowedRoots(file), true,
        [&](const filesave::Current &current) -> Result<std::optional<QByteArray>> {
            auto applied = interfacefile::apply(current.value_or(QByteArray()), values, asRead);
            if (!applied)
                return std::unexpected(writeFailure(file.path + QStringLiteral(": ") + applied.error()));
            missing = applied->missing;
            if (current && applied->bytes == *current)
                return std::optional<QByteArray>();
            return std::optional<QByteArray>(std::move(applied->bytes));
        },
        [](const QString &reason) { return writeFailure(reason); });
    if (!saved) {
        qWarning().noquote() << QStringLiteral("写入界面文件失败:") << saved.error()->debugDescription();
        return std::unexpected(saved.error());
    }
    if (!missing.isEmpty())
        return fail(QStringLiteral("no object of the file has the keys ") + missing.join(QStringLiteral(", ")));
    return {};
}

namespace {

// NAME when `value` is exactly "$(NAME)" with NAME a plain setting name; none otherwise (text
// around the reference, several references, a modifier such as ":rfc1034identifier").
std::optional<QString> plainSettingReference(const QString &value)
{
    if (!value.startsWith(QStringLiteral("$(")) || !value.endsWith(u')'))
        return std::nullopt;
    const QString name = value.mid(2, value.size() - 3);
    auto plain = [](QChar c, bool first) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (!first && c >= u'0' && c <= u'9');
    };
    if (name.isEmpty())
        return std::nullopt;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!plain(name[i], i == 0))
            return std::nullopt;
    }
    return name;
}

using infoplist::SettingEdits;

// Sets each setting in every build configuration of the targets named by `file`'s
// "targetsUuids", noting the edit in `record` under `editor` (and, at a setting's first edit,
// what each configuration held). Each setting of `restore`, whose edit by this file is taken
// back, gets the value of the latest edit still in effect, or what the configurations held
// before the first when none is. The project file is written only when a value changed.
std::expected<void, Error> setBuildSettings(const File &file, const QList<std::pair<QString, QString>> &settings,
                                            const QSet<QString> &restore, const std::shared_ptr<const int> &editor,
                                            SettingEdits &record)
{
    const QStringList targets = file.extras.value(ExtrasKey::targetsUuids).toStringList();
    auto opened = XcodeProject::open(file.projectPath);
    if (!opened)
        return std::unexpected(projectFailure(opened.error()));
    XcodeProject &project = *opened;
    // An edit of a file read again since (its documents are gone) holds nothing any more.
    for (auto it = record.settings.begin(); it != record.settings.end();) {
        it->edits.removeIf([](const SettingEdits::Edit &edit) { return edit.file.expired(); });
        if (it->edits.isEmpty() && !restore.contains(it.key()))
            it = record.settings.erase(it);
        else
            ++it;
    }
    auto byEditor = [&editor](const SettingEdits::Edit &edit) { return edit.file.lock() == editor; };
    // What each setting taken back goes to: the latest edit left, else (none) what it held.
    QHash<QString, std::optional<QString>> back;
    for (const QString &name : restore) {
        const auto found = record.settings.find(name);
        if (found == record.settings.end())
            continue;
        found->edits.removeIf(byEditor);
        back.insert(name, found->edits.isEmpty() ? std::nullopt : std::optional(found->edits.last().value));
    }
    for (const auto &[name, value] : settings) {
        auto &edits = record.settings[name].edits;
        const auto mine = std::ranges::find_if(edits, byEditor);
        if (mine != edits.end() && mine->value == value)
            continue;
        if (mine != edits.end())
            edits.erase(mine);
        edits.append({editor, value});
    }
    bool found = false;
    for (const auto &target : project.nativeTargets()) {
        const bool ours = targets.contains(target.id());
        const auto list = target.buildConfigurationList();
        if (!list)
            continue;
        for (auto configuration : list.buildConfigurations()) {
            if (ours) {
                found = true;
                for (const auto &[name, value] : settings) {
                    const auto current = configuration.buildSetting(name);
                    auto &before = record.settings[name].before;
                    if (!before.contains(configuration.id()))
                        before.insert(configuration.id(), current);
                    if (!current || !current->isString() || current->toString() != value)
                        configuration.setBuildSetting(name, PlistValue(value));
                }
            }
            for (auto it = back.cbegin(); it != back.cend(); ++it) {
                const auto &before = record.settings[it.key()].before;
                const auto was = before.constFind(configuration.id());
                if (was == before.cend())
                    continue;
                const std::optional<PlistValue> to = *it ? std::optional(PlistValue(**it)) : *was;
                const auto current = configuration.buildSetting(it.key());
                if (!to)
                    configuration.removeBuildSetting(it.key());
                else if (!current || *current != *to)
                    configuration.setBuildSetting(it.key(), *to);
            }
        }
    }
    for (auto it = back.cbegin(); it != back.cend(); ++it) {
        if (!*it)
            record.settings.remove(it.key());
    }
    // An edit that lands nowhere is not a success.
    if (!found)
        return std::unexpected(writeFailure(QStringLiteral("no target of the project ships the file any more")));
    if (!project.hasChanges())
        return {};
    if (auto written = project.write(file.projectPath, file.allowedRoots()); !written)
        return std::unexpected(projectFailure(written.error()));
    return {};
}

// Runs `body` on the record of setting edits: the project lane's, which every file of the
// project shares, or `own` without a lane. A body that fails leaves the record as it was.
std::expected<void, Error> withSettingEdits(const ProjectFileDocumentPtr &projectFile,
                                            std::shared_ptr<const SettingEdits> &own,
                                            const std::function<std::expected<void, Error>(SettingEdits &)> &body)
{
    auto change = [&body](const std::shared_ptr<const SettingEdits> &kept,
                          std::expected<void, Error> &result) -> std::shared_ptr<const SettingEdits> {
        SettingEdits record = kept ? *kept : SettingEdits();
        result = body(record);
        if (!result)
            return kept;
        return record.settings.isEmpty() ? nullptr : std::make_shared<const SettingEdits>(std::move(record));
    };
    std::expected<void, Error> result;
    if (!projectFile) {
        own = change(own, result);
        return result;
    }
    projectFile->run([&](std::shared_ptr<const FormatState> state) -> std::shared_ptr<const FormatState> {
        return change(std::dynamic_pointer_cast<const SettingEdits>(state), result);
    });
    return result;
}

} // namespace

Result<LocalFileDocumentPtr> XcodeFileWriter::writeInfoPlist(const File &file, const QList<FileLineValueHolder> &values,
                                                             const LocalFileDocumentPtr &document,
                                                             const ProjectFileDocumentPtr &projectFile)
{
    if (file.type != FileType::plist)
        return document;
    auto failure = [&](const QString &reason) {
        qWarning().noquote() << QStringLiteral("写入Info.plist失败:") << file.path << reason;
        return writeFailure(file.path + QStringLiteral(": ") + reason);
    };
    // What the rows were shown: the entries of the bytes they were read from or last written.
    // Without them, the file as it is now stands in.
    std::optional<QHash<QString, QString>> shown;
    if (document && document->bytes) {
        if (auto read = infoplist::read(*document->bytes)) {
            shown.emplace();
            for (const auto &line : std::as_const(read->lines))
                shown->insert(line.key, line.value);
        }
    }
    // What the rows were first read from; a document without it was read before the first write.
    std::shared_ptr<const QByteArray> asRead;
    if (const auto *state = document ? document->stateAs<infoplist::State>() : nullptr)
        asRead = state->asRead;
    else if (document && document->bytes)
        asRead = std::make_shared<const QByteArray>(*document->bytes);
    const QByteArray asReadBytes = asRead ? *asRead : QByteArray();
    // The entries read: a row emptied whose key was not among them is no entry (an undo of a
    // value typed into an empty cell leaves the file without it, as it was).
    std::optional<QHash<QString, QString>> readValues;
    if (asRead) {
        if (auto read = infoplist::read(*asRead)) {
            readValues.emplace();
            for (const auto &line : std::as_const(read->lines))
                readValues->insert(line.key, line.value);
        }
    }
    // The settings this file's edits went into, and the record of them without a lane.
    std::shared_ptr<const int> editor;
    QSet<QString> editedSettings;
    std::shared_ptr<const SettingEdits> ownEdits;
    if (const auto *state = document ? document->stateAs<infoplist::State>() : nullptr) {
        editor = state->settingsEditor;
        editedSettings = state->editedSettings;
        ownEdits = state->ownSettingEdits;
    }
    QSet<QString> restored, set;
    const bool inTargets = !file.extras.value(ExtrasKey::targetsUuids).toStringList().isEmpty();
    std::shared_ptr<OutsideChanges> outside;
    QByteArray written;
    auto plan = [&](const filesave::Current &current) -> Result<std::optional<QByteArray>> {
        outside.reset();
        // No file (one the user chose to write again): an empty list takes the rows.
        const QByteArray base = current ? *current : emptyPropertyList();
        auto content = infoplist::read(base);
        if (!content)
            return std::unexpected(failure(content.error()));
        QHash<QString, QString> now;
        for (const auto &line : std::as_const(content->lines))
            now.insert(line.key, line.value);
        const QHash<QString, QString> &was = shown ? *shown : now;
        QSet<QString> kept;
        QList<FileLineValueHolder> changed;
        QList<std::pair<QString, QString>> settings;
        QSet<QString> restore;
        for (const auto &line : values) {
            if (line.value.isEmpty() && readValues && !readValues->contains(line.key))
                continue;
            kept.insert(line.key);
            const auto seen = was.constFind(line.key);
            const auto there = now.constFind(line.key);
            const std::optional<QString> seenValue = seen == was.cend() ? std::nullopt : std::optional(*seen);
            const std::optional<QString> thereValue = there == now.cend() ? std::nullopt : std::optional(*there);
            // Changed in the file and here: the file's value stays until the user chooses.
            if (noteOutsideChange(outside, line.key, seenValue, thereValue, line.value))
                continue;
            // Back to the reference it was read with: the setting its edit was written into gets
            // back what the configurations held.
            if (thereValue == line.value && readValues && readValues->value(line.key) == line.value) {
                const auto name = plainSettingReference(line.value);
                if (name && editedSettings.contains(*name)) {
                    restore.insert(*name);
                    continue;
                }
            }
            // Not edited here: the file keeps what it holds, changed by others or not. An entry
            // gone outside is shown empty: its empty row writes nothing, and the entry is someone
            // else's once the file holds it again. (A row read empty and taken back is written.)
            const bool readEmpty = readValues && readValues->contains(line.key) && readValues->value(line.key).isEmpty();
            if (seenValue == line.value || thereValue == line.value
                || (!seenValue && line.value.isEmpty() && (thereValue || !readEmpty)))
                continue;
            // A value that is exactly a setting's reference stands for that setting: the edit is
            // the setting's new value, and the list keeps the reference. Anything else is the
            // list's text. A file in no target has no setting to set: the list takes the text.
            if (thereValue && inTargets && !line.value.contains(QStringLiteral("$("))) {
                if (const auto name = plainSettingReference(*thereValue)) {
                    settings.append({*name, line.value});
                    continue;
                }
            }
            changed.append(line);
        }
        // Another row of this file still holding an edit of the setting keeps it.
        for (const auto &setting : std::as_const(settings))
            restore.remove(setting.first);
        // Only an entry the rows were shown can have been removed by the user.
        QStringList removed;
        for (const auto &line : std::as_const(content->lines)) {
            if (!kept.contains(line.key) && was.contains(line.key))
                removed.append(line.key);
        }
        if (current && changed.isEmpty() && removed.isEmpty() && settings.isEmpty() && restore.isEmpty()) {
            written = *current;
            return std::optional<QByteArray>();
        }
        // A file refused for writing is refused before the project is touched for it.
        if (!content->writeRefusal.isEmpty())
            return std::unexpected(failure(content->writeRefusal));
        QByteArray applied = base;
        if (!changed.isEmpty() || !removed.isEmpty()) {
            auto made = binaryplist::isBinary(base) ? infoplist::applyBinary(base, changed, removed, asReadBytes)
                                                    : infoplist::applyXml(base, changed, removed, asReadBytes);
            if (!made)
                return std::unexpected(failure(made.error()));
            applied = std::move(*made);
        }
        // The project first: when it cannot be opened or written, the list stays as it was too.
        // A plan made again finds the settings already set and writes nothing more.
        if (!settings.isEmpty() || !restore.isEmpty()) {
            if (!editor)
                editor = std::make_shared<const int>(0);
            auto changed = withSettingEdits(projectFile, ownEdits, [&](SettingEdits &record) {
                return setBuildSettings(file, settings, restore, editor, record);
            });
            if (!changed)
                return std::unexpected(failure(changed.error()->message()));
        }
        restored = restore;
        set.clear();
        for (const auto &setting : std::as_const(settings))
            set.insert(setting.first);
        written = std::move(applied);
        if (current && written == *current)
            return std::optional<QByteArray>();
        return std::optional<QByteArray>(written);
    };
    auto saved = filesave::save(file.path, allowedRoots(file), document && document->bytes, plan,
                                [](const QString &reason) { return writeFailure(reason); });
    if (!saved)
        return std::unexpected(saved.error());
    auto next = std::make_shared<LocalFileDocument>();
    next->path = file.path;
    next->type = file.type;
    next->bytes = std::move(written);
    auto state = std::make_shared<infoplist::State>();
    state->outside = std::move(outside);
    state->asRead = std::move(asRead);
    state->settingsEditor = std::move(editor);
    state->editedSettings = (editedSettings - restored) | set;
    state->ownSettingEdits = std::move(ownEdits);
    next->state = std::move(state);
    return LocalFileDocumentPtr(std::move(next));
}

} // namespace varnolt
