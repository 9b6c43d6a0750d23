#pragma once

#include "editor/localizeviewmodel.h"

#include <memory>

namespace varnolt {

class FileIOFactory;
class UiKitServices;

/// The program's own collaborators of the view model, for its wiring in app/ (nothing else
/// calls this): the project store of the program's database, the user's settings, the default
/// notification centre, and the factory and UI kit services the program made. Tests and tools
/// fill their own Dependencies instead.
LocalizeViewModel::Dependencies programDependencies(std::shared_ptr<FileIOFactory> fileIO,
                                                    std::shared_ptr<UiKitServices> ui);

} // namespace varnolt
