/*
 * Turns whole documents into the bytes of one output format and holds the small text helpers that
 * the writers share. Render gets a writer from MakeWriter, calls Begin once, Paragraph for each
 * paragraph in order, then End, while a sink collects the bytes in a string. The shorter overload
 * first gathers the fonts in use, and the format-named functions go through it.
 */
#include "host/render.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <set>

namespace ewp4host {

void FieldDateAndTimeOf(const std::tm& when, std::string* date, std::string* time) {
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &when);
    *date = buffer;
    std::strftime(buffer, sizeof buffer, "%H:%M", &when);
    *time = buffer;
}

void CurrentDateAndTime(std::string* date, std::string* time) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    // The Windows function takes its two arguments in the opposite order to the POSIX one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    FieldDateAndTimeOf(local, date, time);
}

std::string FieldText(const Span& span, const RenderOptions& options) {
    switch (span.field) {
        case Special::Date: return options.date.empty() ? "[date]" : options.date;
        case Special::Time: return options.time.empty() ? "[time]" : options.time;
        case Special::PageNumber: return std::to_string(span.pageNumber);
        // The hard hyphen ends here, as does any other field without a case of its own.
        default: return "-";
    }
}

void AppendRepeated(std::string* out, std::string_view unit, size_t count) {
    const size_t from = out->size(), size = unit.size() * count;
    // A zero count must leave here, since the append below writes one unit unconditionally. For 3
    // units of 8 bytes the copies then add 8, 8 and 8 to reach 24. The unit must not point into
    // *out, which the reserve may move.
    if (size == 0) return;
    out->reserve(from + size);
    out->append(unit);
    // Each copy doubles what is there; the room is there, so nothing moves.
    for (size_t filled = unit.size(); filled < size; filled = out->size() - from)
        out->append(out->data() + from, std::min(filled, size - filled));
}

void AppendPoints(std::string* out, int32_t twips) {
    // Below 1000 points a value has at most five significant digits, which
    // "%g" writes exactly: integer and hundredths without trailing zeros.
    if (twips > -20000 && twips < 20000) {
        char buffer[16];  // "-999.95pt" at most
        char* at = buffer;
        // The sign is written apart from the number because the integer part can be 0: -1 twip
        // gives "-", 0 and 5 hundredths, so "-0.05pt".
        if (twips < 0) *at++ = '-';
        const int32_t magnitude = twips < 0 ? -twips : twips;
        at = std::to_chars(at, std::end(buffer), magnitude / 20).ptr;
        // One twip is 5 hundredths of a point: 250 twips give 12 and 10 * 5 = 50, written
        // "12.5pt".
        if (const int32_t hundredths = magnitude % 20 * 5; hundredths != 0) {
            *at++ = '.';
            *at++ = static_cast<char>('0' + hundredths / 10);
            if (hundredths % 10 != 0) *at++ = static_cast<char>('0' + hundredths % 10);
        }
        *at++ = 'p';
        *at++ = 't';
        out->append(buffer, at);
        return;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%gpt", twips / 20.0);
    *out += buffer;
}

std::string Points(int32_t twips) {
    std::string out;
    AppendPoints(&out, twips);
    return out;
}

FontFamily FamilyOf(int32_t fontId) {
    static const FontFamily kFamilies[] = {
        {"Courier New", "monospace"}, {"Times New Roman", "serif"}, {"Arial", "sans-serif"}};
    // The cast keeps the index in 0 to 2 for negative ids too: -1 becomes 4294967295, which leaves
    // 0.
    return kFamilies[static_cast<uint32_t>(fontId) % 3];
}

std::vector<int32_t> FontsUsed(const Document& document) {
    // The set drops duplicates and gives the ascending order; negative ids are left out.
    std::set<int32_t> fonts;
    for (const Paragraph& p : document.paragraphs)
        for (const Span& s : p.spans)
            if (s.format.fontId >= 0) fonts.insert(s.format.fontId);
    return {fonts.begin(), fonts.end()};
}

std::string Render(Format format, const DocumentStart& start, const Document& document,
                   const RenderOptions& options) {
    std::string out;
    StringSink sink(&out);
    std::unique_ptr<FormatWriter> writer = MakeWriter(format, &sink, options);
    if (!writer) return out;
    writer->Begin(start);
    for (const Paragraph& p : document.paragraphs) writer->Paragraph(p);
    std::string error;
    // A failed End discards the partial output and its reason, so the caller sees the same empty
    // string as for a format without a writer.
    if (!writer->End(&error)) out.clear();
    return out;
}

std::string Render(Format format, const Document& document, const RenderOptions& options) {
    return Render(format, {FontsUsed(document)}, document, options);
}

std::string RenderText(const Document& document, const RenderOptions& options) {
    return Render(Format::Text, document, options);
}

std::string RenderHtml(const Document& document, const RenderOptions& options) {
    return Render(Format::Html, document, options);
}

std::string RenderMarkdown(const Document& document, const RenderOptions& options) {
    return Render(Format::Markdown, document, options);
}

}  // namespace ewp4host
