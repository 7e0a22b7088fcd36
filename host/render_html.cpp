#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "host/cp437.h"
#include "host/render.h"

namespace ewp4host {
namespace {

using namespace std::string_view_literals;

constexpr int32_t kLineTwips = 10800;
constexpr int32_t kDefaultTabTwips = 720;

void Escape(std::string* out, char32_t c) {
    switch (c) {
        case '&': *out += "&amp;"sv; break;
        case '<': *out += "&lt;"sv; break;
        case '>': *out += "&gt;"sv; break;
        case '"': *out += "&quot;"sv; break;
        default: AppendUtf8(out, c);
    }
}

void EscapeText(std::string* out, const std::string& utf8) {
    for (char c : utf8) Escape(out, static_cast<unsigned char>(c));
}

// The escaped UTF-8 of one byte of the document, padded to eight bytes so
// that it is copied in one store: the first `length` bytes count.
struct HtmlOf437 {
    char bytes[7];
    uint8_t length;
};
using HtmlTable = std::array<HtmlOf437, 256>;

HtmlOf437 HtmlOf(std::string_view text) {
    HtmlOf437 html{};
    std::memcpy(html.bytes, text.data(), text.size());
    html.length = static_cast<uint8_t>(text.size());
    return html;
}

const HtmlTable& Cp437Html() {
    static const HtmlTable table = [] {
        HtmlTable t{};
        for (int b = 0; b < 256; ++b) {
            std::string html;
            Escape(&html, Cp437ToUnicode(static_cast<uint8_t>(b)));
            t[b] = HtmlOf(html);
        }
        return t;
    }();
    return table;
}

// A space after white space is a reference, which imports keep where they
// collapse spaces. *afterSpace: the last character was white space.
void AppendTextHtml(std::string* out, std::string_view bytes, bool* afterSpace) {
    static const HtmlOf437 kSpaceReference = HtmlOf("&#32;");
    const HtmlTable& table = Cp437Html();
    const size_t start = out->size();
    out->resize(start + sizeof(HtmlOf437) * bytes.size());
    char* to = out->data() + start;
    bool space = *afterSpace;
    for (unsigned char b : bytes) {
        const bool isSpace = b == ' ';
        const HtmlOf437& html = isSpace && space ? kSpaceReference : table[b];
        std::memcpy(to, &html, sizeof html);
        to += html.length;
        space = isSpace;
    }
    *afterSpace = space;
    out->resize(static_cast<size_t>(to - out->data()));
}

// Inline elements in a fixed nesting order.
struct InlineTag {
    Attribute attribute;
    std::string_view tag;
};
constexpr InlineTag kTags[] = {
    {Attribute::Bold, "b"},   {Attribute::Italic, "i"},        {Attribute::Underline, "u"},
    {Attribute::Strike, "s"}, {Attribute::Superscript, "sup"}, {Attribute::Subscript, "sub"},
};

std::string FontFamilyCss(int32_t fontId) {
    FontFamily family = FamilyOf(fontId);
    std::string name = family.name;
    if (name.find(' ') != std::string::npos) name = "'" + name + "'";
    return name + ", " + family.generic;
}

void AppendNumber(std::string* out, int32_t n) {
    char digits[12];
    const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, n);
    out->append(digits, r.ptr);
}

void OpenFormat(std::string* out, const CharFormat& f) {
    *out += "<span"sv;
    if (f.fontId >= 0) {
        *out += " class=\"f"sv;
        AppendNumber(out, f.fontId);
        *out += '"';
    }
    if (f.fontSize > 0) {
        *out += " style=\"font-size:"sv;
        AppendNumber(out, f.fontSize);
        *out += "pt\""sv;
    }
    *out += '>';
    if (f.attributes == 0) return;
    for (const InlineTag& t : kTags) {
        if (!f.Has(t.attribute)) continue;
        *out += '<';
        *out += t.tag;
        *out += '>';
    }
}

void CloseAttributes(std::string* out, const CharFormat& f) {
    for (auto t = std::rbegin(kTags); t != std::rend(kTags); ++t) {
        if (!f.Has(t->attribute)) continue;
        *out += "</"sv;
        *out += t->tag;
        *out += '>';
    }
}

void CloseFormat(std::string* out, const CharFormat& f) {
    if (f.attributes != 0) CloseAttributes(out, f);
    *out += "</span>"sv;
}

// *afterSpace: the last character was white space (or the paragraph starts).
void SpanHtml(std::string* out, const Span& span, const RenderOptions& options, bool* afterSpace) {
    OpenFormat(out, span.format);
    if (span.kind == Span::Kind::Text) {
        if (!span.bytes.empty()) AppendTextHtml(out, span.bytes, afterSpace);
    } else {
        if (span.field == Special::HardHyphen) {
            *out += "&#x2011;"sv;
        } else {
            *out += "<span class=\"field\">"sv;
            EscapeText(out, FieldText(span, options));
            *out += "</span>"sv;
        }
        *afterSpace = false;
    }
    CloseFormat(out, span.format);
}

// Where the text after each tab goes: the stops in order of position, then
// a default stop every half inch past the last one.
struct TabPlace {
    int32_t position;
    TabKind kind;
};
TabPlace NextStop(const std::vector<TabStop>& sorted, int32_t after) {
    for (const TabStop& s : sorted)
        if (s.position > after) return {s.position, s.kind};
    return {(after / kDefaultTabTwips + 1) * kDefaultTabTwips, TabKind::Left};
}

std::string ParagraphStyle(const ParagraphFormat& f) {
    static const char* const kAlign[] = {"left", "center", "right", "justify"};
    std::string style = "text-align:" + std::string(kAlign[static_cast<int>(f.alignment)]);
    if (f.leftIndent != 0) style += ";margin-left:" + Points(f.leftIndent);
    if (f.rightIndent != 0) style += ";margin-right:" + Points(f.rightIndent);
    // The first line starts at its own distance from the left edge (never
    // before the edge), the other lines at the left indent.
    int32_t firstLine = std::max<int32_t>(f.firstLineIndent, 0) - f.leftIndent;
    if (firstLine != 0) style += ";text-indent:" + Points(firstLine);
    if (f.lineHeight != 240) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ";line-height:%g", 1.2 * f.lineHeight / 240.0);
        style += buffer;
    }
    return style;
}

// What a paragraph format makes of a paragraph's markup: its style and the
// placed cell after each tab. Made once for each of the last few formats
// (documents switch among a few rulers), the cells as the tabs come.
class FormatMarkup {
public:
    // The format's style attribute with the end of the <p> element; the
    // format of Cell until the next call.
    const std::string& style(const ParagraphFormat& f) { return Use(f).style; }

    // The tab reference and the opening of the cell after tab `i`.
    const std::string& Cell(size_t i) {
        Made& m = made_[current_];
        while (m.cells.size() <= i) {
            TabPlace stop = NextStop(m.sorted, m.at);
            m.at = stop.position;
            static const char* const kShift[] = {"", ";transform:translateX(-100%)",
                                                 ";transform:translateX(-50%)",
                                                 ";transform:translateX(-100%)"};
            // The placed cells are out of the flow: the tab in it is what a
            // reader of the text (an import, a copy) sees between the
            // columns. Written as a reference, which imports keep where they
            // collapse a tab.
            m.cells.push_back("&#9;<span class=\"tab\" style=\"left:" +
                              Points(stop.position - m.format.leftIndent) +
                              kShift[static_cast<int>(stop.kind)] + "\">");
        }
        return m.cells[i];
    }

private:
    struct Made {
        bool used = false;
        ParagraphFormat format;
        std::string style;
        std::vector<TabStop> sorted;
        int32_t at = 0;  // the position of the last cell made
        std::vector<std::string> cells;
    };
    static constexpr size_t kKept = 8;

    Made& Use(const ParagraphFormat& f) {
        if (made_[current_].used && made_[current_].format == f) return made_[current_];
        for (size_t i = 0; i < kKept; ++i) {
            if (made_[i].used && made_[i].format == f) {
                current_ = i;
                return made_[i];
            }
        }
        current_ = replace_;
        replace_ = (replace_ + 1) % kKept;
        Made& m = made_[current_];
        m.used = true;
        m.format = f;
        m.style = " style=\"" + ParagraphStyle(f) + "\">";
        m.sorted = f.tabStops;
        std::stable_sort(m.sorted.begin(), m.sorted.end(), [](const TabStop& a, const TabStop& b) {
            return a.position < b.position;
        });
        m.at = std::max<int32_t>(f.firstLineIndent, 0);
        m.cells.clear();
        return m;
    }

    std::array<Made, kKept> made_;
    size_t current_ = 0;
    size_t replace_ = 0;  // the next one made takes this place
};

void ParagraphHtml(std::string* out, const Paragraph& p, const RenderOptions& options,
                   FormatMarkup& markup) {
    *out += "<p"sv;
    if (p.pageBreakBefore) *out += " class=\"page-break\""sv;
    *out += markup.style(p.format);
    size_t tabs = 0;
    bool afterSpace = true;
    for (const Span& span : p.spans) {
        if (span.kind != Span::Kind::Tab) {
            SpanHtml(out, span, options, &afterSpace);
            continue;
        }
        afterSpace = true;
        if (tabs > 0) *out += "</span>"sv;
        *out += markup.Cell(tabs++);
    }
    if (tabs > 0) *out += "</span>"sv;
    if (p.spans.empty()) *out += "<br>"sv;  // an empty <p> is dropped on import
    *out += "</p>\n"sv;
}

class HtmlWriter : public FormatWriter {
public:
    HtmlWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart& start) override {
        std::string head =
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
        EscapeText(&head, options_.title.empty() ? "Document" : options_.title);
        head +=
            "</title>\n<style>\n"
            "body{margin:0}\n"
            "@media screen{body{padding:24px 0;background:#e8e8e8}}\n"
            "main{box-sizing:content-box;width:" +
            Points(kLineTwips) +
            ";margin:0 auto;padding:0.75in;background:#fff;"
            "font:12pt 'Courier New',monospace;color:#000}\n"
            "p{margin:0;min-height:1.2em;line-height:1.2;white-space:pre-wrap;position:relative}\n"
            "p .tab{position:absolute;top:0;white-space:pre}\n"
            "p.page-break{break-before:page;page-break-before:always}\n"
            "@media screen{p.page-break{border-top:1px dashed #bbb}}\n"
            "@media print{main{padding:0}}\n";
        for (int32_t id : start.fontIds)
            head += ".f" + std::to_string(id) + "{font-family:" + FontFamilyCss(id) + "}\n";
        head += "</style>\n</head>\n<body>\n<main>\n";
        out_.bytes() += head;
    }

    void Paragraph(const ewp4host::Paragraph& p) override {
        ParagraphHtml(&out_.bytes(), p, options_, markup_);
        out_.Filled();
    }

    bool End(std::string*) override {
        out_.bytes() += "</main>\n</body>\n</html>\n";
        out_.Flush();
        return true;
    }

private:
    ChunkedOutput out_;
    RenderOptions options_;
    FormatMarkup markup_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeHtmlWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<HtmlWriter>(out, options);
}

}  // namespace ewp4host
