// What the host makes of the codes the module reports: the one place where
// attribute, special, alignment and tab-stop codes (named in ewp4.h) get a
// meaning. The README shows the same table.
#pragma once

#include <cstdint>
#include <string_view>

#include "ewp4.h"

namespace ewp4host {

// Character attributes, one bit each in CharFormat::attributes.
enum class Attribute : uint8_t { Bold, Underline, Italic, Superscript, Subscript, Strike };
inline constexpr int kAttributeCount = 6;

// Special characters and fields.
enum class Special : uint8_t {
    Tab,         // move to the next tab stop
    PageBreak,   // start a new page
    PageNumber,  // the number of the current page
    HardHyphen,  // a hyphen that never breaks the line
    Date,        // the date of printing (conversion)
    Time,        // the time of printing (conversion)
};

enum class Alignment : uint8_t { Left, Center, Right, Justify };
enum class TabKind : uint8_t { Left, Right, Center, Decimal };

struct AttributeMeaning {
    int32_t code;
    Attribute attribute;
    std::string_view name;
};
struct SpecialMeaning {
    int32_t code;
    Special special;
    std::string_view name;
};

// The module's codes and what they mean here.
inline constexpr AttributeMeaning kAttributeMeanings[] = {
    {EWP4_ATTRIBUTE_BIT_04, Attribute::Bold, "bold"},
    {EWP4_ATTRIBUTE_BIT_08, Attribute::Underline, "underline"},
    {EWP4_ATTRIBUTE_BIT_40, Attribute::Italic, "italic"},
    {EWP4_ATTRIBUTE_BITS_40_80, Attribute::Superscript, "superscript"},
    {EWP4_ATTRIBUTE_BIT_80, Attribute::Subscript, "subscript"},
    {EWP4_ATTRIBUTE_TOGGLED, Attribute::Strike, "strike-through"},
};
inline constexpr SpecialMeaning kSpecialMeanings[] = {
    {EWP4_SPECIAL_TAB, Special::Tab, "tab"},
    {EWP4_SPECIAL_FORMAT_FEED, Special::PageBreak, "page break"},
    {EWP4_SPECIAL_BELL, Special::PageNumber, "page number"},
    {EWP4_SPECIAL_LINE_DRAW, Special::HardHyphen, "hard hyphen"},
    {EWP4_SPECIAL_DATE, Special::Date, "date"},
    {EWP4_SPECIAL_TIME, Special::Time, "time"},
};
// Indexed by alignment code and tab-stop kind, from 1.
inline constexpr Alignment kAlignments[] = {Alignment::Left, Alignment::Center, Alignment::Right,
                                            Alignment::Justify};
inline constexpr TabKind kTabKinds[] = {TabKind::Left, TabKind::Right, TabKind::Center,
                                        TabKind::Decimal};
static_assert(EWP4_ALIGN_LEFT == 1 && EWP4_ALIGN_CENTER == 2 && EWP4_ALIGN_RIGHT == 3 &&
              EWP4_ALIGN_JUSTIFY == 4);
static_assert(EWP4_TAB_LEFT == 1 && EWP4_TAB_RIGHT == 2 && EWP4_TAB_CENTER == 3 &&
              EWP4_TAB_DECIMAL == 4);

// Null when the code has no meaning here (it is then ignored).
inline const AttributeMeaning* AttributeForCode(int32_t code) {
    for (const AttributeMeaning& m : kAttributeMeanings)
        if (m.code == code) return &m;
    return nullptr;
}
inline const SpecialMeaning* SpecialForCode(int32_t code) {
    for (const SpecialMeaning& m : kSpecialMeanings)
        if (m.code == code) return &m;
    return nullptr;
}
// An unknown alignment code leaves the alignment as it was: false.
inline bool AlignmentForCode(int32_t code, Alignment* out) {
    if (code < EWP4_ALIGN_LEFT || code > EWP4_ALIGN_JUSTIFY) return false;
    *out = kAlignments[code - 1];
    return true;
}
// An unknown tab kind counts as a left stop.
inline TabKind TabKindForCode(uint32_t code) {
    return code >= EWP4_TAB_LEFT && code <= EWP4_TAB_DECIMAL ? kTabKinds[code - 1] : TabKind::Left;
}

}  // namespace ewp4host
