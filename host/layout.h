// The page every format lays a document on, and the rules that turn the
// module's reports into a layout a reader can trust. The model builder mends
// each report with these rules, so a Document holds sound values only; the
// writers and the viewer place text by the same rules.
//
// Positions are twips (1440 per inch, 20 per point). "The line" is the
// documents' 10800-twip line; its left edge is the page's left margin.
//
// - The page: Letter, the line centred on it (720 twips each side, 1080
//   above and below). HTML also prints on A4, where the line still fits.
// - Indents: left from the line's left edge, right from its right edge, the
//   first line's start from the line's left edge. A first line left of the
//   left indent hangs: it starts at the ruler's margin, the rest at the indent.
// - Text before any ruler, and a ruler whose right margin leaves no room,
//   has the whole line: right indent 0.
// - A ruler wider than the line reaches the page's edge at most (a right
//   indent of -720); every paragraph keeps at least kMinTextTwips of line,
//   moving a left margin past the page back onto it.
// - Tab stops: positions from the line's left edge, sorted; a stop off the
//   page is dropped. Relative to a paragraph's left indent (StopFromIndent)
//   a stop left of it is negative.
// - The tab rule: a tab goes to the first stop past the text before it: a
//   ruler's stop, the indent of a hanging first line, or a default stop every
//   720 twips inside the right edge. With none left on the line, the tab
//   starts the next line and goes to the first stop past the left indent. The rulers count columns
//   of 12-point fixed-pitch text, 144 twips a character, which is how writers that cannot measure
//   (HTML) find the text's end; for proportional fonts they count the same width, as a word
//   processor's column ruler does.
// - Font sizes within 1 to 1638 points (0: not given, the documents' 12);
//   line heights from single (240) to 9.9 lines (2376).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "ewp4.h"
#include "host/document.h"

namespace ewp4host {

inline constexpr int32_t kLineTwips = EWP4_LINE_TWIPS;
inline constexpr int32_t kPageWidthTwips = 12240;  // Letter, 8.5 in
inline constexpr int32_t kPageHeightTwips = 15840;
inline constexpr int32_t kSideMarginTwips = (kPageWidthTwips - kLineTwips) / 2;
inline constexpr int32_t kTopMarginTwips = 1080;
inline constexpr int32_t kA4WidthTwips = 11906;  // 210 mm
inline constexpr int32_t kA4HeightTwips = 16838;
static_assert(kA4WidthTwips > kLineTwips, "the line fits on A4");

inline constexpr int32_t kColumnTwips = 144;  // one ruler column, one 12-point character
inline constexpr int32_t kDefaultTabTwips = 720;
inline constexpr int32_t kMinTextTwips = 1440;  // the narrowest line a paragraph gets
inline constexpr int32_t kMinFontPoints = 1;
inline constexpr int32_t kMaxFontPoints = 1638;
inline constexpr int32_t kDefaultFontPoints = 12;
inline constexpr int32_t kSingleLineTwips = 240;
inline constexpr int32_t kMaxLineTwips = 2376;

// The right edge of a paragraph's text, from the line's left edge.
inline int32_t RightEdge(const ParagraphFormat& f) { return kLineTwips - f.rightIndent; }
// Where the first line starts relative to the left indent: negative hangs.
inline int32_t FirstLineOffset(const ParagraphFormat& f) {
    return f.firstLineIndent - f.leftIndent;
}
// A stop's position relative to the paragraph's left indent.
inline int32_t StopFromIndent(const TabStop& stop, const ParagraphFormat& f) {
    return stop.position - f.leftIndent;
}

// The indents of a ruler report (left, right, first line as the module
// gives them), mended.
void SetRulerIndents(ParagraphFormat* f, int32_t left, int32_t right, int32_t firstLine);
// An indent mark inside a paragraph: the rest of it goes to the mark's
// left indent, mended; the first line keeps its start. (The mark's own
// first-line value counts from a tab entry, not from a position.)
void SetIndentMark(ParagraphFormat* f, int32_t left, int32_t right);
// The stops of a ruler, mended and sorted, for a paragraph of `f`'s indents.
void SetTabStops(ParagraphFormat* f, const TabStop* stops, size_t count);

// 0 stays 0; inline: every span's format is mended so.
inline int32_t SoundFontPoints(int32_t points) {
    return points == 0 ? 0 : std::clamp(points, kMinFontPoints, kMaxFontPoints);
}
int32_t SoundLineHeight(int32_t twips);

// Whether a tab after text that ends at `x` (from the line's left edge)
// finds no stop left on its line, and so starts the next line.
bool TabWrapsLine(const ParagraphFormat& f, int32_t x);
// The stop that tab goes to, on its line or on the next.
TabStop NextTabStop(const ParagraphFormat& f, int32_t x);

// The width of one character of fixed-pitch text of `points` (0: 12).
inline int32_t CharacterTwips(int32_t points) {
    return (points > 0 ? points : kDefaultFontPoints) * kColumnTwips / kDefaultFontPoints;
}

// Where the text after a tab starts, when the text before it ends at `x`
// and the text after it (up to the next tab) is `width` wide, of which
// `beforeAlignChar` comes before a decimal stop's character: aligned at
// the stop, never before x.
int32_t TabTarget(const TabStop& stop, int32_t x, int32_t width, int32_t beforeAlignChar);

// Where fixed-pitch text reaches on a paragraph's lines, for writers that
// place tabs by counting: lines break at spaces (or inside a word longer
// than the line), as a browser breaks pre-wrapped text.
class LineCursor {
public:
    explicit LineCursor(const ParagraphFormat& f)
        : format_(f), edge_(RightEdge(f)), x_(f.firstLineIndent), lineStart_(f.firstLineIndent) {}

    // One character `width` twips wide.
    void Character(bool space, int32_t width) {
        if (space) {
            // Spaces at a line's end hang past it; past the edge is all the same.
            x_ = std::min(x_, edge_) + width;
            word_ = 0;
            return;
        }
        if (x_ + width > edge_) {
            // The word moves to the next line, or breaks when it fills one.
            const bool wholeLine = x_ - word_ <= lineStart_;
            lineStart_ = format_.leftIndent;
            x_ = lineStart_ + (wholeLine ? 0 : word_);
            if (wholeLine) word_ = 0;
        }
        x_ += width;
        word_ += width;
    }
    // A tab: the stop it goes to (NextStop), the text after it `width`
    // wide with `beforeAlignChar` of it before a decimal stop's character.
    // The twips it spans to where that text starts, on the next line when
    // *nextLine says so.
    int32_t Tab(const TabStop& stop, int32_t width, int32_t beforeAlignChar, bool* nextLine) {
        *nextLine = TabWrapsLine(format_, x_);
        if (*nextLine) x_ = lineStart_ = format_.leftIndent;
        const int32_t target = TabTarget(stop, x_, width, beforeAlignChar);
        const int32_t span = target - x_;
        x_ = target;
        word_ = 0;
        return span;
    }
    TabStop NextStop() const { return NextTabStop(format_, x_); }
    // Where a tab with no text after it took the cursor, found before from
    // the same place: to x, on a new line when lineStarted.
    void TabbedTo(int32_t x, bool lineStarted) {
        if (lineStarted) lineStart_ = format_.leftIndent;
        x_ = x;
        word_ = 0;
    }
    int32_t x() const { return x_; }

private:
    const ParagraphFormat& format_;
    int32_t edge_;
    int32_t x_;
    int32_t lineStart_;
    int32_t word_ = 0;  // the width of the word the line ends in
};

}  // namespace ewp4host
