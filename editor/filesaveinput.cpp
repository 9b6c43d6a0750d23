#include "editor/filesaveinput.h"

#include "core/extraskeys.h"
#include "platform/fs/files.h"
#include "platform/runtime/queue.h"

namespace varnolt {

QString RepeatedLanguageSaveError::message() const
{
    return fs::lastComponent(fs::parent(m_path)) + u'/' + fs::lastComponent(m_path)
           + QStringLiteral(": not saved, as its group also holds ") + fs::lastComponent(fs::parent(m_other)) + u'/'
           + fs::lastComponent(m_other) + QStringLiteral(" in the same language");
}

const QList<FileValueSetPtr> &SaveRowsSnapshots::rowsOf(const FileGroup &group)
{
    auto found = m_rows.find(&group);
    if (found != m_rows.end())
        return *found;
    // The rows handed out share one owner, released on a worker once the last save lets go:
    // freeing every cell of a large group would hold the window as long as copying them.
    const std::shared_ptr<const QList<FileValueSetPtr>> copy(
        new QList<FileValueSetPtr>(deepCopy(group.valueSets)), [](const QList<FileValueSetPtr> *rows) {
            globalQueue(QoS::background).post([rows] { delete rows; });
        });
    QList<FileValueSetPtr> shared;
    shared.reserve(copy->size());
    for (const FileValueSetPtr &row : *copy)
        shared.append(FileValueSetPtr(copy, row.get()));
    return *m_rows.insert(&group, std::move(shared));
}

Error saveRefusal(const FileGroup &group, const File &file)
{
    for (const FilePtr &other : group.files) {
        // The languages of one String Catalog share its path; each is there once.
        if (other->language == file.language && other->path != file.path)
            return makeError<RepeatedLanguageSaveError>(file.path, other->path);
    }
    return {};
}

FileSaveInput fileSaveInput(FileGroup &group, const File &file, const LocalFileWriter &writer,
                            std::optional<Language> sourceLanguage, SaveRowsSnapshots *snapshots)
{
    FileSaveInput input;
    input.document = group.documentSlot(file.path);
    // The lines the last save of the file took serve again for what did not change since.
    const bool withBaseIndex = writer.needsBaseIndex(file);
    const auto &saved = input.document->savedLines;
    input.lines = saved && saved->language == file.language && saved->withBaseIndex == withBaseIndex
                      ? group.fileLines(file, withBaseIndex, saved->lines)
                      : FileLines(group.lineValueHolders(file, withBaseIndex));
    input.document->savedLines = FileDocumentSlot::SavedLines{file.language, withBaseIndex, input.lines};
    if (sourceLanguage) {
        if (const FilePtr sourceFile = group.file(*sourceLanguage))
            input.extras = sourceFile->extras;
        input.extras.insert(ExtrasKey::sourceLanguage, sourceLanguage->code());
    }
    // Rows are copied only for writers that read them: large groups would copy every cell.
    if (writer.needsRows(file))
        input.rows = snapshots ? snapshots->rowsOf(group) : deepCopy(group.valueSets);
    return input;
}

} // namespace varnolt
