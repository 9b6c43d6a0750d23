#pragma once

#include "core/extraskeys.h"
#include "core/localfileio.h"
#include "core/localizeproject.h"
#include "formats/xcode/xcodefilereader.h"
#include "formats/xcode/xcodefilewriter.h"

#include <QHash>

#include <memory>

namespace varnolt::test {

// Reads and writes as the editor does: each file's document is kept from its read and replaced
// by each write.
class EditorIO {
public:
    EditorIO()
        : EditorIO(std::make_shared<XcodeFileReader>(), std::make_shared<XcodeFileWriter>())
    {
    }
    explicit EditorIO(FileIOFactory &factory)
        : EditorIO(factory.makeFileReader(LocalizeProjectType::ios), factory.makeFileWriter(LocalizeProjectType::ios))
    {
    }
    EditorIO(std::shared_ptr<LocalFileReader> reader, std::shared_ptr<LocalFileWriter> writer)
        : m_reader(std::move(reader)), m_writer(std::move(writer))
    {
    }

    QList<FileLineValueHolder> readValues(const File &file)
    {
        LocalFileRead read = m_reader->read(file, nullptr);
        m_documents.insert(file.path, read.document);
        return read.lines;
    }
    std::expected<void, Error> write(const QList<FileLineValueHolder> &lines, const File &file)
    {
        auto written = m_writer->write(lines, file, {}, m_documents.value(file.path), {});
        if (!written)
            return std::unexpected(written.error());
        m_documents.insert(file.path, *written);
        return {};
    }
    /// The same through the writer's FileLines entry, as the editor saves.
    std::expected<void, Error> writeLines(const FileLines &lines, const File &file)
    {
        auto written = m_writer->writeLines(lines, file, {}, m_documents.value(file.path), {}, nullptr);
        if (!written)
            return std::unexpected(written.error());
        m_documents.insert(file.path, *written);
        return {};
    }
    /// What the editor has the file's lane do while the first edit since the read waits for
    /// its save: the document then holds what the writer derived. False when it derived nothing.
    bool prepare(const FileLines &lines, const File &file)
    {
        LocalFileDocumentPtr prepared = m_writer->prepareLines(lines, file, m_documents.value(file.path));
        if (!prepared)
            return false;
        m_documents.insert(file.path, std::move(prepared));
        return true;
    }
    LocalFileDocumentPtr document(const QString &path) const { return m_documents.value(path); }
    void setDocument(const QString &path, LocalFileDocumentPtr document) { m_documents.insert(path, std::move(document)); }
    /// Marks lines as rows built from them: each comment is the one the row was built with.
    static void builtWith(QList<FileLineValueHolder> &lines)
    {
        for (auto &line : lines)
            line.extras.insert(ExtrasKey::commentAsRead, line.comment);
    }

private:
    std::shared_ptr<LocalFileReader> m_reader;
    std::shared_ptr<LocalFileWriter> m_writer;
    QHash<QString, LocalFileDocumentPtr> m_documents;
};

} // namespace varnolt::test
