// The service's signals, taken by the main thread with sigwait: blocked in
// every other thread, so no handler runs in the middle of a conversion.
#pragma once

namespace ewp4service {

enum class ServiceSignal { Stop, ReopenLog };

// Before any thread starts: SIGTERM, SIGINT and SIGHUP wait for WaitForSignal.
void BlockServiceSignals();
ServiceSignal WaitForSignal();

}  // namespace ewp4service
