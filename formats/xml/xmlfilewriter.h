#pragma once

#include "core/localfileio.h"

namespace varnolt {

/// Writes `xml` projects' string resource files by editing their bytes: only the elements
/// whose rows changed, were removed or are new change (normalisations that remain: none outside
/// edited elements; see resourcepatch.h). An unchanged file is not written; a file that did
/// not parse, when read or now, is never written. What the rows were read with comes in the
/// file's document; the comments the other languages' files held come in the rows.
class XMLFileWriter final : public LocalFileWriter {
public:
    explicit XMLFileWriter(LocalFileWriteOptions options = LocalFileWriteOptions::projectDefault());

    /// Consulted by nothing: rows go where their elements are.
    const LocalFileWriteOptions &options() const { return m_options; }

    /// Writes the lines of one file against `document` (what its rows were read with) and
    /// returns the file's next document; a failure leaves the file as it was and comes back.
    /// `rows` are the group's rows, whose values carry the comments their files were read with.
    // The rows carry the comments every language's file was read with.
    bool needsRows(const File &) const override { return true; }
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) override;
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath, const ProjectFileDocumentPtr &projectFile) override;
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath,
                                          const ProjectFileDocumentPtr &projectFile) override;

    /// The folders a write of `file` may land in: its res folder and the project's root.
    static QStringList allowedRoots(const File &file);

private:
    LocalFileWriteOptions m_options;
};

} // namespace varnolt
