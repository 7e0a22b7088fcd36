// Information queries: fixed answers about the module, no instance needed.
#include <cstring>

#include "module/exports.h"
#include "reader/reader_state.h"

namespace {

void WriteU16(void* out, uint16_t value) { std::memcpy(out, &value, sizeof value); }
void WriteU32(void* out, uint32_t value) { std::memcpy(out, &value, sizeof value); }

// The compiler's own forms are exactly the ones the queries promise:
// "Mmm dd yyyy" (space before a single-digit day) and "hh:mm:ss".
constexpr char kBuildDate[] = __DATE__;
constexpr char kBuildTime[] = __TIME__;
static_assert(sizeof kBuildDate == 12 && sizeof kBuildTime == 9);

}  // namespace

extern "C" EWP4_EXPORT int32_t VwGetInfo(void* infoOut, uint16_t infoId) {
    switch (infoId) {
        case 1: WriteU16(infoOut, kSaveBlockSize); break;
        case 2: WriteU16(infoOut, kReaderStateSize); break;
        case 3: WriteU16(infoOut, 388); break;
        case 4: WriteU16(infoOut, 400); break;
        case 5: WriteU16(infoOut, 440); break;
        case 6: WriteU16(infoOut, 1); break;
        case 7: WriteU16(infoOut, EWP4_FILTER_ID); break;
        case 8: std::memcpy(infoOut, kBuildDate, sizeof kBuildDate); break;
        case 9: std::memcpy(infoOut, kBuildTime, sizeof kBuildTime); break;
        case 10: WriteU16(infoOut, 0); break;
        case 11: WriteU16(infoOut, 0); break;
        case 12: WriteU32(infoOut, EWP4_INFO_MARKER); break;
        case 13: WriteU32(infoOut, 0); break;
        default: return 0;
    }
    return 1;
}

extern "C" EWP4_EXPORT int32_t VwDoSpecial(void) { return 0; }
