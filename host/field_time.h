// The date and time that date and time fields show, the same rule for
// every front end: now (local time), placeholders ([date], [time]), or
// $SOURCE_DATE_EPOCH (UTC) when it is set, for reproducible output.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/format_writer.h"

namespace ewp4host {

enum class FieldMode { Now, Placeholder };

// SOURCE_DATE_EPOCH's value: decimal digits only, a year up to 9999.
// None with the reason for anything else ("abc", "-5", "1e9", too large).
std::optional<int64_t> ParseSourceDateEpoch(std::string_view text, std::string* error);

// Sets options->date and ->time for `mode`. `sourceDateEpoch` is the
// environment's value (null when unset; an empty value counts as unset).
// False with the reason when it is set and invalid: an error, never
// silently another time.
bool SetFieldTime(FieldMode mode, const char* sourceDateEpoch, RenderOptions* options,
                  std::string* error);
// The same with the process's $SOURCE_DATE_EPOCH.
bool SetFieldTimeFromEnvironment(FieldMode mode, RenderOptions* options, std::string* error);

}  // namespace ewp4host
