#pragma once

#include "core/localfileio.h"

namespace varnolt {

/// Writes `json` projects' files in place: only the members whose lines changed, were removed
/// or are new are touched; member order, number texts, escapes, indentation, line endings and
/// empty objects and arrays stay as the file has them. Normalisations that remain: none outside
/// the edited members; an edited or new string is written with JSON's required escapes (and
/// "\/" or "\u" escapes only where the file already uses them), a new member takes its
/// siblings' layout, and a blank file is written whole in the layout of the file its rows
/// came from. Keeps no state: what the rows were read with travels in the file's document.
class JSONFileWriter final : public LocalFileWriter {
public:
    /// Writes `values` into `file` as it is on disk now (see writeJSONLines), comparing with
    /// what `document` says the rows were read with; returns the next document. The structure
    /// for a blank file comes from `extras` (the source-language file's). A file that could not
    /// be read when its rows were, or cannot be parsed now, is not written; a value that does
    /// not fit its member fails with the key; nothing is written then.
    Result<LocalFileDocumentPtr> write(const QList<FileLineValueHolder> &values, const File &file,
                                       const Extras &extras, const LocalFileDocumentPtr &document,
                                       const QList<FileValueSetPtr> &rows) override;
    /// `write` over the lines as taken, without copying them out.
    Result<LocalFileDocumentPtr> writeLines(const FileLines &lines, const File &file, const Extras &extras,
                                            const LocalFileDocumentPtr &document, const QList<FileValueSetPtr> &rows,
                                            const ProjectFileDocumentPtr &projectFile) override;
    /// A file as read that can be written from its rows: `lines` become those of a write that
    /// left each member as the rows show it.
    LocalFileDocumentPtr documentOfReadLines(const FileLines &lines, const File &file,
                                             const LocalFileDocumentPtr &document) const override;
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath, const ProjectFileDocumentPtr &projectFile) override;
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath,
                                          const ProjectFileDocumentPtr &projectFile) override;

    /// The folders a write of `file` may land in: its resource folder.
    static QStringList allowedRoots(const File &file);

private:
    Result<LocalFileDocumentPtr> writeFileLines(const FileLines &values, const File &file, const Extras &extras,
                                                const LocalFileDocumentPtr &document);
};

} // namespace varnolt
