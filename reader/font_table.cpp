// The font table record: rows of font identifier and size.
#include "reader/reader.h"

namespace {
constexpr uint32_t kRowTailBytes = 7;
// Entered after the kind byte: one word, then the count.
static_assert(EWP4_FONT_TABLE_COUNT_OFFSET == EWP4_FONT_TABLE_KIND_OFFSET + 3);
}  // namespace

int ReadFontTable(InputStream* stream, ProcBlock* block) {
    FontEntry* fonts = block->reader.fonts;
    StreamGetWord(stream);
    const auto count = static_cast<int16_t>(StreamGetWord(stream));
    for (int16_t row = 0; row < count;) {
        fonts[row].fontId = StreamGetWord(stream);
        StreamGetWord(stream);
        fonts[row].size = static_cast<int16_t>(static_cast<int16_t>(StreamGetWord(stream)) / 10);
        StreamSetPos(stream, StreamGetPos(stream) + kRowTailBytes);
        if (++row == EWP4_FONT_ROWS_READ) break;
    }
    return 1;
}
