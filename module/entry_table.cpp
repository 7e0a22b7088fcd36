// The table of entry points a host can fetch in one call, by interface version.
#include "module/exports.h"

namespace {

void SetEntry(void** table, int entry, void* value) { table[entry - 1] = value; }

template <typename Fn>
void* EntryOf(Fn* routine) {
    return reinterpret_cast<void*>(routine);
}

}  // namespace

extern "C" EWP4_EXPORT void VwGetRtns(void** entryTable, uint16_t version) {
    SetEntry(entryTable, 35, nullptr);
    SetEntry(entryTable, 36, nullptr);
    if (version == 0) return;

    void* const firstEntries[] = {
        EntryOf(VwStreamOpen), EntryOf(VwStreamSection), EntryOf(VwStreamRead),
        EntryOf(VwStreamTell), EntryOf(VwStreamSeek),    EntryOf(VwGetInfo),
        EntryOf(VwGetData),    EntryOf(VwSetData),       EntryOf(VwLocalUp),
        EntryOf(VwLocalDown),  EntryOf(VwAllocProc),     EntryOf(VwFreeProc),
        EntryOf(VwSetUser),    EntryOf(VwSetSoRtn),      EntryOf(SODummy),
    };
    for (int entry = 1; entry <= 15; ++entry) SetEntry(entryTable, entry, firstEntries[entry - 1]);
    SetEntry(entryTable, 16, nullptr);
    SetEntry(entryTable, 17, nullptr);
    SetEntry(entryTable, 18, EntryOf(SODummy));

    if (version > 18) SetEntry(entryTable, 19, EntryOf(VwDoSpecial));
    if (version > 22)
        for (int entry = 20; entry <= 23; ++entry) SetEntry(entryTable, entry, nullptr);
    if (version >= 30)
        for (int entry = 24; entry <= 34; ++entry) SetEntry(entryTable, entry, nullptr);
}
