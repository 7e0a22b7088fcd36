// The formats POST /convert/FORMAT writes: the converter's commands, each
// with the MIME type of its output.
#pragma once

#include <string_view>

#include "host/format_writer.h"

namespace ewp4service {

struct ServiceFormat {
    const char* name;  // as the converter's command and the URL say it
    ewp4host::Format format;
    bool trace;  // the module's output calls, not a writer's
    const char* mime;
    const char* extension;
};

inline constexpr ServiceFormat kServiceFormats[] = {
    {"text", ewp4host::Format::Text, false, "text/plain; charset=utf-8", ".txt"},
    {"html", ewp4host::Format::Html, false, "text/html; charset=utf-8", ".html"},
    {"md", ewp4host::Format::Markdown, false, "text/markdown; charset=utf-8", ".md"},
    {"docx", ewp4host::Format::Docx, false,
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", ".docx"},
    {"odt", ewp4host::Format::Odt, false, "application/vnd.oasis.opendocument.text", ".odt"},
    {"raw", ewp4host::Format::Text, true, "text/plain; charset=utf-8", ".trace"},
};

// The format of that name, or null.
const ServiceFormat* FormatNamed(std::string_view name);

}  // namespace ewp4service
