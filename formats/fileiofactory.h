#pragma once

#include "core/localfileio.h"
#include "formats/xcode/stringscommentmemory.h"

#include <memory>

namespace varnolt {

/// The program's one factory of readers and writers, chosen by project kind. Install it with
/// `installFormatsFileIOFactory()` at start.
class FormatsFileIOFactory final : public FileIOFactory {
public:
    /// `ios`: an XcodeFileReader with the default options. `json`: a JSONFileReader whose
    /// warnings become toasts. `xml`: none yet.
    std::shared_ptr<LocalFileReader> makeFileReader(LocalizeProjectType type) override;
    /// `ios`: an XcodeFileWriter with the project default write options and a second reader.
    /// `json`: a JSONFileWriter. `xml`: none yet.
    std::shared_ptr<LocalFileWriter> makeFileWriter(LocalizeProjectType type) override;

private:
    // What the Xcode readers read, for the writers to tell edited comments from taken-over ones.
    std::shared_ptr<StringsCommentMemory> m_stringsComments = std::make_shared<StringsCommentMemory>();
};

/// Installs a FormatsFileIOFactory as the factory projects use.
void installFormatsFileIOFactory();

} // namespace varnolt
