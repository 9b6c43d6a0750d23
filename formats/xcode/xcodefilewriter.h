#pragma once

#include "core/filetype.h"
#include "core/localfileio.h"
#include "formats/xcode/xcodefilereader.h"

#include <memory>
#include <mutex>

namespace varnolt {

/// Writes `ios` projects' files back in place. Reads files through its own reader operations,
/// so it sees each file as the editor's rows were read from it.
class XcodeFileWriter : public XcodeFileReader, public LocalFileWriter {
public:
    explicit XcodeFileWriter(LocalFileWriteOptions writeOptions = LocalFileWriteOptions::projectDefault(),
                             std::shared_ptr<XcodeFileReader> reader = std::make_shared<XcodeFileReader>(),
                             XcodeFileReaderOptions readerOptions = {});

    const LocalFileWriteOptions &writeOptions() const { return m_writeOptions; }
    /// A second reader kept for callers; no write uses it.
    const std::shared_ptr<XcodeFileReader> &reader() const { return m_reader; }

    /// Writes the lines of one file by its type. A failure leaves the file as it was.
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) override;
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath,
                                       const ProjectFileDocumentPtr &projectFile) override;
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath,
                                          const ProjectFileDocumentPtr &projectFile) override;

    /// Edits a .strings file in place: only the entries whose lines changed, were removed or are
    /// new change; an unchanged file is not touched. A file that cannot be read or parsed, or
    /// could not be when its lines were read, is never rewritten from lines; a missing one is
    /// created. Entries added or changed by others since the lines were read are kept.
    std::expected<void, Error> writeStringsFile(const File &file, const QList<FileLineValueHolder> &values,
                                                const LocalFileWriteOptions &options);
    /// Edits a storyboard or xib in place: each row whose value differs from the file changes
    /// the one attribute or `<string key>` text its key names. Rows naming no property are
    /// reported; a file that does not parse is not written.
    std::expected<void, Error> writeInterfaceFile(const File &file, const QList<FileLineValueHolder> &values);
    /// Edits a localized property list in place: only edited, new and removed rows change it;
    /// an XML file stays XML and keeps every other byte, a binary one stays binary.
    std::expected<void, Error> writeInfoPlist(const File &file, const QList<FileLineValueHolder> &values);
    /// Lines in write order (a stable sort; a missing index counts as 999999).
    static QList<FileLineValueHolder> sortLines(QList<FileLineValueHolder> lines, LocalFileWriteOrder order);

    /// `text` as UTF-8 at `path` (a symbolic link's target), atomically, only inside `allowedRoots`
    /// when given.
    static std::expected<void, Error> writeText(const QString &text, const QString &path,
                                                const QStringList &allowedRoots);
    /// The folders a write of `file` may land in.
    static QStringList allowedRoots(const File &file);

private:
    std::expected<void, Error> writeByType(const QList<FileLineValueHolder> &values, const File &file,
                                           const Extras &extras, const QList<FileValueSetPtr> &rows);
    void markEditedComments(const QString &path, const strings::FileContent &content,
                            QList<strings::WriteLine> &lines) const;

    LocalFileWriteOptions m_writeOptions;
    std::shared_ptr<XcodeFileReader> m_reader;
    // A .strings write reads the file, splices and replaces it: one at a time, so that two saves
    // never splice into the same old text.
    std::mutex m_stringsWriteMutex;
};

} // namespace varnolt
