// SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows): the temporary
// files are removed, the summary set here is printed, and the process ends
// with 128 + the signal number (130, 143).
#pragma once

#include <functional>

namespace ewp4cli {

// Call it before any thread is started.
void StopCleanlyOnSignals();
// What to print when a signal comes; runs once, on the signal.
void SetSummaryOnSignal(std::function<void()> summary);

}  // namespace ewp4cli
