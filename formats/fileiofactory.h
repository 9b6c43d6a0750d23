#pragma once

#include "core/localfileio.h"

#include <memory>

namespace varnolt {

/// The program's one factory of readers and writers, chosen by project kind. The program makes
/// one and passes it to the editor.
class FormatsFileIOFactory final : public FileIOFactory {
public:
    /// `ios`: an XcodeFileReader with the default options. `xml`: an XMLFileReader. `json`: a
    /// JSONFileReader whose warnings become toasts.
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override;
    /// `ios`: an XcodeFileWriter with the project default write options. `xml`: an XMLFileWriter.
    /// `json`: a JSONFileWriter.
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override;
};

} // namespace varnolt
