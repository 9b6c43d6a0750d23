#pragma once

#include "core/localfileio.h"

#include <functional>
#include <memory>

namespace varnolt {

/// The program's one factory of readers and writers, chosen by project kind. The program makes
/// one and passes it to the editor.
class FormatsFileIOFactory final : public FileIOFactory {
public:
    /// Warnings of the readers that report them (Android, JSON) go to `warn`; none: to the console.
    explicit FormatsFileIOFactory(std::function<void(const Error &)> warn = {});

    /// `ios`: an XcodeFileReader with the default options. `xml`: an XMLFileReader whose warnings go to `warn`. `json`: a
    /// JSONFileReader whose warnings go to the factory's `warn`.
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override;
    /// `ios`: an XcodeFileWriter with the project default write options. `xml`: an XMLFileWriter.
    /// `json`: a JSONFileWriter.
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override;

private:
    std::function<void(const Error &)> m_warn;
};

} // namespace varnolt
