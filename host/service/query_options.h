// The options of a conversion in its query string, as the converter's:
// paragraphs=A-B (A-, A), fields=now|placeholder, name=FILE (the output's
// name and the document's title, when the body is not a form's file).
#pragma once

#include <functional>
#include <string>

#include "host/reading_index.h"

namespace ewp4service {

struct QueryOptions {
    ewp4host::ParagraphRange range;
    bool rangeGiven = false;
    bool placeholders = false;
    std::string name;
};

// Takes one query argument; false with the reason for an unknown key or a
// bad value.
bool TakeQueryOption(const std::string& key, const char* value, QueryOptions* options,
                     std::string* error);

}  // namespace ewp4service
