/*
 * Blocks the service's three signals and takes them with sigwait. Both steps build their set in
 * ServiceSet, so a signal added there is blocked and waited for alike.
 */
#include "host/service/signals.h"

#include <pthread.h>
#include <signal.h>

namespace ewp4service {
namespace {

sigset_t ServiceSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

}  // namespace

void BlockServiceSignals() {
    const sigset_t set = ServiceSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that goes away must not end the process.
    signal(SIGPIPE, SIG_IGN);
}

ServiceSignal WaitForSignal() {
    const sigset_t set = ServiceSet();
    for (;;) {
        int number = 0;
        // A failed wait leaves no signal to act on, so it waits again.
        if (sigwait(&set, &number) != 0) continue;
        if (number == SIGHUP) return ServiceSignal::ReopenLog;
        return ServiceSignal::Stop;
    }
}

}  // namespace ewp4service
