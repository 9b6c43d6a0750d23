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

namespace {

// Whether a copied text is still the row's own: the copy shares the text's buffer, so an
// unchanged text lies at the same place (a changed one cannot take that place while the copy
// holds it).
bool same(const QString &a, const QString &b)
{
    return a.constData() == b.constData() && a.size() == b.size();
}

// Whether `copy` still says what `row` says.
bool stillHolds(const FileValueSet &row, const FileValueSet &copy)
{
    if (!same(row.key, copy.key) || !same(row.comment, copy.comment) || !row.extras.isSharedWith(copy.extras)
        || row.values.size() != copy.values.size())
        return false;
    for (qsizetype i = 0; i < row.values.size(); ++i) {
        const FileLineValue &a = *row.values[i];
        const FileLineValue &b = *copy.values[i];
        if (a.language != b.language || !same(a.value, b.value) || a.originalIndex != b.originalIndex
            || !a.extras.isSharedWith(b.extras) || a.variableName.has_value() != b.variableName.has_value()
            || (a.variableName && *a.variableName != *b.variableName))
            return false;
    }
    return true;
}

} // namespace

const QList<FileValueSetPtr> &SaveRowsSnapshots::rowsOf(const FileGroup &group)
{
    auto found = m_copies.find(&group);
    if (found != m_copies.end() && !found->checked) {
        bool holds = group.valueSets == found->source;
        for (qsizetype i = 0; holds && i < found->source.size(); ++i)
            holds = stillHolds(*found->source[i], *found->rows[i]);
        found->checked = true;
        if (!holds) {
            m_copies.erase(found);
            found = m_copies.end();
        }
    }
    if (found != m_copies.end())
        return found->rows;
    // The rows handed out share one owner, released on a worker once the last save lets go:
    // freeing every cell of a large group would hold the window as long as copying them.
    const std::shared_ptr<const QList<FileValueSetPtr>> copy(
        new QList<FileValueSetPtr>(deepCopy(group.valueSets)), [](const QList<FileValueSetPtr> *rows) {
            globalQueue(QoS::background).post([rows] { delete rows; });
        });
    Copy made{group.valueSets, {}};
    made.rows.reserve(copy->size());
    for (const FileValueSetPtr &row : *copy)
        made.rows.append(FileValueSetPtr(copy, row.get()));
    return m_copies.insert(&group, std::move(made))->rows;
}

void SaveRowsSnapshots::recheck()
{
    for (Copy &copy : m_copies)
        copy.checked = false;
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
