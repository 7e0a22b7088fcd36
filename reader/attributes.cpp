// Character attributes: the bits of the attribute byte as on/off reports.
#include "module/output_routines.h"
#include "reader/reader.h"

namespace {

enum AttributeBit : uint8_t { kBit2 = 0x04, kBit3 = 0x08, kBit4 = 0x40, kBit11 = 0x80 };
enum AttributeCode : int32_t { kCode2 = 2, kCode3 = 3, kCode4 = 4, kCode10 = 10, kCode11 = 11 };

void Report(ProcBlock* block, int32_t code, int32_t state) {
    EmitProperty(block, EWP4_PROP_ATTRIBUTE, code, state, 0);
}

}  // namespace

// 0x40 with 0x80 is code 10 alone when switched on, but 10 then 11 when off.
void EmitAttributesOn(ProcBlock* block) {
    const uint8_t flags = block->reader.attrFlags;
    if (!AttributesReported(flags)) return;
    if (flags & kBit2) Report(block, kCode2, 1);
    if (flags & kBit3) Report(block, kCode3, 1);
    if (flags & kBit4) Report(block, (flags & kBit11) ? kCode10 : kCode4, 1);
    if ((flags & kBit11) && !(flags & kBit4)) Report(block, kCode11, 1);
}

void EmitAttributesOff(ProcBlock* block) {
    const uint8_t flags = block->reader.attrFlags;
    if (!AttributesReported(flags)) return;
    if (flags & kBit2) Report(block, kCode2, 0);
    if (flags & kBit3) Report(block, kCode3, 0);
    if (flags & kBit4) Report(block, (flags & kBit11) ? kCode10 : kCode4, 0);
    if (flags & kBit11) Report(block, kCode11, 0);
}
