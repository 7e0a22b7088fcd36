// The paragraph format in force, reported with columns in twips.
#include "instance/output_routines.h"
#include "reader/reader.h"

void EmitParagraphFormat(ProcBlock* block) {
    const ReaderState& state = block->reader;
    const int32_t left = state.leftMargin * EWP4_TWIPS_PER_COLUMN;
    EmitProperty(block, EWP4_PROP_INDENTS, left,
                 EWP4_LINE_TWIPS - state.rightMargin * EWP4_TWIPS_PER_COLUMN, left);
    EmitProperty(block, EWP4_PROP_ALIGNMENT, state.alignment, 0, 0);
    EmitProperty(block, EWP4_PROP_TABS_BEGIN, 0, 0, 0);

    // A restored reading point may claim more rows than the table has.
    const int rows = state.tabCount < kMaxTabs ? state.tabCount : kMaxTabs;
    TabStopRecord stop{};
    for (int i = 0; i < rows; ++i) {
        const TabEntry& tab = state.tabs[i];
        stop.kind = static_cast<uint32_t>(tab.kind);
        stop.alignChar = tab.kind == EWP4_TAB_DECIMAL ? tab.alignChar : 0;
        stop.reserved = 0;
        stop.tabPosition = tab.column * EWP4_TWIPS_PER_COLUMN;
        EmitTabStop(block, &stop);
    }
    EmitProperty(block, EWP4_PROP_TABS_END, 0, 0, 0);
}
