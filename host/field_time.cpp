#include "host/field_time.h"

#include <charconv>
#include <cstdlib>
#include <ctime>

#include "host/render.h"

namespace ewp4host {
namespace {

// 9999-12-31 23:59:59 UTC: the last moment a four-digit year shows.
constexpr int64_t kLastSecond = 253402300799;

}  // namespace

std::optional<int64_t> ParseSourceDateEpoch(std::string_view text, std::string* error) {
    const auto invalid = [&](const char* why) {
        *error = "SOURCE_DATE_EPOCH='" + std::string(text) + "' " + why;
        return std::nullopt;
    };
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos)
        return invalid("is not a number of seconds since 1970 (digits only)");
    int64_t seconds = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (ec != std::errc() || end != text.data() + text.size() || seconds > kLastSecond)
        return invalid("is after the year 9999");
    return seconds;
}

bool SetFieldTime(FieldMode mode, const char* sourceDateEpoch, RenderOptions* options,
                  std::string* error) {
    options->date.clear();
    options->time.clear();
    if (mode == FieldMode::Placeholder) return true;
    if (sourceDateEpoch == nullptr || *sourceDateEpoch == '\0') {
        CurrentDateAndTime(&options->date, &options->time);
        return true;
    }
    const std::optional<int64_t> seconds = ParseSourceDateEpoch(sourceDateEpoch, error);
    if (!seconds) return false;
    const std::time_t at = static_cast<std::time_t>(*seconds);
    std::tm utc{};
#if defined(_WIN32)
    if (gmtime_s(&utc, &at) != 0) {
#else
    if (gmtime_r(&at, &utc) == nullptr) {
#endif
        *error = "SOURCE_DATE_EPOCH='" + std::string(sourceDateEpoch) + "' is out of range";
        return false;
    }
    FieldDateAndTimeOf(utc, &options->date, &options->time);
    return true;
}

bool SetFieldTimeFromEnvironment(FieldMode mode, RenderOptions* options, std::string* error) {
    return SetFieldTime(mode, std::getenv("SOURCE_DATE_EPOCH"), options, error);
}

}  // namespace ewp4host
