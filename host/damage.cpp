/*
 * Builds both damage texts from one function, so the warning begins with exactly the plain
 * message.
 */
#include "host/damage.h"

namespace ewp4host {

std::string DamagedAt(const Damage& damage) {
    return "damaged at byte " + std::to_string(damage.offset) + ": " + damage.what;
}

std::string DamageWarning(const Damage& damage) {
    return DamagedAt(damage) + "; converted as far as it goes";
}

}  // namespace ewp4host
