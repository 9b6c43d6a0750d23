#pragma once

#include "core/filetype.h"
#include "core/localfileio.h"
#include "formats/catalog/stringcatalogwriter.h"
#include "formats/xcode/xcodefilereader.h"


namespace varnolt {

struct StringsDocumentState;

/// Writes `ios` projects' files back in place, each from its lines and the document its rows
/// were read with. Keeps no state between writes.
class XcodeFileWriter final : public LocalFileWriter {
public:
    explicit XcodeFileWriter(LocalFileWriteOptions writeOptions = LocalFileWriteOptions::projectDefault(),
                             XcodeFileReaderOptions readerOptions = {});

    const LocalFileWriteOptions &writeOptions() const { return m_writeOptions; }
    /// The options the files were read with: which entries the rows could have been shown.
    const XcodeFileReaderOptions &readerOptions() const { return m_readerOptions; }

    /// Writes the lines of one file by its type; a String Catalog is handed to its own writer.
    /// A failure leaves the file as it was.
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) override;
    /// As above; an edited Info.plist row that stands for a build setting sets it in the
    /// project file through `projectFile`'s lane (directly when null).
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows,
                                       const ProjectFileDocumentPtr &projectFile) override;
    /// As write(); a .strings file takes the lines as they come, so that values changed since
    /// the last write are told without comparing every line.
    Result<LocalFileDocumentPtr> writeLines(const FileLines &lines, const File &file, const Extras &extras,
                                            const LocalFileDocumentPtr &document, const QList<FileValueSetPtr> &rows,
                                            const ProjectFileDocumentPtr &projectFile) override;
    bool preparesLines(const File &file) const override { return file.type == FileType::strings; }
    /// A .strings file as read: its parse, and when a write of `lines` with their edited
    /// values as read would leave the file as it is, what that write learns of it.
    LocalFileDocumentPtr prepareLines(const FileLines &lines, const File &file,
                                      const LocalFileDocumentPtr &document) override;
    /// A .strings file as read, with no key in it twice: `lines` become the lines its first
    /// save compares the rows with, as a save of values alone leaves them.
    LocalFileDocumentPtr documentOfReadLines(const FileLines &lines, const File &file,
                                             const LocalFileDocumentPtr &document) const override;
    /// String Catalogs are written from the rows.
    bool needsRows(const File &file) const override { return file.type == FileType::xcstrings; }
    /// Only the "same as base" order reads the lines' base positions.
    bool needsBaseIndex(const File &) const override
    {
        return m_writeOptions.writeOrder == LocalFileWriteOrder::sameAsBase;
    }
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath,
                                       const ProjectFileDocumentPtr &projectFile) override;
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath,
                                          const ProjectFileDocumentPtr &projectFile) override;
    /// A String Catalog's document without the language.
    LocalFileDocumentPtr documentWithoutLanguage(const LocalFileDocumentPtr &document, const File &file) const override;

    /// Edits a .strings file in place: only the entries whose lines changed, were removed or are
    /// new change; an unchanged file is not touched. A file that cannot be read or parsed, or
    /// could not be when its lines were read (`document` says so), is never rewritten from
    /// lines; a missing one is created. Entries added or changed by others since the lines were
    /// read are kept. Returns the file's next document.
    Result<LocalFileDocumentPtr> writeStringsFile(const File &file, const QList<FileLineValueHolder> &values,
                                                  const LocalFileWriteOptions &options,
                                                  const LocalFileDocumentPtr &document);
    Result<LocalFileDocumentPtr> writeStringsFile(const File &file, const FileLines &lines,
                                                  const LocalFileWriteOptions &options,
                                                  const LocalFileDocumentPtr &document);
    /// Edits a storyboard or xib in place: each row whose value differs from the file changes
    /// the one attribute or `<string key>` text its key names. Rows naming no property are
    /// reported; a file that does not parse is not written. A value back to what `asRead` (the
    /// bytes the rows were read from) held gets its bytes as read.
    std::expected<void, Error> writeInterfaceFile(const File &file, const QList<FileLineValueHolder> &values,
                                                  const QByteArray &asRead = {});
    /// Edits a localized property list in place: only edited, new and removed rows change it;
    /// an XML file stays XML and keeps every other byte, a binary one stays binary. An edited
    /// row read as exactly "$(NAME)" whose new text holds no reference sets the build setting
    /// NAME in every configuration of the file's targets instead (the list keeps "$(NAME)");
    /// the project file is written, through `projectFile`, only when a setting changed.
    /// Rows are compared with what `document` says they were shown: an entry changed in the
    /// file since keeps the file's value (a conflict when the row was edited too, see
    /// OutsideChanges), one added there stays. Returns the next document.
    Result<LocalFileDocumentPtr> writeInfoPlist(const File &file, const QList<FileLineValueHolder> &values,
                                                const LocalFileDocumentPtr &document,
                                                const ProjectFileDocumentPtr &projectFile = nullptr);
    /// Lines in write order (a stable sort; a missing index counts as 999999).
    static QList<FileLineValueHolder> sortLines(QList<FileLineValueHolder> lines, LocalFileWriteOrder order);

    /// `text` as UTF-8 at `path` (a symbolic link's target), atomically, only inside `allowedRoots`
    /// when given.
    static std::expected<void, Error> writeText(const QString &text, const QString &path,
                                                const QStringList &allowedRoots);
    /// The folders a write of `file` may land in (File::allowedRoots).
    static QStringList allowedRoots(const File &file) { return file.allowedRoots(); }

private:
    // True while a variant-group child, a synchronized language folder or a catalog of the
    // project still has `code`.
    static bool languageStillUsed(const xcodeproj::XcodeProject &project, const QString &code,
                                  const QList<FileGroupPtr> &groups);
    strings::ReadFilter readFilter() const;
    // writeStringsFile; a dry run writes nothing and plans over the document's bytes: it returns
    // the document the write would return when that write leaves the bytes as they are, null
    // otherwise or on a failure.
    Result<LocalFileDocumentPtr> planStringsFile(const File &file, const FileLines &lines,
                                                 const LocalFileWriteOptions &options,
                                                 const LocalFileDocumentPtr &document, bool dryRun);
    // writeStringsFile for lines that differ from those of the write that left `state` in
    // their values alone, while the file still holds what that write left; none when they do
    // not, and the whole write runs.
    std::optional<Result<LocalFileDocumentPtr>> writeValueEdits(const File &file,
                                                                const FileLines &lines,
                                                                const LocalFileWriteOptions &options,
                                                                const LocalFileDocument &document,
                                                                const StringsDocumentState &state);
    // writeStringsFile while `document` holds the bytes as read (or as such a write left them)
    // and `lines` differ from the reader's lines of them in values alone: the values spliced
    // into the bytes without parsing the whole file; none otherwise, and the whole write runs.
    std::optional<Result<LocalFileDocumentPtr>> writeValuesAsRead(const File &file, const FileLines &lines,
                                                                  const LocalFileDocument &document,
                                                                  const StringsDocumentState &read);
    // prepareLines() where `lines` are the reader's lines of `content` (parsed from the bytes
    // of `document`, read under `read`) but for edited values: the document a write of them as
    // read would leave, made without planning it (`content` is taken); null otherwise.
    LocalFileDocumentPtr preparedAsRead(const FileLines &lines, const LocalFileDocument &document,
                                        const StringsDocumentState &read, strings::FileContent &content);

    LocalFileWriteOptions m_writeOptions;
    XcodeFileReaderOptions m_readerOptions;
    StringCatalogWriter m_catalogWriter;
};

} // namespace varnolt
