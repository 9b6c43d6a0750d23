#pragma once

#include "core/error.h"
#include "core/language.h"
#include "core/localfileio.h"
#include "core/localizable.h"

#include <QHash>
#include <QList>

#include <optional>

namespace varnolt {

/// A file its group may not be written to: the group holds another file of its language, whose
/// values the rows may hold.
class RepeatedLanguageSaveError final : public AppError {
public:
    RepeatedLanguageSaveError(QString path, QString other) : m_path(std::move(path)), m_other(std::move(other)) {}
    QString message() const override;
    ToastWording toastWording() const override { return ToastWording::ownMessage; }

private:
    QString m_path;
    QString m_other;
};

/// What a save of one file hands its writer. The editor's save takes it, and so does every tool
/// that writes a file as the editor would: the writer then sees the same input both ways.
struct FileSaveInput {
    /// The file's lines, in row order.
    FileLines lines;
    /// The extras of the group's file in its source language, with that language's code under
    /// ExtrasKey::sourceLanguage.
    Extras extras;
    /// Copies of the group's rows, for a writer that reads them; empty otherwise.
    QList<FileValueSetPtr> rows;
    /// Where the file's document lives: the write starts from what it holds when it runs.
    FileDocumentSlotPtr document;
};

/// Copies of groups' rows shared by the saves of one flush. A save never changes the rows, so
/// the saves of a group's many files (a row deleted in every language) can hand their writers
/// one copy instead of one each: each copy holds every cell of the group. A copy serves only
/// while the rows are unchanged: after recheck(), each is compared with its group's rows at its
/// next ask (an edit may have come since) and taken again when they changed.
class SaveRowsSnapshots {
public:
    /// The copy of `group`'s rows, taken at its first ask.
    const QList<FileValueSetPtr> &rowsOf(const FileGroup &group);
    /// Has each copy compared with its group's rows at its next ask.
    void recheck();

private:
    struct Copy {
        /// The group's rows as they were taken, and their copies.
        QList<FileValueSetPtr> source;
        QList<FileValueSetPtr> rows;
        bool checked = true;
    };
    QHash<const FileGroup *, Copy> m_copies;
};

/// Why `file` may not be written from `group`'s rows, or null: another file of the group has its
/// language (two folders of one language that a scan did not tell apart).
Error saveRefusal(const FileGroup &group, const File &file);

/// The input of a save of `file` from the rows of its loaded `group` through `writer`;
/// `sourceLanguage` is the group's resolved source language. Records the lines taken as the
/// file's last saved lines, so that the next save takes only what changed since. Rows, when the
/// writer reads them, come from `snapshots` when given, else from a copy of the save's own.
/// Main thread.
FileSaveInput fileSaveInput(FileGroup &group, const File &file, const LocalFileWriter &writer,
                            std::optional<Language> sourceLanguage, SaveRowsSnapshots *snapshots = nullptr);

} // namespace varnolt
