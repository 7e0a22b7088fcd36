// What made a document's text incomplete, and the words the host uses for it.
#pragma once

#include <cstdint>
#include <string>

namespace ewp4host {

struct Damage {
    uint64_t offset = 0;
    std::string what;
};

// "damaged at byte N: WHAT"
std::string DamagedAt(const Damage& damage);
// The warning for a damaged document that was converted, or shown, as far
// as it goes: "damaged at byte N: WHAT; converted as far as it goes".
std::string DamageWarning(const Damage& damage);

}  // namespace ewp4host
