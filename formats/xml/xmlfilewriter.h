#pragma once

#include "core/localfileio.h"
#include "formats/xml/xmlreadmemory.h"

#include <memory>
#include <mutex>

namespace varnolt {

/// Writes `xml` projects' string resource files by editing their bytes: only the elements
/// whose rows changed, were removed or are new change (normalisations that remain: none outside
/// edited elements; see resourcepatch.h). An unchanged file is not written; a file that did
/// not parse, when read or now, is never written.
class XMLFileWriter final : public LocalFileWriter {
public:
    explicit XMLFileWriter(LocalFileWriteOptions options = LocalFileWriteOptions::projectDefault(),
                           std::shared_ptr<XMLReadMemory> memory = {});

    /// Consulted by nothing: rows go where their elements are.
    const LocalFileWriteOptions &options() const { return m_options; }

    /// Writes the lines of one file; a failure leaves the file as it was and comes back.
    std::expected<void, Error> write(const QList<FileLineValueHolder> &values, const File &file,
                                     const Extras &extras) override;
    Result<QList<FilePtr>> addLanguage(Language language, const QList<FileGroupPtr> &groups,
                                       const QString &projectPath) override;
    Result<QList<FilePtr>> removeLanguage(Language language, const QList<FileGroupPtr> &groups,
                                          const QString &projectPath) override;

    /// The folders a write of `file` may land in: its res folder and the project's root.
    static QStringList allowedRoots(const File &file);

private:
    LocalFileWriteOptions m_options;
    std::shared_ptr<XMLReadMemory> m_memory;
    // A write reads the file, patches and replaces it: one at a time, so that two saves never
    // patch the same old bytes.
    std::mutex m_writeMutex;
};

} // namespace varnolt
