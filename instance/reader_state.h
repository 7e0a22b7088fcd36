// The reader's memory of one document between calls. Its leading 428 bytes
// (position .. tabCount) are the reading point the host saves and restores.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ewp4.h"

// Only a pointer to the stream is kept here, so a forward declaration is enough.
struct InputStream;

struct FontEntry {
    uint16_t fontId;
    int16_t size;
};

// Eight bytes: alignChar sits at offset 2 and one padding byte follows it, so column starts at 4.
struct TabEntry {
    int16_t kind;
    uint8_t alignChar;
    int32_t column;
};

inline constexpr int kMaxTabs = 60;

struct ReaderState {
    uint32_t position;
    uint8_t alignment;
    uint8_t reserved5;
    uint16_t fontIndex;
    uint16_t leftMargin;
    uint16_t rightMargin;
    uint8_t attrFlags;
    uint8_t hasIndentTab;
    // Fills bytes 14 and 15, which puts rulerPos on its four-byte boundary at 16.
    uint16_t reserved14;
    uint32_t rulerPos;
    int16_t fontSize;
    int16_t pageBreakPending;
    int16_t toggleAttrOn;
    // The rows run from byte 26 up to tabCount at 426: 400 bytes, or 100 rows of 4. Another row
    // count would move tabCount and resize the save block.
    FontEntry fonts[EWP4_FONT_ROWS];
    uint16_t tabCount;
    // First field past the saved prefix: a saved reading point holds neither this pointer nor the
    // tab entries, only their count. Four padding bytes after 428 align it at 432.
    InputStream* stream;
    TabEntry tabs[kMaxTabs];
};

inline constexpr std::size_t kSaveBlockSize = EWP4_SAVE_BLOCK_SIZE;
inline constexpr std::size_t kReaderStateSize = EWP4_READER_STATE_SIZE;

static_assert(sizeof(FontEntry) == EWP4_FONT_ROW_SIZE);
static_assert(sizeof(TabEntry) == 8);
static_assert(offsetof(ReaderState, position) == EWP4_SAVE_POSITION_OFFSET);
static_assert(sizeof(ReaderState::position) == sizeof(uint32_t));
static_assert(offsetof(ReaderState, alignment) == 4);
static_assert(offsetof(ReaderState, fontIndex) == 6);
static_assert(offsetof(ReaderState, leftMargin) == 8);
static_assert(offsetof(ReaderState, rightMargin) == 10);
static_assert(offsetof(ReaderState, attrFlags) == 12);
static_assert(offsetof(ReaderState, hasIndentTab) == 13);
static_assert(offsetof(ReaderState, rulerPos) == 16);
static_assert(offsetof(ReaderState, fontSize) == 20);
static_assert(offsetof(ReaderState, pageBreakPending) == 22);
static_assert(offsetof(ReaderState, toggleAttrOn) == 24);
static_assert(offsetof(ReaderState, fonts) == EWP4_SAVE_FONTS_OFFSET);
static_assert(offsetof(FontEntry, fontId) == 0 && offsetof(FontEntry, size) == 2);
static_assert(EWP4_FONT_ROWS_READ <= EWP4_FONT_ROWS);
static_assert(offsetof(ReaderState, tabCount) == 426);
static_assert(offsetof(ReaderState, tabCount) + sizeof(uint16_t) == kSaveBlockSize);
// The 64-bit hosts' layout; with 4-byte pointers (the web build) the fields
// after the saved prefix move.
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(ReaderState, stream) == 432);
static_assert(offsetof(ReaderState, tabs) == 440);
// Sixty tabs of 8 bytes from offset 440 end at 920, where ProcBlock's routines begin.
static_assert(sizeof(ReaderState) == kReaderStateSize);
#endif
