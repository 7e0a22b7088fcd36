// The document as the host sees it after a conversion: paragraphs of spans.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/meanings.h"

namespace ewp4host {

// Twips: 1440 per inch, 20 per point. The values are sound: the rules that
// mend them, and the page they lie on, are host/layout.h's.
struct TabStop {
    TabKind kind = TabKind::Left;
    uint8_t alignChar = 0;  // decimal stops only
    int32_t position = 0;   // from the line's left edge
    bool operator==(const TabStop&) const = default;
};

struct ParagraphFormat {
    int32_t leftIndent = 0;       // from the line's left edge
    int32_t rightIndent = 0;      // from the right edge of the 10800-twip line
    int32_t firstLineIndent = 0;  // where the first line starts, from the line's left edge
    Alignment alignment = Alignment::Left;
    int32_t lineHeight = 240;
    std::vector<TabStop> tabStops;  // by position
    bool operator==(const ParagraphFormat&) const = default;
};

struct CharFormat {
    uint32_t attributes = 0;  // bit (1 << Attribute)
    int32_t fontId = -1;      // -1: no font selected yet
    int32_t fontSize = 0;     // points, 1 to 1638; 0: not given
    bool Has(Attribute a) const { return (attributes >> static_cast<int>(a)) & 1u; }
    bool operator==(const CharFormat&) const = default;
};

struct Span {
    enum class Kind : uint8_t { Text, Tab, Field };
    Kind kind = Kind::Text;
    std::string bytes;              // Text: the document's bytes (code page 437)
    Special field = Special::Date;  // Field: Date, Time, PageNumber or HardHyphen
    int32_t pageNumber = 0;         // Field PageNumber: its value
    uint32_t tabs = 1;              // Tab: so many tabs in a row, of one format
    CharFormat format;
};

// A paragraph, or one piece of a long one: a writer fed paragraph by
// paragraph gets a long paragraph in pieces of bounded size, each with the
// paragraph's format and page break (the first piece's hold: writers write
// them with the first), in order.
struct Paragraph {
    ParagraphFormat format;
    bool pageBreakBefore = false;
    bool continued = false;  // a piece after the paragraph's first
    bool more = false;       // more pieces of this paragraph follow
    std::vector<Span> spans;
};

struct Document {
    std::vector<Paragraph> paragraphs;
    uint32_t firstParagraph = 1;  // number of paragraphs[0] in the whole document
};

}  // namespace ewp4host
