// Documents to plain text and to HTML.
#pragma once

#include <string>

#include "host/document.h"

namespace ewp4host {

struct RenderOptions {
    // Date and time fields: these texts, or "[date]" and "[time]" when empty.
    std::string date;
    std::string time;
    std::string title;  // HTML page title
};

// The conversion moment as "YYYY-MM-DD" and "HH:MM", local time.
void CurrentDateAndTime(std::string* date, std::string* time);

// The text a field stands for (date, time, page number, hard hyphen).
std::string FieldText(const Span& span, const RenderOptions& options);

// UTF-8 text: one line per paragraph, tabs as tabs, a form feed before a
// paragraph that starts a new page.
std::string RenderText(const Document& document, const RenderOptions& options);

// One self-contained HTML5 page.
std::string RenderHtml(const Document& document, const RenderOptions& options);

}  // namespace ewp4host
