// The paragraph writers, the conversion that streams into them and the
// output file they are written to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "document_builder.h"
#include "host/conversion.h"
#include "host/layout.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/output_file.h"
#include "host/render.h"
#include "host/tests/built_module.h"
#include "host/tests/model_of.h"

#if __has_include(<zip.h>)
#include <zip.h>
// Where libzip's header is missing, Member, TabRunsJoined and the checks built on them drop out of
// the build. The tests that compare rendered bytes directly still run.
#define EWP4_TEST_READS_ZIP 1
#endif

namespace ewp4host {
namespace {

// A default range stands for the whole document: the long paragraph test reads with {} and expects
// all three paragraphs.
struct Case {
    const char* path;
    ParagraphRange range;
};
// One document is read whole and one from a range that starts inside it, so the comparison also
// covers output that begins in mid-document.
const Case kDocuments[] = {{EWP4_SAMPLES "/letter.ewp", {}}, {EWP4_LONG_SAMPLE, {150, 420}}};
const Format kFormats[] = {Format::Text, Format::Html, Format::Markdown, Format::Docx, Format::Odt};

#ifdef EWP4_TEST_READS_ZIP
// One member of a container, or "" when it cannot be read.
std::string Member(const std::string& container, const char* name) {
    zip_error_t error;
    zip_error_init(&error);
    // With 0 as the third argument libzip neither copies nor frees the buffer, so container has to
    // stay alive and unchanged until the archive is discarded.
    zip_source_t* source = zip_source_buffer_create(container.data(), container.size(), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (archive == nullptr) {
        // An archive that opens takes over the source. When opening fails the source still belongs
        // to the caller and has to be freed here.
        if (source != nullptr) zip_source_free(source);
        return "";
    }
    std::string bytes;
    if (zip_file_t* file = zip_fopen(archive, name, 0)) {
        char chunk[4096];
        // zip_fread returns 0 at the end and a negative number on an error, and both stop the
        // loop.
        for (zip_int64_t n; (n = zip_fread(file, chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, static_cast<size_t>(n));
        zip_fclose(file);
    }
    // Closes the archive without writing anything back, and frees the source it took over.
    zip_discard(archive);
    return bytes;
}

// DOCX's body with runs of tabs one after another in one format joined
// (a run a tab, or a run cut by a piece's end):
// "<w:tab/></w:r><w:r>P<w:tab/>", P the same properties as the run before.
std::string TabRunsJoined(std::string xml) {
    // The end of one run and the start of the next, with the tab that closes the first. A match
    // says only that a run ends in a tab; what follows still has to be compared.
    const std::string cut = "<w:tab/></w:r><w:r>";
    for (size_t at = xml.find(cut); at != std::string::npos; at = xml.find(cut, at)) {
        // Goes back to the opening tag of the run that holds this tab; 5 is the length of "<w:r>".
        // The properties are all that stands between that tag and the run's first tab, so they
        // come out right for a run that already holds several tabs, and empty for a run without a
        // format.
        const size_t start = xml.rfind("<w:r>", at) + 5;
        const std::string props = xml.substr(start, xml.find("<w:tab/>", start) - start);
        const size_t next = at + cut.size();
        // The next run joins only if the same properties and then a tab follow at once; 8 is the
        // length of "<w:tab/>". After a plain run props is empty, so a bold run, which starts with
        // its own properties, does not match. The erase keeps the first tab and takes out
        // "</w:r><w:r>" and the repeated properties. The position stays where it is after a join,
        // so a third and fourth run are drawn into the same one.
        if (xml.compare(next, props.size() + 8, props + "<w:tab/>") == 0)
            xml.erase(at + 8, cut.size() - 8 + props.size());
        else
            at = next;
    }
    return xml;
}
#endif

// Each document is converted twice in each format: once collected into a Document and rendered in
// one go, once streamed through a writer into a string. The two results have to agree byte for
// byte, so a writer may not depend on seeing the paragraphs that are still to come.
TEST(Conversion, StreamedOutputIsTheWholeDocumentsOutput) {
    RenderOptions options;
    options.title = "t";
    for (const Case& c : kDocuments) {
        for (Format format : kFormats) {
            SCOPED_TRACE(std::string(c.path) + " format " + std::to_string(int(format)));
            Session whole(TheModule(), nullptr);
            std::string error;
            ASSERT_EQ(whole.Open(c.path, &error), OpenStatus::Ok) << error;
            Document document;
            ModelBuilder builder(whole, &document);
            ReadingIndex index;
            ASSERT_TRUE(ReadParagraphs(whole, index, c.range, &builder));
            const std::string expected = Render(format, document, options);

            // A second session and, below, a fresh index, so the streamed conversion cannot lean
            // on anything the first reading left behind.
            Session streamed(TheModule(), nullptr);
            ASSERT_EQ(streamed.Open(c.path, &error), OpenStatus::Ok) << error;
            std::string out;
            StringSink sink(&out);
            std::unique_ptr<FormatWriter> writer = MakeWriter(format, &sink, options);
            if (!writer) continue;  // a build without this format
            ReadingIndex fresh;
            ConversionResult r = Convert(streamed, fresh, c.range, *writer, sink);
            ASSERT_EQ(r.status, ConversionResult::Ok) << r.error;
            EXPECT_FALSE(out.empty());
            // Compared inside EXPECT_TRUE so that a failure prints two sizes and not two whole
            // documents, which may be binary.
            EXPECT_TRUE(out == expected) << out.size() << " bytes against " << expected.size();
        }
    }
}

// A paragraph of 1.2 MB (running lines, tabs, attribute changes, long runs of tabs)
// between two short ones.
std::filesystem::path LongParagraphDocument() {
    DocumentBuilder doc;
    doc.Ruler(B("\xF4\x05-L\xF4\x09-T\xF4\x3B-R"));
    doc.Paragraph("before");
    std::string line;
    // Forty rounds put 40 tabs and 80 attribute changes into each line, so spans pile up along
    // with the bytes and both limits of a piece come into play.
    for (int i = 0; i < 40; ++i) line += "word \x09\xF8\x04strong\xF8\x10 ";
    for (int i = 0; i < 1000; ++i) doc.Text(TextLine(0x10, line + "end"), 0, kTextF2RunsOn);
    // Runs of tabs longer than a piece holds, some bold.
    for (int i = 0; i < 12; ++i)
        doc.Text(TextLine(0x10, std::string(i % 3 == 0 ? "\xF8\x04" : "") +
                                    std::string(1000, '\x09') + "\xF8\x10" + "end"),
                 0, kTextF2RunsOn);
    // The lines above are all flagged to run on, so this one ends the single paragraph they form.
    // With "before" and "after" that makes the three paragraphs the test counts.
    doc.Paragraph("last line of it.");
    doc.Paragraph("after");
    const std::filesystem::path file = std::filesystem::temp_directory_path() / "ewp4-long-one.ewp";
    const Bytes bytes = doc.End().Build();
    // The stream is a temporary: it is flushed and closed at the end of this statement, before a
    // session opens the path.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
}

// Counts the pieces a long paragraph comes in and the most one holds.
class PieceCount : public ParagraphConsumer {
public:
    // A paragraph may arrive over several calls. Each piece but the last has more set, and each
    // but the first has continued set; the limits are measured per call, since a call's spans are
    // what the builder has to hold at once.
    void Take(const Paragraph& p) override {
        size_t bytes = 0;
        for (const Span& s : p.spans) bytes += s.bytes.size();
        most = std::max(most, bytes);
        mostSpans = std::max(mostSpans, p.spans.size());
        // A run of tabs is a single span however long it is, so counting spans alone would let a
        // run of 1000 tabs pass as 1. This count takes it as 1000 and shows that long runs are cut
        // too.
        size_t counted = 0;  // each tab as a span
        for (const Span& s : p.spans) counted += s.kind == Span::Kind::Tab ? s.tabs : 1;
        mostCounted = std::max(mostCounted, counted);
        formatted = formatted || !(p.format == ParagraphFormat{});
        for (size_t i = 0; i < p.spans.size(); ++i) {
            const Span& s = p.spans[i];
            formatted = formatted || !(s.format == CharFormat{});
            // Text next to text is in another format.
            if (i > 0 && s.kind == Span::Kind::Text && p.spans[i - 1].kind == s.kind) {
                // Checked only inside one piece: two neighbours in the same format should have
                // been one span. Text on either side of a piece's end may well share a format.
                EXPECT_FALSE(p.spans[i - 1].format == s.format) << "piece " << pieces;
            }
        }
        // Counts only pieces that another one follows. A paragraph that comes in four pieces adds
        // 3 here and 1 to paragraphs; one that comes whole adds nothing here.
        if (p.more) ++pieces;
        if (!p.more) ++paragraphs;
        // continuing still holds more from the call before, so a piece has to say it continues
        // exactly when its predecessor announced it.
        EXPECT_EQ(p.continued, continuing) << "piece " << pieces;
        continuing = p.more;
    }
    size_t pieces = 0, paragraphs = 0, most = 0, mostSpans = 0, mostCounted = 0;
    bool continuing = false;
    bool formatted = false;  // some paragraph or span has a format of its own
};

TEST(Conversion, ALongParagraphComesInPiecesAndWritesAsAWhole) {
    const std::filesystem::path file = LongParagraphDocument();
    std::string error;
    // With the character format, and without it, as for plain text.
    for (bool keepFormat : {true, false}) {
        SCOPED_TRACE(keepFormat ? "format kept" : "no format");
        Session session(TheModule(), nullptr);
        ASSERT_EQ(session.Open(file.string(), &error), OpenStatus::Ok) << error;
        PieceCount count;
        ModelBuilder builder(session, &count, keepFormat);
        ReadingIndex index;
        ASSERT_TRUE(ReadParagraphs(session, index, {}, &builder));
        EXPECT_EQ(count.paragraphs, 3u);
        // Proves that the long paragraph was really cut; without this the upper bounds below could
        // hold for a document that never reached them.
        EXPECT_GT(count.pieces, 10u);
        // A piece may pass the byte limit by up to 1024 bytes, and the span limits below by one.
        EXPECT_LE(count.most, ModelBuilder::kPieceBytes + 1024);
        EXPECT_LE(count.mostSpans, ModelBuilder::kPieceSpans + 1);
        EXPECT_LE(count.mostCounted, ModelBuilder::kPieceSpans + 1);
        // Without the format no paragraph or span may carry one. With it at least one must, which
        // shows that the flag, and not the document, makes the difference.
        EXPECT_EQ(count.formatted, keepFormat);
    }
    RenderOptions options;
    options.title = "t";
    for (Format format : kFormats) {
        SCOPED_TRACE("format " + std::to_string(int(format)));
        Session whole(TheModule(), nullptr);
        ASSERT_EQ(whole.Open(file.string(), &error), OpenStatus::Ok) << error;
        Document document;
        ModelBuilder builder(whole, &document);
        ReadingIndex index;
        ASSERT_TRUE(ReadParagraphs(whole, index, {}, &builder));
        // The builder delivers the long paragraph in pieces, yet the Document ends up with three
        // paragraphs: it joins continued pieces to the paragraph they belong to. The expected
        // output is therefore rendered from the paragraph as a whole.
        ASSERT_EQ(document.paragraphs.size(), 3u);
        const std::string expected = Render(format, document, options);

        Session streamed(TheModule(), nullptr);
        ASSERT_EQ(streamed.Open(file.string(), &error), OpenStatus::Ok) << error;
        std::string out;
        StringSink sink(&out);
        std::unique_ptr<FormatWriter> writer = MakeWriter(format, &sink, options);
        if (!writer) continue;  // a build without this format
        ReadingIndex fresh;
        ConversionResult r = Convert(streamed, fresh, {}, *writer, sink);
        ASSERT_EQ(r.status, ConversionResult::Ok) << r.error;
        // Two outputs that both lost the long paragraph would still be equal, so the size is
        // checked first.
        EXPECT_GT(out.size(), 10000u);
        // Only the streamed side needs joining, because the whole document has no piece ends to
        // cut its runs. The body is compared and not the container, whose bytes differ as soon as
        // the body does.
        if (format == Format::Docx) {
            // A run of tabs that a piece's end cuts is two runs.
#ifdef EWP4_TEST_READS_ZIP
            EXPECT_TRUE(TabRunsJoined(Member(out, "word/document.xml")) ==
                        Member(expected, "word/document.xml"));
#endif
            continue;
        }
        EXPECT_TRUE(out == expected) << out.size() << " bytes against " << expected.size();
    }
    std::filesystem::remove(file);
}

TEST(Conversion, ARangeAfterTheEndIsNamedAndWritesNothing) {
    Session session(TheModule(), nullptr);
    std::string error;
    ASSERT_EQ(session.Open(EWP4_SAMPLES "/letter.ewp", &error), OpenStatus::Ok);
    std::string out;
    StringSink sink(&out);
    auto writer = MakeWriter(Format::Html, &sink, {});
    ReadingIndex index;
    ConversionResult r = Convert(session, index, {15, 0}, *writer, sink);
    EXPECT_EQ(r.status, ConversionResult::OutOfRange);
    EXPECT_EQ(r.error, "paragraphs from 15: the document has 14");
    // The title and head must not be written before the range is known to start inside the
    // document, or a failed conversion would leave the beginning of a page behind.
    EXPECT_EQ(out, "");
}

// Builds a paragraph from pairs of text and attribute bits, one span each. Neighbours in the same
// format are not merged, so a test can set up spans the model builder would have joined.
Paragraph Para(std::initializer_list<std::pair<std::string, uint32_t>> runs) {
    Paragraph p;
    for (const auto& [text, attributes] : runs) {
        Span& s = p.spans.emplace_back();
        // Only a string that is exactly one tab becomes a tab span, and it carries no bytes.
        if (text == "\t") {
            s.kind = Span::Kind::Tab;
        } else {
            s.bytes = text;
        }
        s.format.attributes = attributes;
    }
    return p;
}

// Attributes are a mask with one bit for each Attribute value, so bold italic is kBold | kItalic.
constexpr uint32_t kBold = 1u << int(Attribute::Bold);
constexpr uint32_t kItalic = 1u << int(Attribute::Italic);
constexpr uint32_t kStrike = 1u << int(Attribute::Strike);
constexpr uint32_t kSuper = 1u << int(Attribute::Superscript);

TEST(Markdown, EscapesMarkupAndKeepsEmphasisNextToText) {
    struct MdCase {
        Paragraph paragraph;
        const char* markdown;
    };
    // "#", "-" and the dot of "12." are escaped because they would start a block at the beginning
    // of a line. Leading white space is written as a reference for its first character, since
    // Markdown would strip it or take it for code. In the nested case bold stays open while italic
    // opens inside it, so the markers close in reverse order: "**ab", "*cd", then "*" and "**",
    // which run together as "***".
    const MdCase cases[] = {
        {Para({{"a*b_c [d](e) <f> & `g` ~h | \\", 0}}),
         "a\\*b\\_c \\[d\\](e) \\<f\\> \\& \\`g\\` \\~h \\| \\\\\n"},
        {Para({{"# not a heading", 0}}), "\\# not a heading\n"},
        {Para({{"- not an item", 0}}), "\\- not an item\n"},
        {Para({{"12. not an item", 0}}), "12\\. not an item\n"},
        {Para({{"  not code", 0}}), "&#32; not code\n"},
        {Para({{"\t", 0}, {"tabbed", 0}}), "&#9;tabbed\n"},
        {Para({{"\t", kBold}, {"    x", kBold}}), "&#9;    **x**\n"},
        // White space leaves the markers, which would not be emphasis beside it.
        {Para({{"bold ", kBold}, {"plain", 0}}), "**bold** plain\n"},
        {Para({{"ab", kBold}, {"cd", kBold | kItalic}, {"ef", 0}}), "**ab*cd***ef\n"},
        {Para({{"gone", kStrike}, {" x", 0}, {"2", kSuper}}), "~~gone~~ x<sup>2</sup>\n"},
        {Para({{"a", 0}, {"\t", 0}, {"b", 0}}), "a\tb\n"},
    };
    for (const MdCase& c : cases) {
        Document d;
        d.paragraphs.push_back(c.paragraph);
        EXPECT_EQ(RenderMarkdown(d, {}), c.markdown);
    }
}

TEST(Markdown, BlocksAreSeparatedAndAPageBreakIsAThematicBreak) {
    Document d;
    d.paragraphs.push_back(Para({{"one", 0}}));
    d.paragraphs.push_back(Para({}));  // no empty paragraph in Markdown
    Paragraph two = Para({{"two", 0}});
    // The break goes before its paragraph. The blank line above "---" matters: directly under
    // "one" it would turn that line into a heading. The empty paragraph in between leaves no extra
    // blank lines.
    two.pageBreakBefore = true;
    d.paragraphs.push_back(two);
    EXPECT_EQ(RenderMarkdown(d, {}), "one\n\n---\n\ntwo\n");
}

TEST(Html, TabsAndRepeatedSpacesSurviveImportAndEmptyParagraphsStay) {
    Document d;
    d.paragraphs.push_back(Para({{"a  b", 0}, {"\t", 0}, {" c", 0}}));
    d.paragraphs.push_back(Para({}));
    const std::string html = RenderHtml(d, {});
    // The second of two spaces, and a space that opens the text after a tab, are written as
    // references. The text fills 4 columns of 7.2pt, 28.8pt in all, and the next default stop is
    // at 36pt, which leaves 7.2pt for the tab.
    EXPECT_NE(html.find("<span>a &#32;b</span><span class=\"tab\" style=\"width:7.2pt\">&#9;"
                        "</span><span>&#32;c</span>"),
              std::string::npos)
        << html;
    EXPECT_NE(html.find("\"><br></p>"), std::string::npos) << html;
    // Neither paragraph asks for a page break, so this has to be in the page whether or not it is
    // used.
    EXPECT_NE(html.find("page-break-before:always"), std::string::npos);
}

// The page's parts the viewer draws with are the page's own, byte for byte.
TEST(Html, ThePublishedPartsAreThePagesStyleAndParagraphs) {
    Document d;
    d.paragraphs.push_back(Para({{"a", 0}, {"\t", 0}, {"bold", kBold}}));
    // Gives the bold span a font of its own, so that the style sheet has to contain a rule for it,
    // the ".f2{" looked for below.
    d.paragraphs[0].spans.back().format.fontId = 2;
    d.paragraphs.push_back(Para({}));
    const std::string html = RenderHtml(d, {});
    const std::string style = "<style>\n" + HtmlStyleSheet({FontsUsed(d)}) + "</style>";
    const std::string main = "<main>\n" + HtmlParagraphs(d.paragraphs, {}) + "</main>";
    EXPECT_NE(html.find(style), std::string::npos) << html;
    EXPECT_NE(html.find(".f2{"), std::string::npos) << html;
    EXPECT_NE(html.find(main), std::string::npos) << html;
}

// Each tab spans from the text before it to where the text after it starts,
// counted in fixed-pitch columns: aligned at its stop, never overprinting.
TEST(Html, EachTabReachesItsStopFromTheTextBeforeIt) {
    std::vector<std::string> widths;
    auto tabWidths = [&](const Paragraph& p) {
        Document d;
        d.paragraphs.push_back(p);
        const std::string html = RenderHtml(d, {});
        widths.clear();
        for (size_t at = html.find("class=\"tab\" style=\"width:"); at != std::string::npos;
             at = html.find("class=\"tab\" style=\"width:", at + 1)) {
            // 25 is the length of the text searched for, so from is the start of the width, which
            // runs up to the closing quote.
            const size_t from = at + 25;
            widths.push_back(html.substr(from, html.find('"', from) - from));
        }
        return widths;
    };
    Paragraph kinds =
        Para({{"ab", 0}, {"\t", 0}, {"cd", 0}, {"\t", 0}, {"ef", 0}, {"\t", 0}, {"1.5", 0}});
    kinds.format.tabStops = {
        {TabKind::Right, 0, 2880}, {TabKind::Center, 0, 4320}, {TabKind::Decimal, '.', 5760}};
    // "ab" ends at 14.4pt. "cd" has to end at the right stop, 2880 twips or 144pt, so it starts at
    // 129.6 and the tab is 115.2 wide. "ef" is centred on 216pt and starts at 208.8, 64.8 after
    // 144. It ends at 223.2; the point of "1.5" belongs at 288, so the "1" starts at 280.8, 57.6
    // further on.
    EXPECT_EQ(tabWidths(kinds), (std::vector<std::string>{"115.2pt", "64.8pt", "57.6pt"}));
    // Margin 9, stops 19 and 49: "a" ends at column 34, past the first stop.
    Paragraph past = Para({{"Margin 9; stops 19, 49: a", 0}, {"\t", 0}, {"b", 0}});
    past.format.leftIndent = past.format.firstLineIndent = 9 * kColumnTwips;
    past.format.tabStops = {{TabKind::Left, 0, 19 * kColumnTwips},
                            {TabKind::Left, 0, 49 * kColumnTwips}};
    // The stop at 19 is already passed, so the tab goes to the one at 49: 15 columns of 7.2pt.
    EXPECT_EQ(tabWidths(past), std::vector<std::string>{"108pt"});
    // A hanging item: the number at the margin, the tab to the indent.
    Paragraph item = Para({{"1.", 0}, {"\t", 0}, {"text", 0}});
    item.format.firstLineIndent = 1440;
    item.format.leftIndent = 2016;
    // The first line starts at 1440 twips, 72pt, and "1." ends at 86.4. With no stop set the left
    // indent, 2016 twips or 100.8pt, serves as one, 14.4pt away.
    EXPECT_EQ(tabWidths(item), std::vector<std::string>{"14.4pt"});
    Document d;
    d.paragraphs.push_back(item);
    // firstLineIndent is measured from the margin while CSS measures text-indent from the left
    // margin of the paragraph, hence 72 - 100.8 = -28.8pt.
    EXPECT_NE(RenderHtml(d, {}).find("margin-left:100.8pt;text-indent:-28.8pt"), std::string::npos);
    // Twice the size, twice the width of a character.
    Paragraph big = Para({{"ab", 0}, {"\t", 0}, {"c", 0}});
    big.spans[0].format.fontSize = 24;
    // At double size "ab" takes 28.8pt, which leaves 7.2pt to the default stop at 36pt. At the
    // usual size it would end at 14.4pt and the tab would be 21.6pt wide.
    EXPECT_EQ(tabWidths(big), std::vector<std::string>{"7.2pt"});
}

// Renders with the process's time zone switched. The C library picks up a changed TZ reliably only
// after tzset, so it is called after setting and again after unsetting. Zip members carry local
// times, which is where a zone could slip into the bytes.
std::string InZone(const char* zone, Format format, const Document& d) {
    setenv("TZ", zone, 1);
    tzset();
    std::string out = Render(format, d, {});
    unsetenv("TZ");
    tzset();
    return out;
}

TEST(OfficeFormats, SameBytesInEveryTimeZoneAndTheOdfMimeTypeFirst) {
    Document d;
    d.paragraphs.push_back(Para({{"x", kBold}}));
    for (Format format : {Format::Docx, Format::Odt}) {
        const std::string utc = InZone("UTC", format, d);
        if (utc.empty()) GTEST_SKIP() << "built without the office formats";
        EXPECT_EQ(utc.substr(0, 2), "PK");
        EXPECT_TRUE(utc == InZone("Asia/Tokyo", format, d));
        EXPECT_TRUE(utc == InZone("America/New_York", format, d));
    }
    // The first member, stored: "mimetype" and its content right after the header.
    const std::string odt = Render(Format::Odt, d, {});
    // A zip local header has 30 fixed bytes, then the name, here 8 long. The content can start at
    // 38 only if there is no extra field, and can be read there only if it is not compressed; the
    // type itself is 39 characters long.
    EXPECT_EQ(odt.substr(30, 8), "mimetype");
    EXPECT_EQ(odt.substr(38, 39), "application/vnd.oasis.opendocument.text");
}

#ifdef EWP4_TEST_READS_ZIP

// The markup of a run is made once for each format and reused: runs that
// change format and come back, spaces that ODF would collapse, and a tab
// between them must come out as if each run were written on its own.
TEST(OfficeFormats, RunsKeepTheirOwnMarkupWhenFormatsAlternate) {
    Document d;
    // Plain, bold, bold tab, plain, and in the next paragraph italic and bold again: markup that
    // was kept for a format has to come back unchanged after another format was used.
    d.paragraphs.push_back(Para({{" a  b c ", 0}, {"x&y", kBold}, {"\t", kBold}, {"z", 0}}));
    d.paragraphs.push_back(Para({{"  ", kItalic}, {"q", kBold}}));
    const std::string docx = Member(Render(Format::Docx, d, {}), "word/document.xml");
    if (docx.empty()) GTEST_SKIP() << "built without the office formats";
    const std::string plain = "<w:r><w:t xml:space=\"preserve\">";
    const std::string styled = "<w:p><w:pPr><w:pStyle w:val=\"P1\"/></w:pPr>";
    const std::string bold = "<w:r><w:rPr><w:b/></w:rPr>";
    EXPECT_NE(docx.find(styled + plain + " a  b c </w:t></w:r>" + bold +
                        "<w:t xml:space=\"preserve\">x&amp;y</w:t></w:r>" + bold +
                        "<w:tab/></w:r>" + plain + "z</w:t></w:r></w:p>"),
              std::string::npos)
        << docx;
    EXPECT_NE(docx.find(styled +
                        "<w:r><w:rPr><w:i/></w:rPr><w:t xml:space=\"preserve\">  "
                        "</w:t></w:r>" +
                        bold + "<w:t xml:space=\"preserve\">q</w:t></w:r></w:p>"),
              std::string::npos)
        << docx;

    // ODF drops a leading space and collapses repeated ones, so the first space becomes a text:s
    // and the pair one with a count of 2, while single spaces between words stay as they are.
    // Styles are numbered by first use: bold is T1, italic T2, and bold in the second paragraph is
    // T1 again.
    const std::string odt = Member(Render(Format::Odt, d, {}), "content.xml");
    EXPECT_NE(odt.find("<text:p text:style-name=\"P1\"><text:s/>a<text:s text:c=\"2\"/>b c "
                       "<text:span text:style-name=\"T1\">x&amp;y</text:span>"
                       "<text:span text:style-name=\"T1\"><text:tab/></text:span>z</text:p>"
                       "<text:p text:style-name=\"P1\"><text:span text:style-name=\"T2\">"
                       "<text:s text:c=\"2\"/></text:span><text:span text:style-name=\"T1\">q"
                       "</text:span></text:p>\n</office:text></office:body>"),
              std::string::npos)
        << odt;
    // The closing tag and its newline are 27 characters, so nothing follows them and the member
    // was read to its end.
    EXPECT_EQ(odt.substr(odt.size() - 27), "</office:document-content>\n");
}
#endif

// Tabs in a row are one span with a count in the model; every writer
// writes them as it writes that many tabs one by one.
TEST(Conversion, ARunOfTabsWritesAsThatManyTabs) {
    // Makes the same paragraph in two shapes: with runs, tabs in a row are one span whose count
    // grows; without, each tab is a span of its own.
    auto paragraph = [](bool runs) {
        Paragraph p;
        auto add = [&](const std::string& text, uint32_t tabs, uint32_t attributes) {
            Span& s = p.spans.emplace_back();
            s.bytes = text;
            s.format.attributes = attributes;
            for (uint32_t i = 0; i < tabs; ++i) {
                if (!runs || i == 0) {
                    Span& tab = p.spans.emplace_back();
                    tab.kind = Span::Kind::Tab;
                    tab.format.attributes = attributes;
                } else {
                    // The first tab made the span, which starts with a count of 1, so three tabs
                    // end at 3 after two increments.
                    ++p.spans.back().tabs;
                }
            }
        };
        add("ab", 3, 0);
        add("1.5", 200, kBold);  // wraps the line, again and again
        add("", 2, kItalic);
        add("x", 1, 0);
        add("end", 0, 0);
        return p;
    };
    Document ones, runs;
    for (Document* d : {&ones, &runs}) {
        Paragraph ruled = paragraph(d == &runs);
        ruled.format.tabStops = {
            {TabKind::Right, 0, 2880}, {TabKind::Center, 0, 4320}, {TabKind::Decimal, '.', 5760}};
        Paragraph hanging = paragraph(d == &runs);
        hanging.format.firstLineIndent = 1440;
        hanging.format.leftIndent = 2016;
        d->paragraphs = {ruled, hanging, paragraph(d == &runs)};
    }
    // Makes sure the two documents really differ in shape; otherwise equal output would prove
    // nothing.
    ASSERT_EQ(runs.paragraphs[0].spans[1].tabs, 3u);
    for (Format format : kFormats) {
        if (format == Format::Docx) continue;  // below
        SCOPED_TRACE("format " + std::to_string(int(format)));
        const std::string expected = Render(format, ones, {});
        EXPECT_GT(std::count(expected.begin(), expected.end(), '\n'), 0);
        EXPECT_TRUE(Render(format, runs, {}) == expected);
    }
#ifdef EWP4_TEST_READS_ZIP
    // DOCX: one run holds a run's tabs (as Word lays out runs of a tab each).
    const std::string expected =
        TabRunsJoined(Member(Render(Format::Docx, ones, {}), "word/document.xml"));
    if (expected.empty()) GTEST_SKIP() << "built without the office formats";
    const std::string docx = Member(Render(Format::Docx, runs, {}), "word/document.xml");
    // The 200 bold tabs after "1.5" have to come out in one run, which the comparison with the
    // joined runs would not pin down so plainly.
    std::string boldRun = "<w:r><w:rPr><w:b/></w:rPr>";
    for (int i = 0; i < 200; ++i) boldRun += "<w:tab/>";
    EXPECT_NE(docx.find(boldRun + "</w:r>"), std::string::npos);
    EXPECT_EQ(docx, expected);
#endif
}

// The model: one span for tabs in a row of one format, a new one where
// the format changes.
TEST(Conversion, TabsInARowOfOneFormatAreOneSpan) {
    // The literal is split because a hex escape takes in every hex digit that follows: "\x09b" and
    // "\x10cd" would each be read as one character.
    const Bytes bytes = DocumentBuilder()
                            .Paragraph(
                                "a\x09\x09\x09\xF8\x04\x09\x09"
                                "b\x09"
                                "\xF8\x10"
                                "cd")
                            .End()
                            .Build();
    const Document document = DocumentOf(bytes);
    ASSERT_EQ(document.paragraphs.size(), 1u);
    std::vector<std::pair<std::string, uint32_t>> spans;
    // The number in a pair means two things: the count for tabs and the attribute bits for text.
    // The five tabs after "a" come out as 3 and 2 because the attributes change between them.
    for (const Span& s : document.paragraphs[0].spans)
        spans.emplace_back(s.kind == Span::Kind::Tab ? "tabs" : s.bytes,
                           s.kind == Span::Kind::Tab ? s.tabs : s.format.attributes);
    EXPECT_EQ(spans,
              (std::vector<std::pair<std::string, uint32_t>>{
                  {"a", 0}, {"tabs", 3}, {"tabs", 2}, {"b", kBold}, {"tabs", 1}, {"cd", 0}}));
}

// Reads in binary so that bytes compare as they are. A file that cannot be opened gives "", so a
// comparison with "before" also shows that the target still exists.
std::string Contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(OutputFile, TheTargetChangesOnlyOnCommit) {
    const std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / "output-file";
    // Clears what an earlier run may have left, so that the check for the partial file sees only
    // this run's.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string target = (dir / "out.txt").string();
    std::ofstream(target) << "before";
    {
        OutputFile out(target);
        out.Write("half");
        // While the file is being written the target keeps its old content; leaving the block
        // without Commit must then discard the new content and remove the partial file.
        EXPECT_EQ(Contents(target), "before");
    }  // not committed: a failed conversion
    EXPECT_EQ(Contents(target), "before");
    EXPECT_FALSE(std::filesystem::exists(target + ".partial"));
    {
        OutputFile out(target);
        out.Write("after");
        EXPECT_TRUE(out.Commit()) << out.error();
    }
    EXPECT_EQ(Contents(target), "after");
    // The directory does not exist, and the constructor and Write report nothing by themselves.
    // The failure stays recorded: ok() is false, Commit refuses, and error() still gives the
    // system's text for the first cause.
    OutputFile nowhere((dir / "missing" / "x.txt").string());
    nowhere.Write("x");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_EQ(nowhere.error(), "No such file or directory");
}

}  // namespace
}  // namespace ewp4host
