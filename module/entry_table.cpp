// The table of entry points a host can fetch in one call, by interface version.
#include "module/exports.h"

namespace {

// Entry numbers are 1-based, so entry 1 goes to table[0].
void SetEntry(void** table, int entry, void* value) { table[entry - 1] = value; }

// Drops the routine's signature to fit the untyped table; the caller must cast each entry back to
// its exact type before calling it.
template <typename Fn>
void* EntryOf(Fn* routine) {
    return reinterpret_cast<void*>(routine);
}

// Both ends are included: 35 to 36 clears table[34] and table[35].
void SetNull(void** table, int firstEntry, int lastEntry) {
    for (int entry = firstEntry; entry <= lastEntry; ++entry) SetEntry(table, entry, nullptr);
}

}  // namespace

extern "C" EWP4_EXPORT void VwGetRtns(void** entryTable, uint16_t version) {
    // Done before the version is looked at, so even a version 0 caller must pass a table with room
    // for 36 entries.
    SetNull(entryTable, 35, 36);
    if (version == 0) return;

    SetEntry(entryTable, EWP4_ENTRY_STREAM_OPEN, EntryOf(VwStreamOpen));
    SetEntry(entryTable, EWP4_ENTRY_STREAM_SECTION, EntryOf(VwStreamSection));
    SetEntry(entryTable, EWP4_ENTRY_STREAM_READ, EntryOf(VwStreamRead));
    SetEntry(entryTable, EWP4_ENTRY_STREAM_TELL, EntryOf(VwStreamTell));
    SetEntry(entryTable, EWP4_ENTRY_STREAM_SEEK, EntryOf(VwStreamSeek));
    SetEntry(entryTable, EWP4_ENTRY_GET_INFO, EntryOf(VwGetInfo));
    SetEntry(entryTable, EWP4_ENTRY_GET_DATA, EntryOf(VwGetData));
    SetEntry(entryTable, EWP4_ENTRY_SET_DATA, EntryOf(VwSetData));
    SetEntry(entryTable, EWP4_ENTRY_LOCAL_UP, EntryOf(VwLocalUp));
    SetEntry(entryTable, EWP4_ENTRY_LOCAL_DOWN, EntryOf(VwLocalDown));
    SetEntry(entryTable, EWP4_ENTRY_ALLOC_PROC, EntryOf(VwAllocProc));
    SetEntry(entryTable, EWP4_ENTRY_FREE_PROC, EntryOf(VwFreeProc));
    SetEntry(entryTable, EWP4_ENTRY_SET_USER, EntryOf(VwSetUser));
    SetEntry(entryTable, EWP4_ENTRY_SET_SO_RTN, EntryOf(VwSetSoRtn));
    SetEntry(entryTable, EWP4_ENTRY_DUMMY, EntryOf(SODummy));
    SetNull(entryTable, 16, 17);
    SetEntry(entryTable, EWP4_ENTRY_DUMMY_AGAIN, EntryOf(SODummy));

    // Newer versions add entries on top of the common set. Version 20 gets VwDoSpecial but neither
    // null range below, version 25 also gets nulls in 20 to 23, and version 30 in 24 to 34. Slots
    // a version does not reach keep what the host had there.
    if (version > 18) SetEntry(entryTable, EWP4_ENTRY_DO_SPECIAL, EntryOf(VwDoSpecial));
    if (version > 22) SetNull(entryTable, 20, 23);
    if (version >= 30) SetNull(entryTable, 24, 34);
}
