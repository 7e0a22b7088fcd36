/*
 * Splits the text at its first dash and checks each side, storing the range only once everything
 * holds, so a refusal leaves *range untouched. "5" gives 5 to 5, and "5-" gives 5 to 0, where 0
 * means no end.
 */
#include "host/paragraph_range.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace ewp4host {

bool ParseParagraphRange(std::string_view text, ParagraphRange* range, std::string* why) {
    // Appended, not concatenated: GCC 12 at -O3 takes "'" + string for an
    // overlapping copy (-Werror=restrict).
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '\'').append(text).append(1, '\'');
    const auto refuse = [&](const std::string& detail) {
        *why = "takes A-B, A- or A, counted from 1, with A <= B (got " + quoted +
               (detail.empty() ? ")" : ": " + detail + ")");
        return false;
    };
    // A number: digits only, at most 2^32 - 1.
    const auto number = [&](std::string_view digits, uint32_t* value) {
        // A second dash is caught here: "1-2-3" leaves "2-3" as the last number.
        if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
            return refuse("");
        uint64_t wide = 0;
        // Parsing into 64 bits lets 4294967296 reach the limit test below; longer numbers that
        // overflow even this fail through ec.
        auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), wide);
        if (ec != std::errc() || end != digits.data() + digits.size() ||
            wide > std::numeric_limits<uint32_t>::max())
            return refuse(std::string(digits) + " is too large (at most 4294967295)");
        *value = static_cast<uint32_t>(wide);
        return true;
    };
    ParagraphRange parsed;
    const size_t dash = text.find('-');
    if (!number(text.substr(0, dash), &parsed.first)) return false;
    parsed.last = parsed.first;
    if (dash != std::string_view::npos) {
        const std::string_view last = text.substr(dash + 1);
        parsed.last = 0;
        if (!last.empty() && !number(last, &parsed.last)) return false;
        // A typed 0 must be refused here, or "3-0" would pass as the open range "3-".
        if (!last.empty() && parsed.last == 0) return refuse("");
    }
    if (parsed.first == 0 || (parsed.last != 0 && parsed.last < parsed.first)) return refuse("");
    *range = parsed;
    return true;
}

}  // namespace ewp4host
