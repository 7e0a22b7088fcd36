// A conversion's bytes on their way from its thread to the connection: at
// most a window of them held, the writer waiting while the client reads, so
// a request's memory does not grow with its output.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "host/format_writer.h"
#include "host/outcome.h"

namespace ewp4service {

using Clock = std::chrono::steady_clock;

class OutputChannel : public ewp4host::ByteSink {
public:
    explicit OutputChannel(size_t window) : window_(window) {}

    // The conversion's side. Write waits while the window is full; once the
    // reader has gone it drops the bytes and ok() turns false.
    void Write(std::string_view bytes) override;
    bool ok() const override;
    void Finish(ewp4host::Outcome outcome);
    // The job waited past its deadline and was not started.
    void FinishTimedOut();

    // The connection's side. Waits until the conversion finished or filled
    // the window; false when the deadline came first.
    bool WaitForWindow(Clock::time_point deadline);
    // Up to `room` bytes into `to`; 0 once finished with nothing left; -1
    // when the deadline came first.
    long Read(char* to, size_t room, Clock::time_point deadline);
    // Everything held, when finished within the window.
    std::string TakeAll();
    // No one reads any more: the conversion's bytes go nowhere.
    void Abandon();

    bool finished() const;
    ewp4host::Outcome outcome() const;
    bool timedOut() const;
    uint64_t bytesRead() const;

private:
    size_t held() const { return bytes_.size() - readAt_; }

    const size_t window_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string bytes_;
    size_t readAt_ = 0;
    uint64_t bytesRead_ = 0;
    bool finished_ = false;
    bool abandoned_ = false;
    bool timedOut_ = false;
    ewp4host::Outcome outcome_;
};

}  // namespace ewp4service
