#include "host/service/metrics.h"

#include <cstdio>

namespace ewp4service {
namespace {

void Family(std::string* out, const char* name, const char* type, const char* help) {
    *out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
}

std::string Number(double value, int digits = 17) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    return text;
}

}  // namespace

void Metrics::Answered(const std::string& endpoint, unsigned status, uint64_t bytesIn,
                       uint64_t bytesOut, double seconds) {
    std::lock_guard<std::mutex> hold(mutex_);
    ++requests_[{endpoint, status}];
    bytesIn_ += bytesIn;
    bytesOut_ += bytesOut;
    size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    if (bucket < kBuckets.size()) ++buckets_[bucket];
    ++durations_;
    durationSum_ += seconds;
}

std::string Metrics::Text() const {
    std::string out;
    std::lock_guard<std::mutex> hold(mutex_);
    Family(&out, "ewp4_requests_total", "counter", "Requests answered, by endpoint and status.");
    for (const auto& [key, count] : requests_)
        out += "ewp4_requests_total{endpoint=\"" + key.first + "\",status=\"" +
               std::to_string(key.second) + "\"} " + std::to_string(count) + "\n";
    Family(&out, "ewp4_received_bytes_total", "counter", "Bytes of request bodies received.");
    out += "ewp4_received_bytes_total " + std::to_string(bytesIn_) + "\n";
    Family(&out, "ewp4_sent_bytes_total", "counter", "Bytes of response bodies sent.");
    out += "ewp4_sent_bytes_total " + std::to_string(bytesOut_) + "\n";
    Family(&out, "ewp4_request_duration_seconds", "histogram",
           "Time from a request's headers to its last byte sent.");
    uint64_t cumulative = 0;
    for (size_t i = 0; i < kBuckets.size(); ++i) {
        cumulative += buckets_[i];
        out += "ewp4_request_duration_seconds_bucket{le=\"" + Number(kBuckets[i], 6) + "\"} " +
               std::to_string(cumulative) + "\n";
    }
    out += "ewp4_request_duration_seconds_bucket{le=\"+Inf\"} " + std::to_string(durations_) + "\n";
    out += "ewp4_request_duration_seconds_sum " + Number(durationSum_) + "\n";
    out += "ewp4_request_duration_seconds_count " + std::to_string(durations_) + "\n";
    Family(&out, "ewp4_conversions_in_flight", "gauge", "Conversions running or waiting.");
    out += "ewp4_conversions_in_flight " + std::to_string(inFlight_.load()) + "\n";
    Family(&out, "ewp4_documents_damaged_total", "counter",
           "Documents converted as far as they go: cut off or unreadable past a point.");
    out += "ewp4_documents_damaged_total " + std::to_string(damaged_.load()) + "\n";
    Family(&out, "ewp4_documents_refused_total", "counter",
           "Bodies that are not an Enable 4.x document.");
    out += "ewp4_documents_refused_total " + std::to_string(refused_.load()) + "\n";
    return out;
}

}  // namespace ewp4service
