// The text form of a paragraph range, as every front end takes it: "A-B",
// "A-" (to the end) or "A" (one paragraph), counted from 1, with A <= B.
#pragma once

#include <string>
#include <string_view>

#include "host/reading_index.h"

namespace ewp4host {

// False with the reason when the text is not a range. The reason quotes the
// whole text given and leaves the option's name to the caller:
// "takes A-B, A- or A, counted from 1, with A <= B (got '1-0')".
bool ParseParagraphRange(std::string_view text, ParagraphRange* range, std::string* why);

}  // namespace ewp4host
