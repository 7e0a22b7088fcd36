// Character attributes: the bits of the attribute byte as on/off reports.
// Inline: the text body reports them at every attribute change.
#pragma once

#include "instance/output_routines.h"
#include "reader/reader.h"

namespace attributes {

enum AttributeBit : uint8_t { kBit04 = 0x04, kBit08 = 0x08, kBit40 = 0x40, kBit80 = 0x80 };

}  // namespace attributes

// 0x40 with 0x80 is code 10 alone when switched on, but 10 then 11 when off.
// `report(code, state)` makes each report: the record loop's goes through
// the routine table, the text body's through the routine its read call
// looked up once.
template <typename Report>
[[gnu::always_inline]] inline void ReportAttributesOn(uint8_t flags, Report report) {
    using namespace attributes;
    if (!AttributesReported(flags)) return;
    if (flags & kBit04) report(EWP4_ATTRIBUTE_BIT_04, 1);
    if (flags & kBit08) report(EWP4_ATTRIBUTE_BIT_08, 1);
    if (flags & kBit40)
        report((flags & kBit80) ? EWP4_ATTRIBUTE_BITS_40_80 : EWP4_ATTRIBUTE_BIT_40, 1);
    if ((flags & kBit80) && !(flags & kBit40)) report(EWP4_ATTRIBUTE_BIT_80, 1);
}

template <typename Report>
[[gnu::always_inline]] inline void ReportAttributesOff(uint8_t flags, Report report) {
    using namespace attributes;
    if (!AttributesReported(flags)) return;
    if (flags & kBit04) report(EWP4_ATTRIBUTE_BIT_04, 0);
    if (flags & kBit08) report(EWP4_ATTRIBUTE_BIT_08, 0);
    if (flags & kBit40)
        report((flags & kBit80) ? EWP4_ATTRIBUTE_BITS_40_80 : EWP4_ATTRIBUTE_BIT_40, 0);
    if (flags & kBit80) report(EWP4_ATTRIBUTE_BIT_80, 0);
}

inline void EmitAttributesOn(ProcBlock* block) {
    ReportAttributesOn(block->reader.attrFlags, [block](int32_t code, int32_t state) {
        EmitProperty(block, EWP4_PROP_ATTRIBUTE, code, state, 0);
    });
}
