// Character attributes: the bits of the attribute byte as on/off reports.
#include "instance/output_routines.h"
#include "reader/reader.h"

namespace {

enum AttributeBit : uint8_t { kBit04 = 0x04, kBit08 = 0x08, kBit40 = 0x40, kBit80 = 0x80 };

void Report(ProcBlock* block, int32_t code, int32_t state) {
    EmitProperty(block, EWP4_PROP_ATTRIBUTE, code, state, 0);
}

}  // namespace

// 0x40 with 0x80 is code 10 alone when switched on, but 10 then 11 when off.
void EmitAttributesOn(ProcBlock* block) {
    const uint8_t flags = block->reader.attrFlags;
    if (!AttributesReported(flags)) return;
    if (flags & kBit04) Report(block, EWP4_ATTRIBUTE_BIT_04, 1);
    if (flags & kBit08) Report(block, EWP4_ATTRIBUTE_BIT_08, 1);
    if (flags & kBit40)
        Report(block, (flags & kBit80) ? EWP4_ATTRIBUTE_BITS_40_80 : EWP4_ATTRIBUTE_BIT_40, 1);
    if ((flags & kBit80) && !(flags & kBit40)) Report(block, EWP4_ATTRIBUTE_BIT_80, 1);
}

void EmitAttributesOff(ProcBlock* block) {
    const uint8_t flags = block->reader.attrFlags;
    if (!AttributesReported(flags)) return;
    if (flags & kBit04) Report(block, EWP4_ATTRIBUTE_BIT_04, 0);
    if (flags & kBit08) Report(block, EWP4_ATTRIBUTE_BIT_08, 0);
    if (flags & kBit40)
        Report(block, (flags & kBit80) ? EWP4_ATTRIBUTE_BITS_40_80 : EWP4_ATTRIBUTE_BIT_40, 0);
    if (flags & kBit80) Report(block, EWP4_ATTRIBUTE_BIT_80, 0);
}
