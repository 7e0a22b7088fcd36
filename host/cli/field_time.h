// The date and time that date and time fields show.
#pragma once

#include <string>

namespace ewp4cli {

// "YYYY-MM-DD" and "HH:MM": of $SOURCE_DATE_EPOCH (seconds since 1970, in
// UTC) when it is set, as reproducible builds expect; else of now, local time.
void FieldDateAndTime(std::string* date, std::string* time);

}  // namespace ewp4cli
