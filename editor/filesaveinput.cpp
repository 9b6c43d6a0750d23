#include "editor/filesaveinput.h"

#include "core/extraskeys.h"
#include "platform/fs/files.h"

namespace varnolt {

QString RepeatedLanguageSaveError::message() const
{
    return fs::lastComponent(fs::parent(m_path)) + u'/' + fs::lastComponent(m_path)
           + QStringLiteral(": not saved, as its group also holds ") + fs::lastComponent(fs::parent(m_other)) + u'/'
           + fs::lastComponent(m_other) + QStringLiteral(" in the same language");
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
                            std::optional<Language> sourceLanguage)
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
        input.rows = deepCopy(group.valueSets);
    return input;
}

} // namespace varnolt
