/*
 * Yields the date and time texts from SOURCE_DATE_EPOCH when it holds a non-negative whole number,
 * otherwise from the current time.
 */
#include "host/cli/field_time.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/render.h"

namespace ewp4cli {

void FieldDateAndTime(std::string* date, std::string* time) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    long long seconds = 0;
    const char* end = epoch == nullptr ? nullptr : epoch + std::strlen(epoch);
    // The number must fill the whole text: "86400" gives 1970-01-02, 00:00, while "86400x" falls
    // back to now.
    if (epoch == nullptr || *epoch == '\0' || std::from_chars(epoch, end, seconds).ptr != end ||
        seconds < 0) {
        ewp4host::CurrentDateAndTime(date, time);
        return;
    }
    const std::time_t at = static_cast<std::time_t>(seconds);
    std::tm utc{};
#if defined(_WIN32)
    gmtime_s(&utc, &at);
#else
    gmtime_r(&at, &utc);
#endif
    ewp4host::FieldDateAndTimeOf(utc, date, time);
}

}  // namespace ewp4cli
