// Whole documents to each output format, through the paragraph writers of
// host/format_writer.h; and what the formats share.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

#include "host/document.h"
#include "host/format_writer.h"

namespace ewp4host {

// A moment as the date and time fields show it: "YYYY-MM-DD" and "HH:MM".
void FieldDateAndTimeOf(const std::tm& when, std::string* date, std::string* time);
// The conversion moment so, in local time.
void CurrentDateAndTime(std::string* date, std::string* time);

// The text a field stands for (date, time, page number, hard hyphen).
std::string FieldText(const Span& span, const RenderOptions& options);

// Twips as points, "12pt", "-0.05pt", as printf's "%gpt" writes twips / 20.
std::string Points(int32_t twips);
// The same at the end of *out, with no string of its own (a writer's inner loop).
void AppendPoints(std::string* out, int32_t twips);

// `unit` `count` times at the end of *out, in a few copies (a run of tabs).
void AppendRepeated(std::string* out, std::string_view unit, size_t count);

// Font ids carry no names: each id gets a generic family in turn.
struct FontFamily {
    const char* name;     // a common font of the family
    const char* generic;  // serif, sans-serif or monospace
};
FontFamily FamilyOf(int32_t fontId);

// The fonts the spans of a document select, ascending.
std::vector<int32_t> FontsUsed(const Document& document);

// The whole output of `format` for `document`; empty when this build has no
// writer for the format. Without a start, the fonts declared are those used.
std::string Render(Format format, const DocumentStart& start, const Document& document,
                   const RenderOptions& options);
std::string Render(Format format, const Document& document, const RenderOptions& options);

// UTF-8 text: one line per paragraph, tabs as tabs, a form feed before a
// paragraph that starts a new page.
std::string RenderText(const Document& document, const RenderOptions& options);

// One self-contained HTML5 page.
std::string RenderHtml(const Document& document, const RenderOptions& options);

// The HTML page's parts, for a page that lays out its own sheet (the
// viewer): the style sheet (what <style> holds) of a document with these
// fonts, and paragraphs' markup as <main> holds it.
std::string HtmlStyleSheet(const DocumentStart& start);
std::string HtmlParagraphs(const std::vector<Paragraph>& paragraphs, const RenderOptions& options);

// CommonMark with strike-through as ~~text~~.
std::string RenderMarkdown(const Document& document, const RenderOptions& options);

}  // namespace ewp4host
