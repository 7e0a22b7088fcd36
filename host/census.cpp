#include "host/census.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "ewp4.h"

namespace ewp4host {
namespace {

uint16_t U16At(const std::vector<uint8_t>& file, size_t at) {
    return static_cast<uint16_t>(file[at] | (file[at + 1] << 8));
}

// The record the module's section walk reads as the font table.
bool IsFontTable(const std::vector<uint8_t>& file, size_t body, uint16_t length, uint8_t flags1) {
    return Ewp4MayHoldFontTable(length, flags1) &&
           body + EWP4_FONT_TABLE_COUNT_OFFSET + 2 <= file.size() &&
           file[body + EWP4_FONT_TABLE_KIND_OFFSET] == EWP4_FONT_TABLE_KIND;
}

void CountKind(int kind, RecordCensus* census) {
    switch (kind) {
        case EWP4_RECORD_EMPTY: ++census->empty; break;
        case EWP4_RECORD_RULER: ++census->ruler; break;
        case EWP4_RECORD_TEXT: ++census->text; break;
        case EWP4_RECORD_FORMAT: ++census->format; break;
        default: ++census->other; break;
    }
}

}  // namespace

bool TakeCensus(const std::string& path, uint32_t textStart, RecordCensus* census,
                std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = std::strerror(errno);
        return false;
    }
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    *census = RecordCensus{};
    size_t at = textStart;
    while (at + EWP4_RECORD_HEADER_SIZE <= file.size()) {
        const uint16_t length = U16At(file, at);
        const uint8_t flags1 = file[at + 2], flags2 = file[at + 3];
        const size_t body = at + EWP4_RECORD_HEADER_SIZE;
        const int kind = Ewp4RecordKind(length, flags1, flags2);
        if (kind == EWP4_RECORD_END) {
            census->endMarker = true;
            break;
        }
        if (IsFontTable(file, body, length, flags1)) {
            ++census->fontTable;
            // A negative count claims no rows (the module reads none), and
            // must not read as "no table".
            if (census->fontRows < 0)
                census->fontRows = std::max<int32_t>(
                    0, static_cast<int16_t>(U16At(file, body + EWP4_FONT_TABLE_COUNT_OFFSET)));
        } else {
            CountKind(kind, census);
        }
        at = body + length;
    }
    return true;
}

}  // namespace ewp4host
