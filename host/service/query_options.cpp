#include "host/service/query_options.h"

#include <charconv>
#include <limits>
#include <optional>

namespace ewp4service {
namespace {

std::optional<uint32_t> Number(std::string_view text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || ec != std::errc() ||
        value > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    return static_cast<uint32_t>(value);
}

}  // namespace

bool ParseParagraphRange(const std::string& text, ewp4host::ParagraphRange* range,
                         std::string* error) {
    const std::string_view all = text;
    const size_t dash = all.find('-');
    std::optional<uint32_t> first = Number(all.substr(0, dash));
    std::optional<uint32_t> last = first;
    if (dash != std::string_view::npos) {
        const std::string_view tail = all.substr(dash + 1);
        last = tail.empty() ? std::optional<uint32_t>(0) : Number(tail);
    }
    if (!first || !last || *first == 0 || (*last != 0 && *last < *first)) {
        *error =
            "paragraphs takes A-B, A- or A, counted from 1 and at most 4294967295, with "
            "A <= B";
        return false;
    }
    range->first = *first;
    range->last = *last;
    return true;
}

bool TakeQueryOption(const std::string& key, const char* value, QueryOptions* options,
                     std::string* error) {
    const std::string text = value == nullptr ? "" : value;
    if (key == "paragraphs") {
        options->rangeGiven = true;
        return ParseParagraphRange(text, &options->range, error);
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
