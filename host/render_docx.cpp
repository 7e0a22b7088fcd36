// Office Open XML (Word): a named paragraph style for each distinct
// paragraph format (its tab stops, indents, spacing and alignment), direct
// formatting on each run, real tab characters, page breaks before
// paragraphs, and PAGE, DATE and TIME as complex fields that the word
// processor updates; their values stand between the field's separator and
// its end, so readers without fields keep them.
#include <algorithm>
#include <array>
#include <compare>
#include <map>
#include <tuple>
#include <vector>

#include "host/cp437.h"
#include "host/layout.h"
#include "host/office_package.h"
#include "host/render.h"

namespace ewp4host {
namespace {

using namespace std::string_view_literals;

// Streams paragraphs as WordprocessingML into a temporary file and, at the end, packs that file
// with the smaller parts into a ZIP package. Paragraph builds its markup in one reused string,
// taking paragraph and run properties from caches keyed by format. The styles and the decimal
// character are gathered while paragraphs pass, so styles.xml and settings.xml can only be made
// after the last one. Begin must come first and End last; a failure recorded in the shared error
// string stops the work that follows.
constexpr const char* kMainNamespace =
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
// Serves both as the namespace bound to the prefix r in the body and as the stem of the
// relationship types below.
constexpr const char* kOfficeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

const char* TabKindName(TabKind kind) {
    switch (kind) {
        case TabKind::Left: return "left";
        case TabKind::Right: return "right";
        case TabKind::Center: return "center";
        case TabKind::Decimal: return "decimal";
    }
    // Reached only by a value outside the enumeration.
    return "left";
}

const char* AlignmentName(Alignment alignment) {
    switch (alignment) {
        case Alignment::Left: return "left";
        case Alignment::Center: return "center";
        case Alignment::Right: return "right";
        // WordprocessingML calls justified text "both", for both margins.
        case Alignment::Justify: return "both";
    }
    return "left";
}

// The format of a paragraph style: everything but the page break.
void StyleProperties(XmlOut& x, const ParagraphFormat& f) {
    // The schema fixes the order of the children: tabs, spacing, ind, jc. A new property must be
    // put at its place in that sequence, not simply at the end.
    x.Start("w:pPr");
    // The schema wants at least one tab inside w:tabs, so the element is left out when there are
    // no stops.
    if (!f.tabStops.empty()) {
        x.Start("w:tabs");
        for (const TabStop& stop : f.tabStops)
            x.Element("w:tab", {{"w:val", TabKindName(stop.kind)},
                                {"w:pos", std::to_string(stop.position)}});
        x.End();
    }
    // Single lines, no indents and left alignment are the defaults of styles.xml.
    if (f.lineHeight != kSingleLineTwips)
        x.Element("w:spacing", {{"w:line", std::to_string(f.lineHeight)}, {"w:lineRule", "auto"}});
    const int32_t firstLine = FirstLineOffset(f);
    if (f.leftIndent != 0 || f.rightIndent != 0 || firstLine != 0) {
        // The element stays open after its first two attributes so that the first-line one can be
        // chosen below; attributes must be added before End.
        x.Start("w:ind", {{"w:left", std::to_string(f.leftIndent)},
                          {"w:right", std::to_string(f.rightIndent)}});
        // Word has two attributes for the first line, each taking an amount without a sign. An
        // offset of 360 becomes w:firstLine="360", and one of -360 becomes w:hanging="360".
        if (firstLine >= 0)
            x.Attribute("w:firstLine", std::to_string(firstLine));
        else
            x.Attribute("w:hanging", std::to_string(-firstLine));
        x.End();
    }
    if (f.alignment != Alignment::Left) x.Element("w:jc", {{"w:val", AlignmentName(f.alignment)}});
    x.End();
}

// Orders formats only to find a style again.
struct FormatOrder {
    // A field left out of this comparison would let two formats that differ only in it share one
    // style, and the second would take the look of the first. The plain fields are compared first,
    // the tab stops only when those are equal.
    bool operator()(const ParagraphFormat& a, const ParagraphFormat& b) const {
        if (auto c =
                std::tie(a.leftIndent, a.rightIndent, a.firstLineIndent, a.alignment,
                         a.lineHeight) <=>
                std::tie(b.leftIndent, b.rightIndent, b.firstLineIndent, b.alignment, b.lineHeight);
            c != 0)
            return c < 0;
        return std::lexicographical_compare(a.tabStops.begin(), a.tabStops.end(),
                                            b.tabStops.begin(), b.tabStops.end(),
                                            [](const TabStop& x, const TabStop& y) {
                                                // The alignment character counts as well, though
                                                // StyleProperties does not write it: formats that
                                                // differ only there get separate styles.
                                                return std::tie(x.position, x.kind, x.alignChar) <
                                                       std::tie(y.position, y.kind, y.alignChar);
                                            });
    }
};

// Nothing for the documents' default format (styles.xml has it).
void RunProperties(XmlOut& x, const CharFormat& f) {
    if (f == CharFormat{}) return;
    // Here too the schema fixes the order of the children, from rFonts through to vertAlign.
    x.Start("w:rPr");
    // A negative id writes no font, and the run keeps the Courier New of the document defaults.
    if (f.fontId >= 0) {
        const char* name = FamilyOf(f.fontId).name;
        x.Element("w:rFonts", {{"w:ascii", name}, {"w:hAnsi", name}, {"w:cs", name}});
    }
    if (f.Has(Attribute::Bold)) x.Element("w:b");
    if (f.Has(Attribute::Italic)) x.Element("w:i");
    if (f.Has(Attribute::Strike)) x.Element("w:strike");
    if (f.fontSize > 0) {
        // Word counts font sizes in half points: a size of 12 is written as 24, the same number as
        // the default in Styles.
        const std::string halfPoints = std::to_string(2 * f.fontSize);
        x.Element("w:sz", {{"w:val", halfPoints}});
        x.Element("w:szCs", {{"w:val", halfPoints}});
    }
    if (f.Has(Attribute::Underline)) x.Element("w:u", {{"w:val", "single"}});
    // The two exclude each other in w:vertAlign, so superscript wins when a format carries both.
    if (f.Has(Attribute::Superscript))
        x.Element("w:vertAlign", {{"w:val", "superscript"}});
    else if (f.Has(Attribute::Subscript))
        x.Element("w:vertAlign", {{"w:val", "subscript"}});
    x.End();
}

// Element content: &, < and > escaped. Every character of the documents'
// code page is one that XML allows.
void AppendEscaped(std::string* out, std::string_view utf8) {
    // Going byte by byte is enough for UTF-8, because the bytes of a longer character are all 128
    // or above and match none of the cases. Quotation marks pass unchanged, so the result does not
    // suit attribute values.
    for (char c : utf8) {
        switch (c) {
            case '&': *out += "&amp;"sv; break;
            case '<': *out += "&lt;"sv; break;
            case '>': *out += "&gt;"sv; break;
            default: *out += c;
        }
    }
}

// The document's bytes as escaped UTF-8, by a table made once.
void AppendCp437AsXml(std::string* out, std::string_view bytes) {
    // Each entry holds the complete output for one byte, so the byte for & leads straight to
    // "&amp;" and text needs one lookup per byte. The initialisation of a local static runs once,
    // even with several threads.
    static const auto kTable = [] {
        std::array<std::string, 256> table;
        for (int b = 0; b < 256; ++b) {
            std::string utf8;
            AppendUtf8(&utf8, Cp437ToUnicode(static_cast<uint8_t>(b)));
            AppendEscaped(&table[b], utf8);
        }
        return table;
    }();
    // The loop variable must be unsigned: where plain char is signed, bytes from 128 up would give
    // negative indexes.
    for (unsigned char b : bytes) *out += kTable[b];
}

// Gives the instruction of a field that Word can compute, or null, in which case Run writes the
// value as plain text. The date and time pictures match the forms of FieldDateAndTimeOf, so an
// updated field keeps its look; in them MM is the month and mm the minutes.
const char* FieldInstruction(Special field) {
    switch (field) {
        case Special::PageNumber: return " PAGE ";
        case Special::Date: return " DATE \\@ \"yyyy-MM-dd\" ";
        case Special::Time: return " TIME \\@ \"HH:mm\" ";
        default: return nullptr;
    }
}

class DocxWriter : public FormatWriter {
public:
    DocxWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart&) override {
        // After a failed open nothing else is written: Paragraph returns at once and End passes
        // the reason on.
        if (!body_.OpenInTemporaryFile(&error_)) return;
        // Both elements stay open across all calls of Paragraph and are closed in Complete.
        body_.Start("w:document", {{"xmlns:w", kMainNamespace}, {"xmlns:r", kOfficeRelationships}});
        body_.Start("w:body");
    }

    void Paragraph(const ewp4host::Paragraph& p) override {
        if (!error_.empty()) return;
        // Done before the format is compared with the last one, and it costs little once a
        // character has been found.
        NoteDecimalSymbol(p.format);
        // Most paragraphs repeat the format of the one before.
        if (!p.continued && (properties_ == nullptr || !(p.format == lastFormat_) ||
                             p.pageBreakBefore != lastPageBreak_)) {
            // These three change together, since properties_ is right only for the remembered
            // format and page break. The null test above forces a lookup for the first paragraph,
            // whose format may equal the default one held here.
            lastFormat_ = p.format;
            lastPageBreak_ = p.pageBreakBefore;
            // The flag serves as the index: 0 without a page break, 1 with one. The pointer
            // outlives later insertions because a std::map does not move its elements.
            properties_ = &StyleOf(p.format).properties[p.pageBreakBefore];
        }
        // The paragraph's markup made here and handed to the writer at once:
        // the body's text needs no more than its three characters escaped.
        // A long paragraph's pieces: its start with the first, its end with the last.
        xml_.clear();
        if (!p.continued) {
            xml_ += "<w:p>"sv;
            xml_ += *properties_;
        }
        for (const Span& span : p.spans) Run(span);
        if (!p.more) xml_ += "</w:p>"sv;
        // Raw takes the markup as it stands, so everything in xml_ must already be escaped. The
        // w:p tags are not among the elements opened through Start, which lets one paragraph's
        // pieces arrive in separate calls.
        body_.Raw(xml_);
    }

    bool End(std::string* error) override {
        // Complete returns nothing; it reports through error_, which is why that string is tested
        // again for the result.
        if (error_.empty()) Complete();
        *error = error_;
        return error_.empty();
    }

private:
    // A paragraph style: its name (P1, P2... in the order of first use) and
    // the properties of a paragraph of it, without and with a page break.
    struct Style {
        std::string name;
        std::string properties[2];
    };

    const Style& StyleOf(const ParagraphFormat& f) {
        // Only the first use of a format does the work below. The size used for the number already
        // counts the new entry, so the first style is P1.
        auto [it, added] = styles_.try_emplace(f);
        if (added) {
            Style& style = it->second;
            // Not "P" + ...: gcc 12 at -O3 warns of a false overlapping copy there.
            style.name = std::to_string(styles_.size());
            style.name.insert(style.name.begin(), 'P');
            for (bool pageBreak : {false, true})
                style.properties[pageBreak] =
                    MakeWrapping(
                        [&](XmlOut& x) {
                            // The paragraph itself carries only the style's name and the page
                            // break; indents, tabs and the rest are written once, by Styles.
                            // Keeping the break out of the style lets paragraphs with and without
                            // one share it. The schema wants w:pStyle first.
                            x.Start("w:pPr");
                            x.Element("w:pStyle", {{"w:val", style.name}});
                            if (pageBreak) x.Element("w:pageBreakBefore");
                            x.End();
                        },
                        0)
                        .before;
            // The map is sorted by format, so this list is what preserves the order of first use.
            styleOrder_.push_back(&*it);
        }
        return it->second;
    }

    // The markup of a run of a format, made once for each format.
    struct RunMarkup {
        std::string properties;  // <w:rPr>...</w:rPr>
        Wrapping text;           // <w:r><w:rPr>...</w:rPr><w:t ...> and </w:t></w:r>
    };

    const RunMarkup& MarkupOf(const CharFormat& f) {
        // Formats alternate among a few: the last two found again without the map.
        for (const auto& [format, markup] : lastRuns_)
            if (markup != nullptr && format == f) return *markup;
        // A miss pushes out the older of the two entries, while a hit leaves their order alone.
        // Runs in formats A, B, A, B thus reach the map twice, and a third format C then replaces
        // A. An empty slot has a null pointer, so a default format does not match it by chance.
        lastRuns_[1] = lastRuns_[0];
        lastRuns_[0] = {f, &MarkupFromMap(f)};
        return *lastRuns_[0].second;
    }

    const RunMarkup& MarkupFromMap(const CharFormat& f) {
        // The key must cover whatever RunProperties turns into markup. If it came to use another
        // field of the format, that field would have to join the key, or runs would get the markup
        // of a different format.
        auto [it, added] = runs_.try_emplace(std::tie(f.attributes, f.fontId, f.fontSize));
        if (added) {
            // With 0 elements left open, the whole markup is in `before`; for the default format
            // it is empty.
            it->second.properties = MakeWrapping([&](XmlOut& x) { RunProperties(x, f); }, 0).before;
            // The 2 is the number of elements left open, w:r and w:t, whose end tags become
            // `after`.
            it->second.text = MakeWrapping(
                [&](XmlOut& x) {
                    x.Start("w:r");
                    RunProperties(x, f);
                    // Without xml:space, Word drops the spaces at the start and end of a run, and
                    // words split over two runs would join.
                    x.Start("w:t", {{"xml:space", "preserve"}});
                },
                2);
        }
        return it->second;
    }

    // For values that are already UTF-8, such as those of fields; the document's own bytes take
    // the table in Run instead.
    void TextRun(const RunMarkup& markup, std::string_view utf8) {
        xml_ += markup.text.before;
        AppendEscaped(&xml_, utf8);
        xml_ += markup.text.after;
    }

    // A run of the span's format holding `content`.
    void ContentRun(const RunMarkup& markup, std::string_view content) {
        xml_ += "<w:r>"sv;
        xml_ += markup.properties;
        // Added without escaping: callers pass finished markup here and send plain text through
        // TextRun.
        xml_ += content;
        xml_ += "</w:r>"sv;
    }

    void Run(const Span& span) {
        const RunMarkup& markup = MarkupOf(span.format);
        if (span.kind == Span::Kind::Text) {
            xml_ += markup.text.before;
            AppendCp437AsXml(&xml_, span.bytes);
            xml_ += markup.text.after;
            return;
        }
        if (span.kind == Span::Kind::Tab) {
            // One run holds them all: a run's tabs lay out as runs of a tab
            // each do, in half the markup (and half its compression).
            xml_ += "<w:r>"sv;
            xml_ += markup.properties;
            AppendRepeated(&xml_, "<w:tab/>"sv, span.tabs);
            xml_ += "</w:r>"sv;
            return;
        }
        // Must come before the lookup of an instruction, which has none for it: the hyphen would
        // end up as a plain "-", where a line may break.
        if (span.field == Special::HardHyphen) return ContentRun(markup, "<w:noBreakHyphen/>"sv);
        const char* instruction = FieldInstruction(span.field);
        if (instruction == nullptr) return TextRun(markup, FieldText(span, options_));
        // A complex field is five runs in a fixed order: begin, instruction, separate, value, end.
        // On page 7 the "7" stands between separate and end. Each run repeats the same properties,
        // so that the field has one format throughout.
        ContentRun(markup, "<w:fldChar w:fldCharType=\"begin\"/>"sv);
        xml_ += "<w:r>"sv;
        xml_ += markup.properties;
        xml_ += "<w:instrText xml:space=\"preserve\">"sv;
        AppendEscaped(&xml_, instruction);
        xml_ += "</w:instrText></w:r>"sv;
        ContentRun(markup, "<w:fldChar w:fldCharType=\"separate\"/>"sv);
        TextRun(markup, FieldText(span, options_));  // shown until the field updates
        ContentRun(markup, "<w:fldChar w:fldCharType=\"end\"/>"sv);
    }

    // A Word document has one decimal character: that of its first decimal stop.
    void NoteDecimalSymbol(const ParagraphFormat& format) {
        // Once set, the character stays, and later stops with another one do not change it.
        if (!decimalSymbol_.empty()) return;
        for (const TabStop& stop : format.tabStops)
            if (stop.kind == TabKind::Decimal && stop.alignChar != 0) {
                // The stop holds a code page byte while settings.xml needs UTF-8. A decimal stop
                // whose character is 0 is passed over, and the search goes on to the next stop.
                AppendUtf8(&decimalSymbol_, Cp437ToUnicode(stop.alignChar));
                return;
            }
    }

    void Complete() {
        // The section properties must be the last child of w:body, so they are written only when
        // no paragraph can follow.
        body_.Start("w:sectPr");
        const std::string side = std::to_string(kSideMarginTwips);
        const std::string top = std::to_string(kTopMarginTwips);
        body_.Element("w:pgSz", {{"w:w", std::to_string(kPageWidthTwips)},
                                 {"w:h", std::to_string(kPageHeightTwips)}});
        // The bottom margin equals the top one, and the header and footer distances equal the side
        // margin.
        body_.Element("w:pgMar", {{"w:top", top},
                                  {"w:right", side},
                                  {"w:bottom", top},
                                  {"w:left", side},
                                  {"w:header", side},
                                  {"w:footer", side},
                                  {"w:gutter", "0"}});
        // The three calls close w:sectPr, w:body and w:document, in that order.
        body_.End();
        body_.End();
        body_.End();
        // The body must be finished before TakeFile hands its file to the package below.
        if (!body_.Finish(&error_)) return;
        ZipPackage zip;
        std::string contentTypes, rels, documentRels, styles, settings, core;
        // The chain stops at the first part that fails, and End then reports the reason from
        // error_.
        if (!ContentTypes(&contentTypes) || !PackageRelationships(&rels) ||
            !DocumentRelationships(&documentRels) || !Styles(&styles) || !Settings(&settings) ||
            !CoreProperties(&core))
            return;
        // The small parts go in from memory, but the body goes in from its temporary file, so a
        // long document is not held in memory here. The names must agree with those in the content
        // types and the relationships, or Word will not find the parts.
        if (!zip.Open(&error_) || !zip.Add("[Content_Types].xml", contentTypes, true, &error_) ||
            !zip.Add("_rels/.rels", rels, true, &error_) ||
            !zip.Add("docProps/core.xml", core, true, &error_) ||
            !zip.Add("word/_rels/document.xml.rels", documentRels, true, &error_) ||
            !zip.Add("word/styles.xml", styles, true, &error_) ||
            !zip.Add("word/settings.xml", settings, true, &error_) ||
            !zip.AddFile("word/document.xml", body_.TakeFile(), &error_))
            return;
        zip.WriteTo(out_, &error_);
    }

    template <typename Write>
    bool Part(std::string* xml, Write write) {
        // Binds the shared error string, so the part builders only have to return whether they
        // succeeded.
        return MakeXmlPart(xml, &error_, write);
    }

    bool ContentTypes(std::string* xml) {
        return Part(xml, [](XmlOut& x) {
            // A part's type comes from its extension unless an Override names the part. Each
            // Override repeats the name given to the ZIP with a slash in front: "word/styles.xml"
            // there is "/word/styles.xml" here. A new part with a type of its own needs an entry
            // as well.
            x.Start("Types",
                    {{"xmlns", "http://schemas.openxmlformats.org/package/2006/content-types"}});
            x.Element("Default", {{"Extension", "rels"},
                                  {"ContentType",
                                   "application/vnd.openxmlformats-package.relationships+xml"}});
            x.Element("Default", {{"Extension", "xml"}, {"ContentType", "application/xml"}});
            const char* const kWord =
                "application/vnd.openxmlformats-officedocument.wordprocessingml.";
            x.Element("Override", {{"PartName", "/word/document.xml"},
                                   {"ContentType", std::string(kWord) + "document.main+xml"}});
            x.Element("Override", {{"PartName", "/word/styles.xml"},
                                   {"ContentType", std::string(kWord) + "styles+xml"}});
            x.Element("Override", {{"PartName", "/word/settings.xml"},
                                   {"ContentType", std::string(kWord) + "settings+xml"}});
            x.Element("Override", {{"PartName", "/docProps/core.xml"},
                                   {"ContentType",
                                    "application/vnd.openxmlformats-package.core-properties+xml"}});
            x.End();
        });
    }

    bool PackageRelationships(std::string* xml) {
        return Part(xml, [](XmlOut& x) {
            // These targets are relative to the root of the package.
            x.Start("Relationships", {{"xmlns", kPackageRelationships}});
            x.Element("Relationship",
                      {{"Id", "rId1"},
                       {"Type", std::string(kOfficeRelationships) + "/officeDocument"},
                       {"Target", "word/document.xml"}});
            x.Element("Relationship", {{"Id", "rId2"},
                                       {"Type",
                                        "http://schemas.openxmlformats.org/package/2006/"
                                        "relationships/metadata/core-properties"},
                                       {"Target", "docProps/core.xml"}});
            x.End();
        });
    }

    bool DocumentRelationships(std::string* xml) {
        return Part(xml, [](XmlOut& x) {
            // These targets are relative to the folder of document.xml, so "styles.xml" means
            // word/styles.xml. The ids need to be unique only within one relationships part, which
            // is why rId1 appears again.
            x.Start("Relationships", {{"xmlns", kPackageRelationships}});
            x.Element("Relationship", {{"Id", "rId1"},
                                       {"Type", std::string(kOfficeRelationships) + "/styles"},
                                       {"Target", "styles.xml"}});
            x.Element("Relationship", {{"Id", "rId2"},
                                       {"Type", std::string(kOfficeRelationships) + "/settings"},
                                       {"Target", "settings.xml"}});
            x.End();
        });
    }

    // The documents' own default: 12-point Courier New, single lines; then
    // the paragraph styles, in the order of first use.
    bool Styles(std::string* xml) {
        return Part(xml, [&](XmlOut& x) {
            x.Start("w:styles", {{"xmlns:w", kMainNamespace}});
            // Runs and paragraphs that write no properties of their own rest on these defaults.
            // Changing a value here means changing the matching test in RunProperties or
            // StyleProperties, which leave the defaults out.
            x.Start("w:docDefaults");
            x.Start("w:rPrDefault");
            x.Start("w:rPr");
            const char* name = "Courier New";
            x.Element("w:rFonts", {{"w:ascii", name}, {"w:hAnsi", name}, {"w:cs", name}});
            x.Element("w:sz", {{"w:val", "24"}});
            x.Element("w:szCs", {{"w:val", "24"}});
            x.End();
            x.End();
            x.Start("w:pPrDefault");
            x.Start("w:pPr");
            // Under the "auto" rule w:line counts 240ths of a line: 240 is single spacing and 360
            // would be one and a half lines.
            x.Element("w:spacing", {{"w:after", "0"}, {"w:line", "240"}, {"w:lineRule", "auto"}});
            x.End();
            x.End();
            x.End();
            x.Start("w:style",
                    {{"w:type", "paragraph"}, {"w:default", "1"}, {"w:styleId", "Normal"}});
            x.Element("w:name", {{"w:val", "Normal"}});
            x.End();
            for (const auto* style : styleOrder_) {
                x.Start("w:style", {{"w:type", "paragraph"},
                                    {"w:customStyle", "1"},
                                    {"w:styleId", style->second.name}});
                // The name shown to the user takes the number without its P: style P3 appears as
                // "Ruler 3".
                x.Element("w:name", {{"w:val", "Ruler " + style->second.name.substr(1)}});
                x.Element("w:basedOn", {{"w:val", "Normal"}});
                StyleProperties(x, style->first);
                x.End();
            }
            x.End();
        });
    }

    // Default stops every half inch, as in the documents.
    bool Settings(std::string* xml) {
        // Documents without a usable decimal stop get the full stop.
        const std::string decimal = decimalSymbol_.empty() ? "." : decimalSymbol_;
        return Part(xml, [&](XmlOut& x) {
            x.Start("w:settings", {{"xmlns:w", kMainNamespace}});
            // In twips, 1440 to the inch.
            x.Element("w:defaultTabStop", {{"w:val", "720"}});
            x.Element("w:decimalSymbol", {{"w:val", decimal}});
            x.End();
        });
    }

    bool CoreProperties(std::string* xml) {
        const std::string title = options_.title;
        return Part(xml, [&](XmlOut& x) {
            x.Start("cp:coreProperties",
                    {{"xmlns:cp",
                      "http://schemas.openxmlformats.org/package/2006/metadata/"
                      "core-properties"},
                     {"xmlns:dc", "http://purl.org/dc/elements/1.1/"}});
            // Without a title the element is left out rather than written empty.
            if (!title.empty()) {
                x.Start("dc:title");
                x.Text(title);
                x.End();
            }
            x.End();
        });
    }

    // Not owned: the sink must live until End has returned, as the package is written to it only
    // then.
    ByteSink* out_;
    RenderOptions options_;
    XmlOut body_;
    std::string xml_;  // the paragraph's markup, kept for its capacity
    ParagraphFormat lastFormat_;
    bool lastPageBreak_ = false;
    // Points into styles_, and is null until the first paragraph has been looked up.
    const std::string* properties_ = nullptr;  // of the last paragraph's format
    std::map<std::tuple<uint32_t, int32_t, int32_t>, RunMarkup> runs_;
    // The formats are copies, but the markup is only pointed to, so entries of runs_ must not be
    // erased while they stand here.
    std::pair<CharFormat, const RunMarkup*> lastRuns_[2] = {};  // in runs_
    std::map<ParagraphFormat, Style, FormatOrder> styles_;
    // Points at elements of styles_, which therefore must not be erased either.
    std::vector<const std::pair<const ParagraphFormat, Style>*> styleOrder_;
    // UTF-8, and empty until a decimal stop has supplied a character.
    std::string decimalSymbol_;
    // Empty means that nothing has failed so far; Paragraph and End decide by this alone.
    std::string error_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeDocxWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<DocxWriter>(out, options);
}

}  // namespace ewp4host
