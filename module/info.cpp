// Information queries: fixed answers about the module, no instance needed.
#include <cstring>

#include "module/exports.h"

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
        case EWP4_QUERY_SAVE_BLOCK_SIZE: WriteU16(infoOut, EWP4_SAVE_BLOCK_SIZE); break;
        case EWP4_QUERY_READER_STATE_SIZE: WriteU16(infoOut, EWP4_READER_STATE_SIZE); break;
        case EWP4_QUERY_3: WriteU16(infoOut, 388); break;
        case EWP4_QUERY_4: WriteU16(infoOut, 400); break;
        case EWP4_QUERY_5: WriteU16(infoOut, 440); break;
        case EWP4_QUERY_6: WriteU16(infoOut, 1); break;
        case EWP4_QUERY_FILTER_ID: WriteU16(infoOut, EWP4_FILTER_ID); break;
        case EWP4_QUERY_BUILD_DATE: std::memcpy(infoOut, kBuildDate, sizeof kBuildDate); break;
        case EWP4_QUERY_BUILD_TIME: std::memcpy(infoOut, kBuildTime, sizeof kBuildTime); break;
        case EWP4_QUERY_10: WriteU16(infoOut, 0); break;
        case EWP4_QUERY_11: WriteU16(infoOut, 0); break;
        case EWP4_QUERY_MARKER: WriteU32(infoOut, EWP4_INFO_MARKER); break;
        case EWP4_QUERY_13: WriteU32(infoOut, 0); break;
        default: return 0;
    }
    return 1;
}

extern "C" EWP4_EXPORT int32_t VwDoSpecial(void) { return 0; }
