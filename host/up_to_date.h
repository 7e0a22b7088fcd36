// The up-to-date rule of -n and of the cluster's resume: an output is
// skipped only when it was made from this same input (its size,
// modification and status-change time, as an index is bound) and its
// recorded outcome was clean; a damaged one is converted, and reported,
// again. Outcomes are recorded in a file in the output folder
// (kRecordFileName), one line per output appended as it is done, so a run
// that is stopped keeps what it finished.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "host/input.h"
#include "host/outcome.h"

namespace ewp4host {

inline constexpr const char* kRecordFileName = ".ewp4-outcomes";

class OutcomeRecord {
public:
    // The record of the outputs under `folder` (read from
    // FOLDER/kRecordFileName when there is one).
    explicit OutcomeRecord(std::string folder);

    // Whether `output` (a path under the folder) is there, unchanged since
    // it was recorded, made from an input with this stamp, cleanly.
    bool UpToDate(const std::string& output, const InputStamp& input) const;
    // Notes how `output` was made; false with the reason when the record
    // cannot be written (the output itself stands). Safe from any thread.
    bool Note(const std::string& output, const InputStamp& input, const Outcome& outcome,
              std::string* error);

private:
    struct Entry {
        InputStamp input;
        InputStamp output;
        bool clean = false;
    };
    std::string Key(const std::string& output) const;

    std::string folder_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
};

}  // namespace ewp4host
