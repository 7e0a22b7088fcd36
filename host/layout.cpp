#include "host/layout.h"

#include <algorithm>

namespace ewp4host {
namespace {

constexpr int32_t kPageEdge = kLineTwips + kSideMarginTwips;  // from the line's left edge

// The right edge a right indent leaves: none left of the left indent (the
// module's report before any ruler is such a one) means the whole line;
// room for the narrowest line past the left indent, none past the page.
int32_t SoundRightEdge(int32_t left, int32_t right) {
    const int64_t from = std::max(left, 0);
    int64_t edge = int64_t{kLineTwips} - right;
    if (edge <= from) edge = kLineTwips;
    edge = std::max(edge, from + kMinTextTwips);
    return static_cast<int32_t>(std::min<int64_t>(edge, kPageEdge));
}

void SetSides(ParagraphFormat* f, int32_t left, int32_t right) {
    const int32_t edge = SoundRightEdge(left, right);
    f->rightIndent = kLineTwips - edge;
    f->leftIndent = std::clamp(left, 0, edge - kMinTextTwips);
}

}  // namespace

void SetRulerIndents(ParagraphFormat* f, int32_t left, int32_t right, int32_t firstLine) {
    SetSides(f, left, right);
    f->firstLineIndent = std::clamp(firstLine, 0, RightEdge(*f) - kMinTextTwips);
}

void SetIndentMark(ParagraphFormat* f, int32_t left, int32_t right) {
    const int32_t firstLine = f->firstLineIndent;
    SetSides(f, left, right);
    f->firstLineIndent = std::clamp(firstLine, 0, RightEdge(*f) - kMinTextTwips);
}

void SetTabStops(ParagraphFormat* f, const TabStop* stops, size_t count) {
    // Every paragraph brings its ruler, most often the one before again.
    std::vector<TabStop>& kept = f->tabStops;
    if (std::equal(stops, stops + count, kept.begin(), kept.end())) return;
    kept.assign(stops, stops + count);
    std::erase_if(kept, [](const TabStop& s) { return s.position < 0 || s.position > kPageEdge; });
    const auto byPosition = [](const TabStop& a, const TabStop& b) {
        return a.position < b.position;
    };
    // Rulers list their stops from left to right: sorting is rarely needed.
    if (!std::is_sorted(kept.begin(), kept.end(), byPosition))
        std::stable_sort(kept.begin(), kept.end(), byPosition);
}

int32_t SoundLineHeight(int32_t twips) {
    return std::clamp(twips, kSingleLineTwips, kMaxLineTwips);
}

namespace {

// The first stop past x on x's line, or none (position past the edge).
TabStop StopOnLine(const ParagraphFormat& f, int32_t x) {
    // Default stops only follow the ruler's last stop, as in word processors.
    const auto past = std::find_if(f.tabStops.begin(), f.tabStops.end(),
                                   [&](const TabStop& s) { return s.position > x; });
    TabStop next =
        past != f.tabStops.end()
            ? *past
            : TabStop{TabKind::Left, 0, (std::max(x, 0) / kDefaultTabTwips + 1) * kDefaultTabTwips};
    // The indent of a hanging first line is a stop of its own.
    if (f.firstLineIndent < f.leftIndent && x < f.leftIndent && f.leftIndent < next.position)
        next = {TabKind::Left, 0, f.leftIndent};
    // A ruler's stop may stand at the right edge; a default one must be inside it.
    const int32_t edge = RightEdge(f);
    if (next.position > edge || (past == f.tabStops.end() && next.position == edge))
        next.position = kPageWidthTwips;  // none
    return next;
}

}  // namespace

bool TabWrapsLine(const ParagraphFormat& f, int32_t x) {
    return StopOnLine(f, x).position > RightEdge(f);
}

TabStop NextTabStop(const ParagraphFormat& f, int32_t x) {
    if (const TabStop onLine = StopOnLine(f, x); onLine.position <= RightEdge(f)) return onLine;
    const TabStop next = StopOnLine(f, f.leftIndent);
    return next.position <= RightEdge(f) ? next : TabStop{TabKind::Left, 0, f.leftIndent};
}

int32_t TabTarget(const TabStop& stop, int32_t x, int32_t width, int32_t beforeAlignChar) {
    int32_t start = stop.position;
    switch (stop.kind) {
        case TabKind::Left: break;
        case TabKind::Right: start -= width; break;
        case TabKind::Center: start -= width / 2; break;
        case TabKind::Decimal: start -= beforeAlignChar; break;
    }
    return std::max(start, x);
}

}  // namespace ewp4host
