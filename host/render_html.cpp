#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/cp437.h"
#include "host/layout.h"
#include "host/render.h"

namespace ewp4host {
namespace {

using namespace std::string_view_literals;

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

std::string ParagraphStyle(const ParagraphFormat& f) {
    static const char* const kAlign[] = {"left", "center", "right", "justify"};
    std::string style = "text-align:" + std::string(kAlign[static_cast<int>(f.alignment)]);
    if (f.leftIndent != 0) style += ";margin-left:" + Points(f.leftIndent);
    // A ruler wider than the line reaches into the page's margin, on paper
    // no further than the paper's edge (--edge, in the style sheet).
    if (f.rightIndent > 0) style += ";margin-right:" + Points(f.rightIndent);
    if (f.rightIndent < 0) style += ";margin-right:max(" + Points(f.rightIndent) + ",var(--edge))";
    if (const int32_t firstLine = FirstLineOffset(f); firstLine != 0)
        style += ";text-indent:" + Points(firstLine);
    if (f.lineHeight != kSingleLineTwips) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, ";line-height:%g", 1.2 * f.lineHeight / 240.0);
        style += buffer;
    }
    return style;
}

// The style attribute of each of the last few paragraph formats, made once
// (documents switch among a few rulers).
class FormatMarkup {
public:
    // The format's style attribute with the end of the <p> element.
    const std::string& style(const ParagraphFormat& f) {
        if (made_[current_].used && made_[current_].format == f) return made_[current_].style;
        for (size_t i = 0; i < kKept; ++i) {
            if (made_[i].used && made_[i].format == f) {
                current_ = i;
                return made_[i].style;
            }
        }
        current_ = replace_;
        replace_ = (replace_ + 1) % kKept;
        Made& m = made_[current_];
        m.used = true;
        m.format = f;
        m.style = " style=\"" + ParagraphStyle(f) + "\">";
        return m.style;
    }

private:
    struct Made {
        bool used = false;
        ParagraphFormat format;
        std::string style;
    };
    static constexpr size_t kKept = 8;
    std::array<Made, kKept> made_;
    size_t current_ = 0;
    size_t replace_ = 0;  // the next one made takes this place
};

// The fixed-pitch width of the text after the tab at `spans[tab]`, up to
// the next tab, and of its part before `alignChar` (all of it without one).
void MeasureAfterTab(const std::vector<Span>& spans, size_t tab, uint8_t alignChar,
                     const RenderOptions& options, int32_t* width, int32_t* beforeAlignChar) {
    // Wider than the page is as wide as the page: the sums stay small.
    int64_t sum = 0, before = -1;
    for (size_t i = tab + 1; i < spans.size() && spans[i].kind != Span::Kind::Tab; ++i) {
        const Span& span = spans[i];
        const int64_t each = CharacterTwips(span.format.fontSize);
        if (span.kind == Span::Kind::Field) {
            sum += each * static_cast<int64_t>(FieldText(span, options).size());
            continue;
        }
        if (before < 0 && alignChar != 0) {
            if (const size_t at = span.bytes.find(static_cast<char>(alignChar));
                at != std::string::npos)
                before = sum + each * static_cast<int64_t>(at);
        }
        sum += each * static_cast<int64_t>(span.bytes.size());
    }
    if (before < 0) before = sum;
    *width = static_cast<int32_t>(std::min<int64_t>(sum, kPageWidthTwips));
    *beforeAlignChar = static_cast<int32_t>(std::min<int64_t>(before, kPageWidthTwips));
}

void AdvanceCursor(LineCursor* cursor, const Span& span, const RenderOptions& options) {
    const int32_t each = CharacterTwips(span.format.fontSize);
    if (span.kind == Span::Kind::Field) {
        for (char c : FieldText(span, options)) cursor->Character(c == ' ', each);
        return;
    }
    for (char c : span.bytes) cursor->Character(c == ' ', each);
}

// Each tab is an inline box in the flow, as wide as the way from the text
// before it to where the text after it starts (host/layout.h places it), so
// every line wraps at the right margin and nothing overprints, whatever the
// real widths are. The tab character inside is what a reader of the text
// (an import, a copy) sees; written as a reference, which imports keep where
// they collapse a tab.
//
// A long paragraph comes in pieces: its start with the first, its end with
// the last, and the line's place carried across (a tab's text reaching into
// the next piece counts as long as the line).
class ParagraphMarkup {
public:
    void Write(std::string* out, const Paragraph& p, const RenderOptions& options,
               FormatMarkup& markup) {
        if (!p.continued) {
            *out += "<p"sv;
            if (p.pageBreakBefore) *out += " class=\"page-break\""sv;
            *out += markup.style(p.format);
            if (!(p.format == format_)) tabsBeforeTab_.clear();
            format_ = p.format;
            cursor_.emplace(format_);
            afterSpace_ = true;
            empty_ = true;
        }
        if (!p.spans.empty()) empty_ = false;
        for (size_t i = 0; i < p.spans.size(); ++i) {
            const Span& span = p.spans[i];
            if (span.kind == Span::Kind::Tab) {
                // Every tab of a run but the last has a tab right after it.
                if (span.tabs > 1) TabsBeforeTab(out, span.tabs - 1);
                Tab(out, p, i, options);
            } else {
                SpanHtml(out, span, options, &afterSpace_);
                AdvanceCursor(&*cursor_, span, options);
            }
        }
        if (p.more) return;
        if (empty_) *out += "<br>"sv;  // an empty <p> is dropped on import
        *out += "</p>\n"sv;
    }

private:
    void Tab(std::string* out, const Paragraph& p, size_t i, const RenderOptions& options) {
        afterSpace_ = true;
        const TabStop stop = cursor_->NextStop();
        const uint8_t alignChar = stop.kind != TabKind::Decimal ? 0
                                  : stop.alignChar != 0         ? stop.alignChar
                                                                : '.';
        int32_t width, beforeAlignChar;
        MeasureAfterTab(p.spans, i, alignChar, options, &width, &beforeAlignChar);
        if (p.more && !p.spans.empty() &&
            std::none_of(p.spans.begin() + i + 1, p.spans.end(),
                         [](const Span& s) { return s.kind == Span::Kind::Tab; }))
            width = beforeAlignChar = kPageWidthTwips;
        bool nextLine;
        const int32_t reach = cursor_->Tab(stop, width, beforeAlignChar, &nextLine);
        AppendTab(out, reach, nextLine);
    }

    static void AppendTab(std::string* out, int32_t reach, bool nextLine) {
        if (nextLine) *out += "<span class=\"tab-line\"></span>"sv;
        *out += "<span class=\"tab\" style=\"width:"sv;
        AppendPoints(out, reach);
        *out += "\">&#9;</span>"sv;
    }

    // Where a tab with a tab right after it goes depends on where the line
    // is only: its markup is made once from each place, for the paragraph's
    // format, and each one knows the next. A line's tabs repeat on the
    // next, so a long run goes round the same places: from a place it comes
    // back to, the markup of the whole lap is made once too.
    struct TabBeforeTab {
        int32_t from, to;
        bool nextLine;
        std::string markup;
        int32_t next = -1;  // the one from `to`, once known
        bool lapKnown = false;
        uint32_t lapTabs = 0;  // 0: no lap back here within kLongestLap
        bool lapStartsLine = false;
        std::string lap;
    };

    void TabsBeforeTab(std::string* out, uint32_t count) {
        afterSpace_ = true;
        // A run's first tab starts where text left the line: a place of its own.
        if (tabsBeforeTab_.size() > kTabPlacesKept) tabsBeforeTab_.clear();
        size_t k = TabBeforeTabFrom(cursor_->x());
        bool lineStarted = false;
        for (;;) {
            if (count > kLongestLap) {
                if (!tabsBeforeTab_[k].lapKnown) FindLap(k);
                const TabBeforeTab& t = tabsBeforeTab_[k];
                if (t.lapTabs != 0) {
                    // Whole laps, the last tab left for the loop below.
                    const uint32_t laps = (count - 1) / t.lapTabs;
                    AppendRepeated(out, t.lap, laps);
                    lineStarted |= t.lapStartsLine;
                    count -= laps * t.lapTabs;
                }
            }
            *out += tabsBeforeTab_[k].markup;
            lineStarted |= tabsBeforeTab_[k].nextLine;
            if (--count == 0) break;
            k = Next(k);
        }
        cursor_->TabbedTo(tabsBeforeTab_[k].to, lineStarted);
    }

    size_t Next(size_t k) {
        if (tabsBeforeTab_[k].next < 0)
            tabsBeforeTab_[k].next = static_cast<int32_t>(TabBeforeTabFrom(tabsBeforeTab_[k].to));
        return static_cast<size_t>(tabsBeforeTab_[k].next);
    }

    void FindLap(size_t k) {
        std::string lap;
        uint32_t tabs = 0;
        bool startsLine = false;
        size_t at = k;
        do {
            lap += tabsBeforeTab_[at].markup;
            startsLine |= tabsBeforeTab_[at].nextLine;
            ++tabs;
            at = Next(at);
        } while (at != k && tabs < kLongestLap);
        TabBeforeTab& t = tabsBeforeTab_[k];
        t.lapKnown = true;
        if (at != k) return;
        t.lapTabs = tabs;
        t.lapStartsLine = startsLine;
        t.lap = std::move(lap);
    }

    size_t TabBeforeTabFrom(int32_t x) {
        for (size_t k = 0; k < tabsBeforeTab_.size(); ++k)
            if (tabsBeforeTab_[k].from == x) return k;
        LineCursor at = *cursor_;
        at.TabbedTo(x, false);
        TabBeforeTab& t = tabsBeforeTab_.emplace_back();
        t.from = x;
        const int32_t reach = at.Tab(at.NextStop(), 0, 0, &t.nextLine);
        t.to = at.x();
        AppendTab(&t.markup, reach, t.nextLine);
        return tabsBeforeTab_.size() - 1;
    }

    static constexpr uint32_t kLongestLap = 64;
    static constexpr size_t kTabPlacesKept = 256;
    std::vector<TabBeforeTab> tabsBeforeTab_;  // for format_

    ParagraphFormat format_;
    std::optional<LineCursor> cursor_;  // over format_
    bool afterSpace_ = true;
    bool empty_ = true;
};

class HtmlWriter : public FormatWriter {
public:
    HtmlWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart& start) override {
        std::string head =
            "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>";
        EscapeText(&head, options_.title.empty() ? "Document" : options_.title);
        head +=
            "</title>\n<style>\n" + HtmlStyleSheet(start) + "</style>\n</head>\n<body>\n<main>\n";
        out_.bytes() += head;
    }

    void Paragraph(const ewp4host::Paragraph& p) override {
        paragraph_.Write(&out_.bytes(), p, options_, markup_);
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
    ParagraphMarkup paragraph_;
};

}  // namespace

std::string HtmlStyleSheet(const DocumentStart& start) {
    std::string sheet =
        // On paper: the line centred, the paper's edge as far as a wide
        // ruler reaches, at 100 % on Letter and A4 alike.
        "@page{margin:0.75in 0}\n"
        "body{margin:0}\n"
        "@media screen{body{padding:24px 0;background:#e8e8e8}}\n"
        "main{--edge:" +
        Points(-kSideMarginTwips) + ";box-sizing:content-box;width:" + Points(kLineTwips) +
        ";margin:0 auto;padding:" + Points(kSideMarginTwips) +
        ";background:#fff;"
        "font:12pt 'Courier New',monospace;color:#000}\n"
        "p{margin:0;min-height:1.2em;line-height:1.2;white-space:pre-wrap;"
        "overflow-wrap:break-word}\n"
        // The tab inside draws nothing and reaches no further than its box.
        ".tab{display:inline-block;text-indent:0;white-space:pre;tab-size:0}\n"
        // A tab with no stop left on its line starts the next one.
        ".tab-line{display:block}\n"
        "p.page-break{break-before:page;page-break-before:always}\n"
        "@media screen{p.page-break{border-top:1px dashed #bbb}}\n"
        "@media print{main{padding:0;--edge:min(0pt,calc((" +
        Points(kLineTwips) + " - 100vw) / 2))}}\n";
    for (int32_t id : start.fontIds)
        sheet += ".f" + std::to_string(id) + "{font-family:" + FontFamilyCss(id) + "}\n";
    return sheet;
}

std::string HtmlParagraphs(const std::vector<Paragraph>& paragraphs, const RenderOptions& options) {
    std::string out;
    FormatMarkup markup;
    ParagraphMarkup paragraph;
    for (const Paragraph& p : paragraphs) paragraph.Write(&out, p, options, markup);
    return out;
}

std::unique_ptr<FormatWriter> MakeHtmlWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<HtmlWriter>(out, options);
}

}  // namespace ewp4host
