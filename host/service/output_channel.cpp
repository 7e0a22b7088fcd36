#include "host/service/output_channel.h"

#include <cstring>

namespace ewp4service {

void OutputChannel::Write(std::string_view bytes) {
    std::unique_lock<std::mutex> hold(mutex_);
    changed_.wait(hold, [&] { return abandoned_ || held() < window_; });
    if (abandoned_) return;
    if (readAt_ > 0 && readAt_ >= bytes_.size() / 2) {
        bytes_.erase(0, readAt_);
        readAt_ = 0;
    }
    bytes_.append(bytes);
    changed_.notify_all();
}

bool OutputChannel::ok() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return !abandoned_;
}

void OutputChannel::FinishTimedOut() {
    std::lock_guard<std::mutex> hold(mutex_);
    timedOut_ = true;
    finished_ = true;
    changed_.notify_all();
}

void OutputChannel::Finish(ewp4host::Outcome outcome) {
    std::lock_guard<std::mutex> hold(mutex_);
    outcome_ = std::move(outcome);
    finished_ = true;
    changed_.notify_all();
}

bool OutputChannel::WaitForWindow(Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    return changed_.wait_until(hold, deadline, [&] { return finished_ || held() >= window_; });
}

long OutputChannel::Read(char* to, size_t room, Clock::time_point deadline) {
    std::unique_lock<std::mutex> hold(mutex_);
    if (!changed_.wait_until(hold, deadline, [&] { return finished_ || held() > 0; })) return -1;
    const size_t n = std::min(room, held());
    std::memcpy(to, bytes_.data() + readAt_, n);
    readAt_ += n;
    bytesRead_ += n;
    changed_.notify_all();
    return static_cast<long>(n);
}

std::string OutputChannel::TakeAll() {
    std::lock_guard<std::mutex> hold(mutex_);
    std::string all = bytes_.substr(readAt_);
    bytesRead_ += all.size();
    bytes_.clear();
    readAt_ = 0;
    return all;
}

void OutputChannel::Abandon() {
    std::lock_guard<std::mutex> hold(mutex_);
    abandoned_ = true;
    bytes_.clear();
    bytes_.shrink_to_fit();
    readAt_ = 0;
    changed_.notify_all();
}

bool OutputChannel::finished() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return finished_;
}

bool OutputChannel::timedOut() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return timedOut_;
}

ewp4host::Outcome OutputChannel::outcome() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return outcome_;
}

uint64_t OutputChannel::bytesRead() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return bytesRead_;
}

}  // namespace ewp4service
