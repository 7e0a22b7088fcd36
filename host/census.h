// A count of a document's records by kind, for `ewp4 info`. The host walks
// the record frames itself by the rules ewp4.h publishes (a length, two flag
// bytes, the body) and steps over every body by its length; it interprets no
// body but the font table's row count. A record the module's section walk
// would read as a font table counts as one, whatever kind the text loop reads
// it as, so that every record counts once.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ewp4host {

struct RecordCensus {
    uint32_t text = 0, empty = 0, ruler = 0, format = 0, fontTable = 0, other = 0;
    int32_t fontRows = -1;   // rows the first font table claims; -1: no table
    bool endMarker = false;  // false: the file ends before the end marker
};

// Walks from textStart; false with the reason when the file cannot be read.
bool TakeCensus(const std::string& path, uint32_t textStart, RecordCensus* census,
                std::string* error);
// The same over a document in memory, which cannot fail.
void TakeCensus(std::string_view bytes, uint32_t textStart, RecordCensus* census);

}  // namespace ewp4host
