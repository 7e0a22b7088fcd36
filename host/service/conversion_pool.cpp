/*
 * Runs jobs on a fixed set of threads with a bounded backlog. Submit queues a job and wakes one
 * worker; Work takes the oldest, runs it outside the lock and finishes its channel. mutex_ guards
 * stopping_, running_ and waiting_.
 */
#include "host/service/conversion_pool.h"

namespace ewp4service {

ConversionPool::ConversionPool(unsigned threads, unsigned queue) : limit_(threads + queue) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ConversionPool::~ConversionPool() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    ready_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool ConversionPool::Submit(std::shared_ptr<ConversionJob> job) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // With 2 threads and a queue of 3 the limit is 5, so a sixth job is refused.
        if (stopping_ || running_ + waiting_.size() >= limit_) return false;
        waiting_.push_back(std::move(job));
    }
    ready_.notify_one();
    return true;
}

void ConversionPool::Work() {
    for (;;) {
        std::shared_ptr<ConversionJob> job;
        {
            std::unique_lock<std::mutex> hold(mutex_);
            ready_.wait(hold, [&] { return stopping_ || !waiting_.empty(); });
            // When stopping, workers leave only once the queue is empty, so jobs already accepted
            // are still dealt with before the destructor's joins return.
            if (waiting_.empty()) return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
            ++running_;
        }
        // A job whose time ran out while it waited is not started.
        if (Clock::now() >= job->deadline)
            job->channel.FinishTimedOut();
        else
            job->channel.Finish(job->run(&job->channel));
        // Lets go of the job before taking the lock, so its destructor does not run under mutex_.
        job.reset();
        std::lock_guard<std::mutex> hold(mutex_);
        --running_;
    }
}

}  // namespace ewp4service
