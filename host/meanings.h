// What the host makes of the numbers the module reports: the one place where
// attribute, special, alignment and tab-stop codes get a meaning. The README
// shows the same table; change both together.
#pragma once

#include <cstdint>
#include <string_view>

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
    {2, Attribute::Bold, "bold"},
    {3, Attribute::Underline, "underline"},
    {4, Attribute::Italic, "italic"},
    {10, Attribute::Superscript, "superscript"},
    {11, Attribute::Subscript, "subscript"},
    {12, Attribute::Strike, "strike-through"},
};
inline constexpr SpecialMeaning kSpecialMeanings[] = {
    {1, Special::Tab, "tab"},
    {4, Special::PageBreak, "page break"},
    {6, Special::PageNumber, "page number"},
    {7, Special::HardHyphen, "hard hyphen"},
    {9, Special::Date, "date"},
    {10, Special::Time, "time"},
};
// Alignment codes 1 to 4, tab-stop kinds 1 to 4.
inline constexpr Alignment kAlignments[] = {Alignment::Left, Alignment::Center, Alignment::Right,
                                            Alignment::Justify};
inline constexpr TabKind kTabKinds[] = {TabKind::Left, TabKind::Right, TabKind::Center,
                                        TabKind::Decimal};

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
    if (code < 1 || code > 4) return false;
    *out = kAlignments[code - 1];
    return true;
}
// An unknown tab kind counts as a left stop.
inline TabKind TabKindForCode(uint32_t code) {
    return code >= 1 && code <= 4 ? kTabKinds[code - 1] : TabKind::Left;
}

}  // namespace ewp4host
