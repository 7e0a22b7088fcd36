// The paragraph format in force, reported with columns in twips.
#include "instance/output_routines.h"
#include "reader/reader.h"

namespace {

// Every read and every ruler reports the whole tab list, so the routine is
// looked up once for the list, not once for each stop: a routine never
// re-enters the module during a read, so it cannot change in between.
void EmitTabStops(ProcBlock* block, const ReaderState& state) {
    const auto emit = RegisteredRoutine<EmitTabStopFn>(block, EWP4_RTN_TAB_STOP);
    if (emit == nullptr) return;
    void* const user1 = block->userValue1;
    void* const user2 = block->userValue2;
    // A restored reading point may claim more rows than the table has.
    const int rows = state.tabCount < kMaxTabs ? state.tabCount : kMaxTabs;
    TabStopRecord stop{};
    for (const TabEntry* tab = state.tabs; tab != state.tabs + rows; ++tab) {
        stop.kind = static_cast<uint32_t>(tab->kind);
        stop.alignChar = tab->kind == EWP4_TAB_DECIMAL ? tab->alignChar : 0;
        stop.reserved = 0;
        stop.tabPosition = tab->column * EWP4_TWIPS_PER_COLUMN;
        emit(&stop, user1, user2);
    }
}

}  // namespace

void EmitParagraphFormat(ProcBlock* block) {
    const ReaderState& state = block->reader;
    const int32_t left = state.leftMargin * EWP4_TWIPS_PER_COLUMN;
    EmitProperty(block, EWP4_PROP_INDENTS, left,
                 EWP4_LINE_TWIPS - state.rightMargin * EWP4_TWIPS_PER_COLUMN, left);
    EmitProperty(block, EWP4_PROP_ALIGNMENT, state.alignment, 0, 0);
    EmitProperty(block, EWP4_PROP_TABS_BEGIN, 0, 0, 0);
    EmitTabStops(block, state);
    EmitProperty(block, EWP4_PROP_TABS_END, 0, 0, 0);
}
