/*
 * Turns an Outcome into what callers report: a damage result with its warning text, an exit code
 * and a fixed name.
 */
#include "host/outcome.h"

namespace ewp4host {

Outcome Outcome::DamagedAt(const Damage& damage) {
    // Counts as delivered, because the output holds everything up to the damage.
    return {Kind::Damaged, Failure::None, DamageWarning(damage), damage, true};
}

int ExitCodeOf(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::Converted:
        case Outcome::Kind::Skipped: return kOk;
        case Outcome::Kind::Damaged: return kDamaged;
        case Outcome::Kind::Refused: return kRefused;
        case Outcome::Kind::Failed: break;
    }
    // Reached only for Failed, where the cause picks the code: OutOfRange gives 7, for example.
    // WriteFailed, and a failure with no cause set, fall through to kWriteFailed, 6.
    switch (outcome.failure) {
        case Outcome::Failure::Unreadable: return kUnreadable;
        case Outcome::Failure::UnsafeInput:
        case Outcome::Failure::NoWriter: return kUsage;
        case Outcome::Failure::OutOfRange: return kOutOfRange;
        case Outcome::Failure::NoMemory: return kOutOfMemory;
        case Outcome::Failure::None:
        case Outcome::Failure::WriteFailed: break;
    }
    return kWriteFailed;
}

const char* KindName(Outcome::Kind kind) {
    switch (kind) {
        case Outcome::Kind::Converted: return "converted";
        case Outcome::Kind::Damaged: return "damaged";
        case Outcome::Kind::Refused: return "refused";
        case Outcome::Kind::Failed: return "failed";
        case Outcome::Kind::Skipped: return "skipped";
    }
    return "failed";
}

}  // namespace ewp4host
