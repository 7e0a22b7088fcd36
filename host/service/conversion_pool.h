// The threads that convert: a fixed number, and a bounded queue of jobs
// waiting for them. A job that does not fit is refused at once (503), so a
// burst cannot pile up documents in memory.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host/service/output_channel.h"

namespace ewp4service {

struct ConversionJob {
    ConversionJob(size_t window, Clock::time_point due) : channel(window), deadline(due) {}
    std::function<ewp4host::Outcome(ewp4host::ByteSink*)> run;
    OutputChannel channel;
    Clock::time_point deadline;
};

class ConversionPool {
public:
    ConversionPool(unsigned threads, unsigned queue);
    ConversionPool(const ConversionPool&) = delete;
    ConversionPool& operator=(const ConversionPool&) = delete;
    ~ConversionPool();

    // False when every thread is busy and the queue is full.
    bool Submit(std::shared_ptr<ConversionJob> job);

private:
    void Work();

    const size_t limit_;  // running and waiting
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::shared_ptr<ConversionJob>> waiting_;
    size_t running_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace ewp4service
