#include "host/census.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

namespace ewp4host {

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
    while (at + 4 <= file.size()) {
        uint32_t length = file[at] | (file[at + 1] << 8);
        uint8_t f1 = file[at + 2], f2 = file[at + 3];
        size_t body = at + 4;
        if (length == 0xFFFF) {
            census->endMarker = true;
            break;
        }
        if (length == 0) {
            ++census->empty;
        } else if ((f1 & 0x08) && !(f2 & 0x02)) {
            ++census->ruler;
        } else if (!(f1 & 0xEB) && !(f2 & 0x4A)) {
            ++census->text;
        } else if ((f1 & 0xEF) == 0xC0 && (f2 & 0x5A) == 0x48) {
            ++census->format;
        } else if ((f1 & 0x80) && length > 15 && body + 7 <= file.size() &&
                   file[body + 2] == 0x09) {
            ++census->fontTable;
            // A negative count claims no rows (the module reads none), and
            // must not read as "no table".
            if (census->fontRows < 0)
                census->fontRows = std::max<int32_t>(
                    0, static_cast<int16_t>(file[body + 5] | (file[body + 6] << 8)));
        } else {
            ++census->other;
        }
        at = body + length;
    }
    return true;
}

}  // namespace ewp4host
