// The reader's memory of one document between calls. Its leading 428 bytes
// (position .. tabCount) are the reading point the host saves and restores.
#pragma once

#include <cstddef>
#include <cstdint>

struct InputStream;

struct FontEntry {
    uint16_t fontId;
    int16_t size;
};

struct TabEntry {
    int16_t kind;
    uint8_t alignChar;
    // In character columns; reports multiply it by EWP4_TWIPS_PER_COLUMN.
    int32_t column;
};

inline constexpr int kFontRows = 100;
inline constexpr int kFontRowsRead = 99;
inline constexpr int kMaxTabs = 60;

// Field order and sizes fix the saved bytes: whatever must survive a save has to stay at or before
// tabCount.
struct ReaderState {
    uint32_t position;
    uint8_t alignment;
    uint8_t reserved5;
    uint16_t fontIndex;
    uint16_t leftMargin;
    // A column on the same scale as leftMargin. With margins 10 and 75, a line body under 55 bytes
    // counts as short.
    uint16_t rightMargin;
    uint8_t attrFlags;
    uint8_t hasIndentTab;
    uint16_t reserved14;
    uint32_t rulerPos;
    int16_t fontSize;
    // Set by a format record; the next text record that does not run on then breaks the paragraph
    // whatever its length, and clears this.
    int16_t pageBreakPending;
    int16_t toggleAttrOn;
    FontEntry fonts[kFontRows];
    // ParseRuler restarts it at 0 and stops adding at kMaxTabs, but a restored value can be
    // larger, so it must be clamped before it bounds a walk over tabs.
    uint16_t tabCount;
    InputStream* stream;
    TabEntry tabs[kMaxTabs];
};

inline constexpr std::size_t kSaveBlockSize = 428;
// With 8-byte pointers: 440 bytes up to tabs, plus 60 rows of 8.
inline constexpr std::size_t kReaderStateSize = 920;

static_assert(sizeof(FontEntry) == 4);
static_assert(sizeof(TabEntry) == 8);
static_assert(offsetof(ReaderState, position) == 0);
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
static_assert(offsetof(ReaderState, fonts) == 26);
static_assert(offsetof(ReaderState, tabCount) == 426);
static_assert(offsetof(ReaderState, tabCount) + sizeof(uint16_t) == kSaveBlockSize);
// The 64-bit hosts' layout; with 4-byte pointers (the web build) the fields
// after the saved prefix move.
#if INTPTR_MAX == INT64_MAX
static_assert(offsetof(ReaderState, stream) == 432);
static_assert(offsetof(ReaderState, tabs) == 440);
static_assert(sizeof(ReaderState) == kReaderStateSize);
#endif
