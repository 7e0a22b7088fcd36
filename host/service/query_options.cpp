#include "host/service/query_options.h"

#include "host/paragraph_range.h"

namespace ewp4service {

bool TakeQueryOption(const std::string& key, const char* value, QueryOptions* options,
                     std::string* error) {
    const std::string text = value == nullptr ? "" : value;
    if (key == "paragraphs") {
        options->rangeGiven = true;
        if (ewp4host::ParseParagraphRange(text, &options->range, error)) return true;
        *error = "paragraphs " + *error;
        return false;
    }
    if (key == "fields") {
        if (text != "now" && text != "placeholder") {
            *error = "fields takes 'now' or 'placeholder'";
            return false;
        }
        options->placeholders = text == "placeholder";
        return true;
    }
    if (key == "name") {
        if (text.empty() || text.size() > 255) {
            *error = "name takes a file name of 1 to 255 bytes";
            return false;
        }
        options->name = text;
        return true;
    }
    *error = "unknown option '" + key + "' (options: paragraphs, fields, name)";
    return false;
}

}  // namespace ewp4service
