#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfiledocument.h"
#include "core/localizable.h"
#include "core/projectfiledocument.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <optional>

namespace varnolt {

class LocalizeProject;
enum class LocalizeProjectType;

/// What a reader gives for one File: its lines and the document of its file on disk.
struct LocalFileRead {
    QList<FileLineValueHolder> lines;
    /// Never null: an unreadable file gives a document saying why (`error`).
    LocalFileDocumentPtr document;
};

/// Takes the lines of one file as its reader makes them: a caller that keeps each line in its own
/// form saves a list of them made and freed per file.
class LineSink {
public:
    virtual ~LineSink() = default;

    /// Called once per read, before any line: how many lines follow (what could be read).
    virtual void begin(qsizetype count) = 0;
    /// One line, in file order; its texts may be taken.
    virtual void take(FileLineValueHolder &&line) = 0;
};

/// A language folder left out of the groups because another folder is read as its language: a
/// group never holds two files of one language.
struct RepeatedLanguageFolder {
    /// The folder's name as the warning shows it ("pt_BR", "values-b+pt+BR", "pt_BR.lproj").
    QString name;
    Language language;
    /// The name of the folder read as that language instead, shown the same way ("pt-BR").
    QString readName;
    /// The folder names a region or script form the table lacks, which falls back to the
    /// language ("values-ar-rLY", "nl_BE.lproj"); false for a spelling or alias of the language
    /// itself ("pt_BR", "values-in").
    bool fallsBack = false;

    friend bool operator==(const RepeatedLanguageFolder &, const RepeatedLanguageFolder &) = default;
};

/// What a scan of a project found.
struct ProjectScan {
    QList<FileGroupPtr> groups;
    /// Folders that stand where language folders do but name no language of the table (or a
    /// language another folder already has), sorted, each once: the user is told of them.
    QStringList unrecognisedFolders;
    /// Resource folders that gave no group.
    QStringList emptyFolders;
    /// Language folders left out as they repeat a language another folder is read as, sorted
    /// by name: never written, and the user is told of them.
    QList<RepeatedLanguageFolder> repeatedFolders;
    /// The language the project is developed in, when the project says: an Xcode project's
    /// development region, an Android project's default "values" language, a JSON project's
    /// "en" folder.
    std::optional<Language> developmentLanguage;
    /// Other lines the user is told of what the scan left out or found amiss (an Xcode project
    /// file's group that holds itself, and what that left out).
    QStringList warnings;
};

/// Reads one kind of project: finds its file groups and reads the lines of one file.
/// Keeps no state between calls: what a later write needs of a read travels in its document.
class LocalFileReader {
public:
    virtual ~LocalFileReader() = default;

    /// The project's groups, each unloaded with one File per language found and no rows.
    /// A project of another kind gives the empty list; a project that cannot be scanned fails.
    virtual Result<QList<FileGroupPtr>> fileGroups(const LocalizeProject &project) = 0;
    /// `fileGroups` with what the scan left out. By default nothing is left out.
    virtual Result<ProjectScan> scan(const LocalizeProject &project)
    {
        Result<QList<FileGroupPtr>> groups = fileGroups(project);
        if (!groups)
            return std::unexpected(groups.error());
        ProjectScan scanned;
        scanned.groups = std::move(*groups);
        return scanned;
    }
    /// Reads one file: its lines (what could be read) and its document. `samePath` is the
    /// document another File of the same path gave in this load (the languages of one String
    /// Catalog), or null: a format whose files hold several languages takes its parsed state
    /// from it instead of parsing again, and returns it extended with what this read showed.
    virtual LocalFileRead read(const File &file, const LocalFileDocumentPtr &samePath) = 0;

    /// `read` handing the lines to `sink` instead of returning them: the same lines in the same
    /// order; returns the document. By default the lines of `read` are handed over.
    virtual LocalFileDocumentPtr readInto(const File &file, const LocalFileDocumentPtr &samePath, LineSink &sink)
    {
        LocalFileRead made = read(file, samePath);
        sink.begin(made.lines.size());
        for (FileLineValueHolder &line : made.lines)
            sink.take(std::move(line));
        return std::move(made.document);
    }

    /// The lines alone, for callers that will not write the file.
    QList<FileLineValueHolder> readValues(const File &file) { return read(file, nullptr).lines; }
};

/// Writes one kind of project: the lines of one file, and a language's files.
/// Keeps no state between calls: each write gets the file's document and returns the next.
class LocalFileWriter {
public:
    virtual ~LocalFileWriter() = default;

    /// Writes `values` (the file's lines, in row order) into `file`. `document` is what the
    /// rows were read with (or the last write returned); null when the file was never read.
    /// `rows` are the group's rows (copies the writer may keep) when `needsRows` says so, for
    /// formats that write whole rows (String Catalogs); empty otherwise. `extras` are the source language file's extras. Returns the
    /// file's new document; a failure comes back so the file can stay marked unsaved, and the
    /// document given still holds.
    virtual Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                               const Extras &extras, const LocalFileDocumentPtr &document,
                                               const QList<FileValueSetPtr> &rows) = 0;
    /// `write` for a file of a project that has its own file (an Xcode project): a row that
    /// stands for a setting of that file (an Info.plist value that is a build setting's
    /// reference) changes it through `projectFile`'s lane. Other kinds ignore it.
    virtual Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                               const Extras &extras, const LocalFileDocumentPtr &document,
                                               const QList<FileValueSetPtr> &rows,
                                               const ProjectFileDocumentPtr &projectFile)
    {
        Q_UNUSED(projectFile);
        return write(values, file, extras, document, rows);
    }
    /// `write` of lines taken as FileLines: a writer that keeps what it wrote can tell the
    /// values changed since without comparing every line. By default the lines are copied out.
    virtual Result<LocalFileDocumentPtr> writeLines(const FileLines &lines, const File &file, const Extras &extras,
                                                    const LocalFileDocumentPtr &document,
                                                    const QList<FileValueSetPtr> &rows,
                                                    const ProjectFileDocumentPtr &projectFile)
    {
        return write(lines.toList(), file, extras, document, rows, projectFile);
    }
    /// Whether prepareLines() can spare a coming write of `file` some work. By default it cannot.
    virtual bool preparesLines(const File &file) const
    {
        Q_UNUSED(file);
        return false;
    }
    /// Work a coming write of `file` can be spared, done while its edits wait for their save:
    /// `lines` are the file's lines after its first edit since `document` was read. Writes
    /// nothing and reads nothing but `document`; returns the document the write should start
    /// from (the same file's bytes with what the writer derived from them), or null when there
    /// is nothing to spare.
    virtual LocalFileDocumentPtr prepareLines(const FileLines &lines, const File &file,
                                              const LocalFileDocumentPtr &document)
    {
        Q_UNUSED(lines);
        Q_UNUSED(file);
        Q_UNUSED(document);
        return nullptr;
    }
    /// The document the first write of `file` starts from when `lines` are the lines of the
    /// rows a read of `document` made, taken before any edit, and that write gets them with
    /// its edited values set (FileLines::withValues): a writer that can tell the values
    /// changed since lines it wrote takes these as written, so that write looks at those
    /// values alone instead of comparing every line with the file. Reads and writes nothing;
    /// null when the writer keeps no such lines.
    virtual LocalFileDocumentPtr documentOfReadLines(const FileLines &lines, const File &file,
                                                     const LocalFileDocumentPtr &document) const
    {
        Q_UNUSED(lines);
        Q_UNUSED(file);
        Q_UNUSED(document);
        return nullptr;
    }
    /// Whether a write of `file` reads the group's rows (they are copied for it); otherwise the
    /// writer gets none and works from `values`.
    virtual bool needsRows(const File &file) const
    {
        Q_UNUSED(file);
        return false;
    }
    /// Whether a write of `file` orders its lines by `baseIndex`; otherwise the lines come
    /// without it.
    virtual bool needsBaseIndex(const File &file) const
    {
        Q_UNUSED(file);
        return true;
    }
    /// Adds `language`'s File entries to the groups; returns the entries made. A change of the
    /// project's own file goes through `projectFile` (null for kinds that have none).
    virtual Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                               const QString &projectPath,
                                               const ProjectFileDocumentPtr &projectFile) = 0;
    /// Removes `language`'s File entries from the groups; returns the entries removed.
    virtual Result<QList<FilePtr>> removeLanguage(Language language,
                                                  const QList<FileGroupPtr> &groups,
                                                  const QString &projectPath,
                                                  const ProjectFileDocumentPtr &projectFile) = 0;
    /// The document of `file`'s path once `removeLanguage` took `file` out of a file that holds
    /// other languages too (a String Catalog): what `document` says was read and shown, less
    /// `file`'s language, for the next write to measure against. Null where the file went with
    /// its language. Reads and writes nothing.
    virtual LocalFileDocumentPtr documentWithoutLanguage(const LocalFileDocumentPtr &document,
                                                         const File &file) const
    {
        Q_UNUSED(document);
        Q_UNUSED(file);
        return nullptr;
    }
};

/// Implemented by the Xcode reader: build-setting values of a project's targets.
class BundleValueReader {
public:
    virtual ~BundleValueReader() = default;

    /// The non-empty values of "INFOPLIST_KEY_CFBundleDisplayName" (`displayName` true) or
    /// "PRODUCT_BUNDLE_IDENTIFIER" over the targets of the Xcode project at `projectPath`;
    /// empty when the project cannot be opened.
    virtual QSet<QString> bundleValues(bool displayName, const QString &projectPath) = 0;
};

/// Makes the reader and writer of a project kind. The program makes one and passes it to the
/// editor; nothing looks it up.
class FileIOFactory {
public:
    virtual ~FileIOFactory() = default;

    virtual std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) = 0;
    virtual std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) = 0;
};

} // namespace varnolt
