// Format records: a line spacing written as text, a page break, or
// special character 4, chosen by two selector bytes after the text.
#include "instance/output_routines.h"
#include "reader/reader.h"

namespace {

constexpr int32_t kTwipsPerTenthLine = 24;

bool IsDigit(uint8_t byte) { return static_cast<uint8_t>(byte - '0') <= 9; }

// Reads bytes until one of the stop bytes (which is consumed). The end of
// the input reads as 0xFF and stops every scan. The scan also stops at the
// end of the record: without that bound a file of many such records would
// rescan the rest of the file for each one. Reaching that end reports no
// spacing, just as reaching the end of the input does.
class BoundedScan {
public:
    BoundedScan(InputStream* stream, uint32_t budget) : stream_(stream), budget_(budget) {}

    bool SkipPast(uint8_t stopA, uint8_t stopB, uint8_t stopC) {
        for (; budget_ != 0; --budget_) {
            const auto byte = static_cast<uint8_t>(StreamGetByte(stream_));
            if (byte == stopA || byte == stopB || byte == stopC) {
                --budget_;
                return true;
            }
        }
        return false;
    }

private:
    InputStream* stream_;
    uint32_t budget_;
};

uint8_t Take(InputStream* stream) { return static_cast<uint8_t>(StreamGetByte(stream)); }

void ReadLineSpacing(InputStream* stream, ProcBlock* block, uint32_t bodyLength) {
    BoundedScan scan(stream, bodyLength);
    if (!scan.SkipPast(' ', 0xFF, 0xFF)) return;
    if (!scan.SkipPast(' ', 'g', 0xFF)) return;
    Take(stream);
    Take(stream);
    const uint8_t units = Take(stream);
    int32_t tenths = 0;
    if (Take(stream) == '.') {
        const uint8_t tenthsByte = Take(stream);
        if (!IsDigit(tenthsByte)) return;
        tenths = tenthsByte - '0';
    }
    if (IsDigit(units)) EmitLineHeight(block, ((units - '0') * 10 + tenths) * kTwipsPerTenthLine);
}

}  // namespace

void ReadFormatRecord(InputStream* stream, ProcBlock* block, uint16_t bodyLength) {
    const uint32_t bodyStart = StreamGetPos(stream);
    const uint16_t textLength = StreamGetWord(stream);
    const uint32_t selectorOffset = 2 + static_cast<uint16_t>(textLength + 1);
    // Selector bytes beyond the record select nothing. Reading them there
    // would cost a host refill far ahead and another back for every tiny
    // record; a well-formed record ends with its selectors.
    if (selectorOffset + 2 > bodyLength) return;
    StreamSetPos(stream, bodyStart + selectorOffset);
    const uint8_t selector1 = Take(stream);
    const uint8_t selector2 = Take(stream);

    if (selector1 == 8) {
        if (selector2 == 12) block->reader.pageBreakPending = 1;
        return;
    }
    if (selector1 == 10) {
        if (selector2 == 10) EmitSpecial(block, EWP4_SPECIAL_FORMAT_FEED);
        return;
    }
    if (selector1 != 6 || selector2 != 13) return;
    // The scan starts on the length field itself.
    StreamSetPos(stream, bodyStart);
    ReadLineSpacing(stream, block, bodyLength);
}
