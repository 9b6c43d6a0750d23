#pragma once

#include "editor/localizeviewmodel.h"

#include <memory>

namespace varnolt {

/// The editor state's collaborators in the program: the formats' readers and writers, the UI
/// kit's toasts, and a translation manager with the program's engines that opens the settings
/// window through the application delegate.
LocalizeViewModel::Dependencies programViewModelDependencies();

/// Shows a project reader's warning (unknown language folders, a folder without strings) as a
/// warning bezel in the warning's own words.
void showReaderWarning(const Error &error);

/// Set once the start-up has made the analytics reporter.
bool &analyticsStarted();

/// Makes the store's view model from `programViewModelDependencies()` from now on.
void installProgramViewModelFactory();

} // namespace varnolt
