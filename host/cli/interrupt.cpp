#include "host/cli/interrupt.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "host/output_file.h"

#if !defined(_WIN32)
#include <limits.h>
#include <pthread.h>
#endif

namespace ewp4cli {
namespace {

struct Summary {
    std::mutex mutex;
    std::function<void()> print;
};

Summary& TheSummary() {
    static Summary summary;
    return summary;
}

[[noreturn]] void Stop(int signal) {
    ewp4host::RemoveTemporaryFilesForExit();
    Summary& summary = TheSummary();
    summary.mutex.lock();  // kept: the process ends here
    if (summary.print) summary.print();
    std::fflush(stderr);
    std::_Exit(128 + signal);
}

#if defined(_WIN32)
// The runtime calls this on a thread of its own, so it may do the work.
void OnSignal(int signal) { Stop(signal); }
#else
void* WaitForSignal(void* signals) {
    int signal = 0;
    while (sigwait(static_cast<const sigset_t*>(signals), &signal) != 0) {
    }
    Stop(signal);
}
#endif

}  // namespace

void SetSummaryOnSignal(std::function<void()> print) {
    Summary& summary = TheSummary();
    std::lock_guard<std::mutex> lock(summary.mutex);
    summary.print = std::move(print);
}

void StopCleanlyOnSignals() {
#if defined(_WIN32)
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    std::signal(SIGBREAK, OnSignal);
#else
    // Blocked in every thread, taken by one that waits for them and may then
    // take locks and print, which a signal handler may not. It needs little
    // stack; without room for even that the signals keep their default
    // action, which ends the process too.
    static sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::max<size_t>(PTHREAD_STACK_MIN, 64 * 1024));
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t waiter;
    const int failed = pthread_create(&waiter, &attributes, WaitForSignal, &signals);
    pthread_attr_destroy(&attributes);
    if (failed != 0) pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
#endif
}

}  // namespace ewp4cli
