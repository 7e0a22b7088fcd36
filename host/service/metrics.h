// The service's counters, given out by GET /metrics in the Prometheus text
// format. Endpoints are a fixed set of labels, so callers cannot grow it.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace ewp4service {

class Metrics {
public:
    static constexpr std::array<double, 12> kBuckets = {0.001, 0.0025, 0.005, 0.01, 0.025, 0.05,
                                                        0.1,   0.25,   0.5,   1,    2.5,   10};

    void Answered(const std::string& endpoint, unsigned status, uint64_t bytesIn, uint64_t bytesOut,
                  double seconds);
    void ConversionStarted() { inFlight_.fetch_add(1); }
    void ConversionEnded() { inFlight_.fetch_sub(1); }
    void Damaged() { damaged_.fetch_add(1); }
    void Refused() { refused_.fetch_add(1); }

    std::string Text() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, unsigned>, uint64_t> requests_;
    uint64_t bytesIn_ = 0;
    uint64_t bytesOut_ = 0;
    std::array<uint64_t, kBuckets.size()> buckets_{};  // not cumulative
    uint64_t durations_ = 0;
    double durationSum_ = 0;
    std::atomic<int64_t> inFlight_{0};
    std::atomic<uint64_t> damaged_{0};
    std::atomic<uint64_t> refused_{0};
};

}  // namespace ewp4service
