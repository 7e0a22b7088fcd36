// The paragraph format in force, reported with columns in twips.
#include "module/output_routines.h"
#include "reader/reader.h"

namespace {
constexpr int32_t kTwipsPerColumn = 144;
constexpr int32_t kLineTwips = 10800;
constexpr int16_t kAlignedTab = 4;
}  // namespace

void EmitParagraphFormat(ProcBlock* block) {
    const ReaderState& state = block->reader;
    const int32_t left = state.leftMargin * kTwipsPerColumn;
    EmitProperty(block, EWP4_PROP_INDENTS, left, kLineTwips - state.rightMargin * kTwipsPerColumn,
                 left);
    EmitProperty(block, EWP4_PROP_ALIGNMENT, state.alignment, 0, 0);
    EmitProperty(block, EWP4_PROP_TABS_BEGIN, 0, 0, 0);

    // A restored reading point may claim more rows than the table has.
    const int rows = state.tabCount < kMaxTabs ? state.tabCount : kMaxTabs;
    TabStopRecord stop{};
    for (int i = 0; i < rows; ++i) {
        const TabEntry& tab = state.tabs[i];
        stop.kind = static_cast<uint32_t>(tab.kind);
        stop.alignChar = tab.kind == kAlignedTab ? tab.alignChar : 0;
        stop.reserved = 0;
        stop.tabPosition = tab.column * kTwipsPerColumn;
        EmitTabStop(block, &stop);
    }
    EmitProperty(block, EWP4_PROP_TABS_END, 0, 0, 0);
}
