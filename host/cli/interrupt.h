// SIGINT and SIGTERM (Ctrl+C and Ctrl+Break on Windows): the temporary
// outputs are removed, the caller's summary is printed, and the process
// ends with 128 + the signal number (130, 143).
#pragma once

#include <functional>

namespace ewp4cli {

// Watches for the signals from here on; `summary` runs once, on a signal,
// before the process ends. Call it before any thread is started.
void StopCleanlyOnSignals(std::function<void()> summary);

}  // namespace ewp4cli
