// What became of one document: returned by every conversion call, never
// kept in global state, so any number of conversions run side by side.
// docs/rules.md states the rules behind each outcome.
#pragma once

#include <cstdint>
#include <string>

#include "host/damage.h"

namespace ewp4host {

// Exit codes of the converter, also the per-document codes a batch and the
// cluster report.
enum ExitCode : int {
    kOk = 0,
    kUsage = 2,        // bad command line, or an output would write an input
    kUnreadable = 3,   // an input is missing or cannot be read (or a folder entered)
    kRefused = 4,      // an input is not an Enable 4.x document
    kNoModule = 5,     // the module cannot be loaded
    kWriteFailed = 6,  // an output cannot be written
    kOutOfRange = 7,   // the range starts after the document's last paragraph
    kOutOfMemory = 8,  // no memory for a document
    kDamaged = 9,      // converted as far as the document goes: it is damaged
};

struct Outcome {
    enum class Kind {
        Converted,  // the whole range, from a sound document
        Damaged,    // converted as far as it goes; `damage` says where and what
        Refused,    // not an Enable 4.x document; `reason` says why
        Failed,     // nothing usable (or the output not written); `reason` says why
        Skipped,    // up to date (host/up_to_date.h): nothing was done
    };
    // Why a conversion failed, for its exit code.
    enum class Failure {
        None,
        Unreadable,   // the input cannot be opened or read
        UnsafeInput,  // an output, index or temporary would be an input
        WriteFailed,  // the output or the index cannot be written
        OutOfRange,   // the range starts after the last paragraph
        NoWriter,     // this build or process has no writer for the format
        NoMemory,
    };

    Kind kind = Kind::Converted;
    Failure failure = Failure::None;
    std::string reason;  // refused, failed: why; damaged: the damage warning
    Damage damage;       // damaged: offset and what
    // The output holds the conversion and is in place: converted, damaged,
    // and failed only because the index could not be written.
    bool delivered = false;

    static Outcome Converted() { return {Kind::Converted, Failure::None, "", {}, true}; }
    static Outcome DamagedAt(const Damage& damage);
    static Outcome Refused(std::string reason) {
        return {Kind::Refused, Failure::None, std::move(reason), {}, false};
    }
    static Outcome Failed(Failure failure, std::string reason) {
        return {Kind::Failed, failure, std::move(reason), {}, false};
    }
    static Outcome Skipped() { return {Kind::Skipped, Failure::None, "", {}, false}; }

    // Clean: converted or skipped; a later -n may trust the output.
    bool clean() const { return kind == Kind::Converted || kind == Kind::Skipped; }
};

// The converter's exit code for the outcome.
int ExitCodeOf(const Outcome& outcome);
// "converted", "damaged", "refused", "failed", "skipped": as summaries,
// JSON and the cluster's report name them.
const char* KindName(Outcome::Kind kind);

}  // namespace ewp4host
