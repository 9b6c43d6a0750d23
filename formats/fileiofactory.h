#pragma once

#include "core/localfileio.h"

#include <memory>

namespace varnolt {

/// The program's one factory of readers and writers, chosen by project kind. Install it with
/// `installFormatsFileIOFactory()` at start.
class FormatsFileIOFactory final : public FileIOFactory {
public:
    /// `ios`: an XcodeFileReader with the default options. `xml` and `json`: none yet.
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override;
    /// `ios`: an XcodeFileWriter with the project default write options.
    /// `xml` and `json`: none yet.
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override;
};

/// Installs a FormatsFileIOFactory as the factory projects use.
void installFormatsFileIOFactory();

} // namespace varnolt
