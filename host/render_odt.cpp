// OpenDocument text: each distinct paragraph and character format becomes an
// automatic style, tab stops and tab characters are real, page breaks break
// before their paragraph, and page-number, date and time are fields the word
// processor updates. The styles must come before the body in content.xml, so
// the body goes to a temporary file and follows them there at the end.
#include <algorithm>
#include <compare>
#include <cstdio>
#include <map>
#include <tuple>

#include "host/cp437.h"
#include "host/layout.h"
#include "host/office_package.h"
#include "host/render.h"

namespace ewp4host {
namespace {

using namespace std::string_view_literals;

// Goes into the package twice, as the mimetype entry and as the manifest's type for "/"; the two
// must agree.
constexpr const char* kMimeType = "application/vnd.oasis.opendocument.text";

// %g keeps six significant digits and drops trailing zeros: 100 gives "100%", and 250/240 of a
// line gives "104.167%".
std::string Percent(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g%%", value);
    return buffer;
}

// ODF has its own names for generic families. Whatever is neither serif nor sans-serif, monospace
// included, becomes "modern".
const char* GenericFamily(const char* generic) {
    if (std::string_view(generic) == "serif") return "roman";
    if (std::string_view(generic) == "sans-serif") return "swiss";
    return "modern";
}

// The page break is part of the key because ODF puts the break in the style, so one format used
// with and without a break takes two styles.
struct ParagraphStyle {
    ParagraphFormat format;
    bool pageBreakBefore;
    // Only finds a style again: names follow the order of first use.
    bool operator<(const ParagraphStyle& o) const {
        const ParagraphFormat& a = format;
        const ParagraphFormat& b = o.format;
        if (auto c = std::tie(a.leftIndent, a.rightIndent, a.firstLineIndent, a.alignment,
                              a.lineHeight, pageBreakBefore) <=>
                     std::tie(b.leftIndent, b.rightIndent, b.firstLineIndent, b.alignment,
                              b.lineHeight, o.pageBreakBefore);
            c != 0)
            return c < 0;
        // Stops count in list order, and a list that begins a longer one sorts before it, so {720}
        // and {720, 1440} are different styles.
        return std::lexicographical_compare(a.tabStops.begin(), a.tabStops.end(),
                                            b.tabStops.begin(), b.tabStops.end(),
                                            [](const TabStop& x, const TabStop& y) {
                                                return std::tie(x.kind, x.alignChar, x.position) <
                                                       std::tie(y.kind, y.alignChar, y.position);
                                            });
    }
};

// Gives CharFormat an order for use as a map key. What WriteTextStyle writes must be compared
// here, or two different formats would share one style name.
struct CharStyleKey {
    CharFormat format;
    bool operator<(const CharStyleKey& o) const {
        return std::tie(format.attributes, format.fontId, format.fontSize) <
               std::tie(o.format.attributes, o.format.fontId, o.format.fontSize);
    }
};

// Names styles in the order they are first used: P1, P2... and T1, T2...
template <typename Key>
class StyleNames {
public:
    explicit StyleNames(char prefix) : prefix_(prefix) {}
    std::string NameOf(const Key& key) {
        // The number is used only for a new key: the first key gets 1, the second 2, and the first
        // key again finds its 1 and leaves inOrder_ as it is.
        auto [it, added] = index_.emplace(key, inOrder_.size() + 1);
        if (added) inOrder_.push_back(key);
        return prefix_ + std::to_string(it->second);
    }
    const std::vector<Key>& inOrder() const { return inOrder_; }
    // i counts from zero, so inOrder()[0] is P1 or T1, the same name that NameOf gave it.
    std::string NameAt(size_t i) const { return prefix_ + std::to_string(i + 1); }

private:
    char prefix_;
    std::map<Key, size_t> index_;
    std::vector<Key> inOrder_;
};

void WriteParagraphStyle(XmlOut& x, const std::string& name, const ParagraphStyle& style) {
    // Both tables are indexed by the enum's number, so their order must follow that of the
    // alignment and TabKind values.
    static const char* const kAlign[] = {"start", "center", "end", "justify"};
    static const char* const kTabType[] = {"left", "right", "center", "char"};
    const ParagraphFormat& f = style.format;
    x.Start("style:style", {{"style:name", name}, {"style:family", "paragraph"}});
    // Line height is in 240ths of a line: 240 gives 100%, 360 gives 150%.
    x.Start("style:paragraph-properties",
            {{"fo:text-align", kAlign[static_cast<int>(f.alignment)]},
             {"fo:margin-left", Points(f.leftIndent)},
             {"fo:margin-right", Points(f.rightIndent)},
             {"fo:text-indent", Points(FirstLineOffset(f))},
             {"fo:line-height", Percent(100.0 * f.lineHeight / 240.0)}});
    // Attributes belong to the start tag, so this one must be written before the tab stops, which
    // are child elements.
    if (style.pageBreakBefore) x.Attribute("fo:break-before", "page");
    if (!f.tabStops.empty()) {
        x.Start("style:tab-stops");
        for (const TabStop& stop : f.tabStops) {
            // Positions count from the paragraph's left indent: a stop left
            // of it is negative.
            x.Start("style:tab-stop", {{"style:position", Points(StopFromIndent(stop, f))},
                                       {"style:type", kTabType[static_cast<int>(stop.kind)]}});
            // A stop of type "char" needs its character. alignChar is a CP437 code, with 0 meaning
            // the full stop; 44 gives a comma.
            if (stop.kind == TabKind::Decimal) {
                std::string c;
                AppendUtf8(&c, stop.alignChar != 0 ? Cp437ToUnicode(stop.alignChar) : U'.');
                x.Attribute("style:char", c);
            }
            x.End();
        }
        x.End();
    }
    x.End();
    x.End();
}

// Writes only what the format sets: a negative fontId or a size of 0 or less adds no attribute, so
// the text takes its font or size from the default style.
void WriteTextStyle(XmlOut& x, const std::string& name, const CharFormat& f) {
    x.Start("style:style", {{"style:name", name}, {"style:family", "text"}});
    x.Start("style:text-properties");
    if (f.fontId >= 0) {
        FontFamily family = FamilyOf(f.fontId);
        x.Attribute("fo:font-family", std::string("'") + family.name + "'");
        x.Attribute("style:font-family-generic", GenericFamily(family.generic));
    }
    if (f.fontSize > 0) x.Attribute("fo:font-size", std::to_string(f.fontSize) + "pt");
    if (f.Has(Attribute::Bold)) x.Attribute("fo:font-weight", "bold");
    if (f.Has(Attribute::Italic)) x.Attribute("fo:font-style", "italic");
    if (f.Has(Attribute::Underline)) {
        x.Attribute("style:text-underline-style", "solid");
        x.Attribute("style:text-underline-width", "auto");
        x.Attribute("style:text-underline-color", "font-color");
    }
    if (f.Has(Attribute::Strike)) x.Attribute("style:text-line-through-style", "solid");
    // Both positions use the same attribute, which a tag can hold only once, so superscript wins
    // when both are set.
    if (f.Has(Attribute::Superscript))
        x.Attribute("style:text-position", "super 58%");
    else if (f.Has(Attribute::Subscript))
        x.Attribute("style:text-position", "sub 58%");
    x.End();
    x.End();
}

// Paragraph writes into body_ and collects the styles it names in paragraphStyles_ and
// textStyles_; End then has Complete write out those styles and build the package. Begin must come
// first and End last. A failure noted in error_ stops later paragraphs and is what End reports.
class OdtWriter : public FormatWriter {
public:
    OdtWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart&) override { body_.OpenInTemporaryFile(&error_, true); }

    void Paragraph(const ewp4host::Paragraph& p) override {
        if (!error_.empty()) return;
        // A long paragraph's pieces: its start with the first, its end with the last.
        if (!p.continued) Start(p);
        for (const Span& span : p.spans) {
            if (span.kind == Span::Kind::Tab) {
                Tabs(span);
                continue;
            }
            // An empty span is an empty element, not a start and an end tag.
            if (span.format == CharFormat{} ||
                (span.kind == Span::Kind::Text && span.bytes.empty())) {
                // Plain content needs no span. A styled span comes here only when empty, and still
                // goes through NameOf so that the style it refers to gets defined.
                const bool styled = !(span.format == CharFormat{});
                if (styled)
                    body_.Start("text:span",
                                {{"text:style-name", textStyles_.NameOf({span.format})}});
                Content(span);
                if (styled) body_.End();
                continue;
            }
            // These tags go in as ready text, not as an element of body_, so both halves must be
            // written, round the content, to keep the XML balanced.
            const Wrapping& wrapping = SpanOf(span.format);
            body_.Raw(wrapping.before);
            Content(span);
            body_.Raw(wrapping.after);
        }
        // A paragraph in three pieces opens its text:p in the first call and closes it in the
        // third; in between the element stays open in body_.
        if (!p.more) body_.End();
    }

    bool End(std::string* error) override {
        if (error_.empty()) Complete();
        *error = error_;
        return error_.empty();
    }

private:
    void Start(const ewp4host::Paragraph& p) {
        // Most paragraphs repeat the style of the one before.
        if (paragraphStyle_.empty() || !(p.format == lastStyle_.format) ||
            p.pageBreakBefore != lastStyle_.pageBreakBefore) {
            // The empty name sends the first paragraph here even if its format equals the default
            // lastStyle_. Paragraphs without, with and again without a break get P1, P2, P1.
            lastStyle_ = {p.format, p.pageBreakBefore};
            paragraphStyle_ = paragraphStyles_.NameOf(lastStyle_);
        }
        body_.Start("text:p", {{"text:style-name", paragraphStyle_}});
        afterSpace_ = true;  // white space at the start is kept only as text:s
    }

    // The span's tags, made once for each text style.
    const Wrapping& SpanOf(const CharFormat& f) {
        // Keyed by the same three fields as CharStyleKey, so each entry has one T name. The
        // returned reference stays valid as spans are added, since a std::map does not move its
        // elements.
        auto [it, added] = spans_.try_emplace(std::tie(f.attributes, f.fontId, f.fontSize));
        if (added) {
            const std::string name = textStyles_.NameOf({f});
            it->second = MakeWrapping(
                [&](XmlOut& x) {
                    x.Start("text:span", {{"text:style-name", name}});
                },
                1);
        }
        return it->second;
    }

    // Writes what is inside a span; the caller writes the tags round it. Text gets a view of
    // text_, so it must not change text_ while it runs.
    void Content(const Span& span) {
        switch (span.kind) {
            case Span::Kind::Text:
                text_.clear();
                AppendCp437AsUtf8(&text_, span.bytes);
                Text(text_);
                break;
            case Span::Kind::Tab: break;  // Tabs()
            case Span::Kind::Field: Field(span); break;
        }
    }

    // A run of tabs as one piece of markup, each tab in its own text span
    // when styled, as if each were a span of its own.
    void Tabs(const Span& span) {
        text_.clear();
        // text_ stays empty for a plain run, which selects the bare tab below.
        if (!(span.format == CharFormat{})) {
            const Wrapping& wrapping = SpanOf(span.format);
            text_ = wrapping.before + "<text:tab/>" + wrapping.after;
        }
        body_.Raw(Repeated(text_.empty() ? "<text:tab/>"sv : text_, span.tabs));
        // Even a single space right after a tab is then written as text:s.
        afterSpace_ = true;
    }

    // The view points into repeated_ and holds until the next call. unit may be a view of text_
    // but not of repeated_, which is cleared first.
    std::string_view Repeated(std::string_view unit, size_t count) {
        repeated_.clear();
        AppendRepeated(&repeated_, unit, count);
        return repeated_;
    }

    void Field(const Span& span) {
        const std::string shown = FieldText(span, options_);  // until the field updates
        // Page number, date and time open an element that the code after the switch fills and
        // closes. The default case opens none, so it must return before that.
        switch (span.field) {
            case Special::PageNumber:
                body_.Start("text:page-number", {{"text:select-page", "current"}});
                break;
            case Special::Date: body_.Start("text:date", {{"style:data-style-name", "N1"}}); break;
            case Special::Time: body_.Start("text:time", {{"style:data-style-name", "N2"}}); break;
            default: Text("\u2011"); return;  // the hard hyphen: a non-breaking hyphen
        }
        body_.Text(shown);
        body_.End();
        // The field counts as text, so a single space after it stays an ordinary space.
        afterSpace_ = false;
    }

    // Runs of spaces are collapsed in ODF text; text:s keeps them. A single
    // space after other text stays in the text written in one piece.
    void Text(std::string_view utf8) {
        size_t from = 0;  // start of the text not yet written
        size_t at = 0;
        while (at < utf8.size()) {
            size_t spaces = utf8.find(' ', at);
            if (spaces == std::string::npos) spaces = utf8.size();
            // Only the first pass can start on a space, so only there does the flag left by
            // earlier content matter: "a " in one span and " b" in the next give a text:s for the
            // second space.
            if (spaces > at) afterSpace_ = false;
            size_t end = utf8.find_first_not_of(' ', spaces);
            if (end == std::string::npos) end = utf8.size();
            const size_t count = end - spaces;
            if (count > 1 || (count == 1 && afterSpace_)) {
                if (spaces > from) body_.Text(utf8.substr(from, spaces - from));
                body_.Start("text:s");
                // ODF takes a missing text:c as 1.
                if (count > 1) body_.Attribute("text:c", std::to_string(count));
                body_.End();
                from = end;
            }
            if (count > 0) afterSpace_ = true;
            at = end;
        }
        if (utf8.size() > from) body_.Text(utf8.substr(from));
    }

    // Runs after the last paragraph, when all the styles are known. Each failing step returns at
    // once, and out_ gets nothing until the whole package has been put together.
    void Complete() {
        if (!body_.Finish(&error_)) return;
        std::string styles, meta, manifest;
        if (!Styles(&styles) || !Meta(&meta) || !Manifest(&manifest)) return;
        // The styles and the end in memory; the body is read from its file
        // as the container compresses it, not copied through a writer again.
        XmlOut content;
        if (!content.OpenInMemory(&error_)) return;
        ContentStart(content);
        // ContentStart leaves three elements open. What is written so far goes before the body;
        // the three End calls add the closing tags, and cutting start.size() bytes off the front
        // leaves just those to follow the body.
        std::string start = content.MemorySoFar();
        content.End();
        content.End();
        content.End();
        if (!content.Finish(&error_)) return;
        std::string end = content.TakeMemory().substr(start.size());
        ZipPackage zip;
        // ODF wants mimetype as the first entry and uncompressed, so that a reader can tell the
        // type from the first bytes of the file.
        if (!zip.Open(&error_) || !zip.Add("mimetype", kMimeType, false, &error_) ||
            !zip.Add("META-INF/manifest.xml", manifest, true, &error_) ||
            !zip.Add("meta.xml", meta, true, &error_) ||
            !zip.Add("styles.xml", styles, true, &error_) ||
            !zip.AddAround("content.xml", std::move(start), body_.TakeFile(), std::move(end),
                           &error_))
            return;
        zip.WriteTo(out_, &error_);
    }

    // Must directly follow the Start of a root element, as these are attributes of its tag. The
    // last entry is not a namespace but the ODF version, which goes on the same roots.
    static void OfficeNamespaces(XmlOut& x) {
        static const std::pair<const char*, const char*> kNamespaces[] = {
            {"xmlns:office", "urn:oasis:names:tc:opendocument:xmlns:office:1.0"},
            {"xmlns:style", "urn:oasis:names:tc:opendocument:xmlns:style:1.0"},
            {"xmlns:text", "urn:oasis:names:tc:opendocument:xmlns:text:1.0"},
            {"xmlns:fo", "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"},
            {"xmlns:number", "urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0"},
            {"xmlns:dc", "http://purl.org/dc/elements/1.1/"},
            {"xmlns:meta", "urn:oasis:names:tc:opendocument:xmlns:meta:1.0"},
            {"office:version", "1.3"}};
        for (const auto& [name, value] : kNamespaces) x.Attribute(name, value);
    }

    // The automatic styles, up to the start of the body.
    void ContentStart(XmlOut& x) {
        x.Start("office:document-content");
        OfficeNamespaces(x);
        x.Start("office:automatic-styles");
        // Field refers to N1 and N2 by name. They show a date as 2024-03-05 and a time as 09:07;
        // "long" gives the leading zeros and the four-digit year.
        x.Start("number:date-style", {{"style:name", "N1"}});
        x.Element("number:year", {{"number:style", "long"}});
        TextElement(x, "number:text", "-");
        x.Element("number:month", {{"number:style", "long"}});
        TextElement(x, "number:text", "-");
        x.Element("number:day", {{"number:style", "long"}});
        x.End();
        x.Start("number:time-style", {{"style:name", "N2"}});
        x.Element("number:hours", {{"number:style", "long"}});
        TextElement(x, "number:text", ":");
        x.Element("number:minutes", {{"number:style", "long"}});
        x.End();
        for (size_t i = 0; i < paragraphStyles_.inOrder().size(); ++i)
            WriteParagraphStyle(x, paragraphStyles_.NameAt(i), paragraphStyles_.inOrder()[i]);
        for (size_t i = 0; i < textStyles_.inOrder().size(); ++i)
            WriteTextStyle(x, textStyles_.NameAt(i), textStyles_.inOrder()[i].format);
        x.End();
        // These two stay open along with the root: the body goes inside office:text, and Complete
        // closes all three.
        x.Start("office:body");
        x.Start("office:text");
    }

    static void TextElement(XmlOut& x, const char* name, std::string_view text) {
        x.Start(name);
        x.Text(text);
        x.End();
    }

    template <typename Write>
    bool Part(std::string* xml, Write write) {
        return MakeXmlPart(xml, &error_, write);
    }

    // The documents' own default: 12-point Courier New, single lines, stops
    // every half inch; a 10800-twip line on a Letter page.
    bool Styles(std::string* xml) {
        return Part(xml, [](XmlOut& x) {
            x.Start("office:document-styles");
            OfficeNamespaces(x);
            x.Start("office:styles");
            // The automatic styles name no parent, so what they leave out comes from here. The
            // zero margins rule out extra space between paragraphs.
            x.Start("style:default-style", {{"style:family", "paragraph"}});
            x.Element("style:paragraph-properties", {{"style:tab-stop-distance", "36pt"},
                                                     {"fo:margin-top", "0pt"},
                                                     {"fo:margin-bottom", "0pt"}});
            x.Element("style:text-properties", {{"fo:font-family", "'Courier New'"},
                                                {"style:font-family-generic", "modern"},
                                                {"fo:font-size", "12pt"}});
            x.End();
            x.End();
            x.Start("office:automatic-styles");
            x.Start("style:page-layout", {{"style:name", "pm1"}});
            x.Element("style:page-layout-properties",
                      {{"fo:page-width", Points(kPageWidthTwips)},
                       {"fo:page-height", Points(kPageHeightTwips)},
                       {"fo:margin-left", Points(kSideMarginTwips)},
                       {"fo:margin-right", Points(kSideMarginTwips)},
                       {"fo:margin-top", Points(kTopMarginTwips)},
                       {"fo:margin-bottom", Points(kTopMarginTwips)}});
            x.End();
            x.End();
            x.Start("office:master-styles");
            x.Element("style:master-page",
                      {{"style:name", "Standard"}, {"style:page-layout-name", "pm1"}});
            x.End();
            x.End();
        });
    }

    bool Meta(std::string* xml) {
        const std::string title = options_.title;
        return Part(xml, [&](XmlOut& x) {
            x.Start("office:document-meta");
            OfficeNamespaces(x);
            x.Start("office:meta");
            // An empty title leaves the element out instead of writing an empty one.
            if (!title.empty()) TextElement(x, "dc:title", title);
            x.End();
            x.End();
        });
    }

    bool Manifest(std::string* xml) {
        return Part(xml, [](XmlOut& x) {
            x.Start("manifest:manifest",
                    {{"xmlns:manifest", "urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"},
                     {"manifest:version", "1.3"}});
            x.Element("manifest:file-entry", {{"manifest:full-path", "/"},
                                              {"manifest:version", "1.3"},
                                              {"manifest:media-type", kMimeType}});
            // Must list the same XML parts that Complete adds to the package.
            for (const char* part : {"content.xml", "styles.xml", "meta.xml"})
                x.Element("manifest:file-entry",
                          {{"manifest:full-path", part}, {"manifest:media-type", "text/xml"}});
            x.End();
        });
    }

    ByteSink* out_;
    RenderOptions options_;
    XmlOut body_;
    StyleNames<ParagraphStyle> paragraphStyles_{'P'};
    StyleNames<CharStyleKey> textStyles_{'T'};
    ParagraphStyle lastStyle_{};
    std::string paragraphStyle_;
    std::map<std::tuple<uint32_t, int32_t, int32_t>, Wrapping> spans_;
    // True at a paragraph's start and after a space or a tab, where one more space would be lost
    // unless written as text:s. It carries over from span to span.
    bool afterSpace_ = true;
    std::string text_;      // kept for its capacity
    std::string repeated_;  // likewise
    std::string error_;
};

}  // namespace

// out is kept as a pointer and written to only in End, so it must live until then; the options are
// copied.
std::unique_ptr<FormatWriter> MakeOdtWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<OdtWriter>(out, options);
}

}  // namespace ewp4host
