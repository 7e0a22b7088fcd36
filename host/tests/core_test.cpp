// The conversion core's rules, each once: the table of formats, field time,
// output names and safety, the up-to-date record, the paragraph reader's end
// rule and the outcomes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "document_builder.h"
#include "host/convert_document.h"
#include "host/document_info.h"
#include "host/field_time.h"
#include "host/formats.h"
#include "host/memory_io.h"
#include "host/office_writers.h"
#include "host/output_safety.h"
#include "host/paragraph_reader.h"
#include "host/tests/built_module.h"
#include "host/up_to_date.h"

namespace ewp4host {
namespace {
namespace fs = std::filesystem;

// A scratch folder of the test's own, removed with it.
class Scratch {
public:
    // The process id and the test's name keep test binaries that run side by side out of each
    // other's folder. What an earlier run left under the same name is removed first. Make one
    // inside a running test: outside it there is no current test info to take the name from.
    Scratch() {
        path_ = fs::temp_directory_path() /
                ("ewp4_core_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Scratch() { fs::remove_all(path_); }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// Makes the parent folders, then replaces the whole file if there is one. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file when this
// returns.
void Write(const std::string& path, std::string_view bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
}

// A file that cannot be opened reads as an empty string, with no error.
std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string DocumentBytes(const DocumentBuilder& doc) {
    const ::Bytes bytes = doc.Build();
    return {bytes.begin(), bytes.end()};
}

// A repeated name or extension shows as an insert that adds nothing. The look-ups are compared by
// address, so they must give the table's own entry and not an equal copy.
TEST(FormatTable, NamesEachFormatOnceAndMakesItsWriter) {
    std::set<std::string_view> names, extensions;
    for (const FormatEntry& format : Formats()) {
        EXPECT_TRUE(names.insert(format.name).second) << format.name;
        EXPECT_TRUE(extensions.insert(format.extension).second) << format.extension;
        EXPECT_EQ(format.extension.substr(0, 1), ".");
        EXPECT_EQ(FormatNamed(format.name), &format);
        // A trace entry is checked for its name and extension only, not for a writer.
        if (format.trace) continue;
        EXPECT_EQ(&EntryOf(format.format), &format);
        // This test program links the office writers: every format is here.
        std::string out, why;
        StringSink sink(&out);
        EXPECT_TRUE(FormatAvailable(format)) << format.name;
        EXPECT_NE(MakeWriter(format.format, &sink, {}, &why), nullptr) << format.name << why;
    }
    EXPECT_EQ(FormatNamed("pdf"), nullptr);
}

// The registered writers are shared by the whole process, so the null one put in here would stay
// for the tests that run after this one in the same binary. The linked writers are therefore
// registered again before the end. The checks in between are EXPECTs, which let the test go on to
// that step when they fail.
TEST(FormatTable, AFormatWithoutAWriterSaysSo) {
    const WriterFactory none = nullptr;
    RegisterWriter(Format::Odt, none);
    std::string out, why;
    StringSink sink(&out);
    EXPECT_FALSE(FormatAvailable(EntryOf(Format::Odt)));
    EXPECT_EQ(MakeWriter(Format::Odt, &sink, {}, &why), nullptr);
    EXPECT_NE(why.find("odt"), std::string::npos) << why;
    RegisterLinkedOfficeWriters();
    EXPECT_TRUE(FormatAvailable(EntryOf(Format::Odt)));
}

// 253402300799 is the last second of the year 9999 in UTC, and one more is refused. The twenty
// nines do not fit in 64 bits, so they must be refused too and not wrap round to a valid time.
TEST(FieldTime, SourceDateEpochIsDigitsOnlyUpToTheYear9999) {
    for (const char* valid : {"0", "1700000000", "253402300799"}) {
        std::string error;
        EXPECT_TRUE(ParseSourceDateEpoch(valid, &error)) << valid << ": " << error;
    }
    for (const char* invalid : {"", "abc", "-5", "1e9", "+5", " 1", "1 ", "0x10", "253402300800",
                                "99999999999999999999"}) {
        std::string error;
        EXPECT_FALSE(ParseSourceDateEpoch(invalid, &error)) << invalid;
        // The message quotes the value as given, so even the empty one shows, as ''.
        EXPECT_NE(error.find(std::string("'") + invalid + "'"), std::string::npos) << error;
    }
    RenderOptions options;
    std::string error;
    // 1700000000 is 22:13:20 on 14 November 2023 in UTC; the time keeps hours and minutes and
    // drops the seconds.
    ASSERT_TRUE(SetFieldTime(FieldMode::Now, "1700000000", &options, &error)) << error;
    EXPECT_EQ(options.date, "2023-11-14");
    EXPECT_EQ(options.time, "22:13");
    EXPECT_FALSE(SetFieldTime(FieldMode::Now, "abc", &options, &error));
    // Placeholders ignore the variable; an empty one counts as unset.
    EXPECT_TRUE(SetFieldTime(FieldMode::Placeholder, "abc", &options, &error));
    EXPECT_TRUE(options.date.empty() && options.time.empty());
    EXPECT_TRUE(SetFieldTime(FieldMode::Now, "", &options, &error));
    // The date is now today's, so its length is checked and not its text: YYYY-MM-DD has ten
    // characters.
    EXPECT_EQ(options.date.size(), 10u);
}

// The test makes none of these files: the outputs are worked out from the names.
std::vector<Input> Named(std::initializer_list<const char*> names) {
    std::vector<Input> inputs;
    for (const char* name : names) inputs.push_back(Input::FileIn(name, name, name));
    return inputs;
}

TEST(OutputNames, InputsThatMeetKeepTheirExtensionsAndOnlyTwinsAreRefused) {
    struct Case {
        std::initializer_list<const char*> inputs;
        std::vector<std::string> outputs;  // empty: refused
    };
    // NOTE.WP and NOTE.WPF would both become out/NOTE.txt, so both keep their extension, while
    // OTHER.WP meets nothing and loses its own. In the second case NOTE.txt without its extension
    // meets NOTE, and keeping it gives out/NOTE.txt.txt. The two x.ewp in different folders stay
    // apart by their folders. Equal names have nothing left to tell them apart and are refused.
    const Case cases[] = {
        {{"NOTE.WP", "NOTE.WPF", "OTHER.WP"},
         {"out/NOTE.WP.txt", "out/NOTE.WPF.txt", "out/OTHER.txt"}},
        {{"NOTE", "NOTE.txt"}, {"out/NOTE.txt", "out/NOTE.txt.txt"}},
        {{"a/x.ewp", "b/x.ewp"}, {"out/a/x.txt", "out/b/x.txt"}},
        // Kept extensions that meet a third name make it keep its own too.
        {{"NOTE.WP", "NOTE.WPF", "NOTE.WP.ewp"},
         {"out/NOTE.WP.txt", "out/NOTE.WPF.txt", "out/NOTE.WP.ewp.txt"}},
        {{"x.ewp", "x.ewp"}, {}},
        {{"NOTE", "NOTE"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<NamedOutput> named;
        std::string error;
        const bool ok = NameOutputsIn("out", Named(c.inputs), ".txt", &named, &error);
        ASSERT_EQ(ok, !c.outputs.empty()) << *c.inputs.begin() << ": " << error;
        if (!ok) {
            EXPECT_NE(error.find("would both write out/"), std::string::npos) << error;
            continue;
        }
        // The outputs come in the order of the inputs, so the two lists are compared by position.
        for (size_t i = 0; i < c.outputs.size(); ++i) EXPECT_EQ(named[i].path, c.outputs[i]);
    }
}

// The hard link is the same file under a second name and the symbolic link leads to it, so
// comparing path texts would miss both. A name with no file yet, or one of a different file, is
// accepted.
TEST(OutputSafety, AnInputIsKnownByItsFileWhateverNameReachesIt) {
    Scratch dir;
    Write(dir / "doc.ewp", "document");
    ASSERT_EQ(link((dir / "doc.ewp").c_str(), (dir / "hard.txt").c_str()), 0);
    fs::create_symlink(dir / "doc.ewp", dir / "soft.txt");
    const InputIdentities inputs(std::vector<Input>{Input::File(dir / "doc.ewp")});
    for (const char* name : {"doc.ewp", "hard.txt", "soft.txt"}) {
        std::optional<std::string> refusal = CheckNotAnInput(inputs, dir / name, "output");
        ASSERT_TRUE(refusal) << name;
        EXPECT_NE(refusal->find("overwrite the input"), std::string::npos) << *refusal;
    }
    EXPECT_FALSE(CheckNotAnInput(inputs, dir / "new.txt", "output"));
    Write(dir / "other.txt", "other");
    EXPECT_FALSE(CheckNotAnInput(inputs, dir / "other.txt", "index"));
}

// An accepted name gives its descriptor number, so /dev/fd/7 gives 7. A bare /dev/fd/ has no
// number, and /dev/null is a device but no stream of the process.
TEST(OutputSafety, StandardStreamNames) {
    EXPECT_EQ(StandardStreamOf("-"), 1);
    EXPECT_EQ(StandardStreamOf("/dev/stdout"), 1);
    EXPECT_EQ(StandardStreamOf("/dev/stderr"), 2);
    EXPECT_EQ(StandardStreamOf("/dev/fd/7"), 7);
    for (const char* other : {"", "--", "/dev/fd/", "/dev/fd/x", "/dev/null", "stdout"})
        EXPECT_FALSE(StandardStreamOf(other)) << other;
}

// The twenty files stay in the folder until the test ends, so later calls meet the names already
// taken. A name starts with the full path of its target, which puts the file in the target's
// folder, and the target's name can be had back from it.
TEST(OutputSafety, TemporariesAreNewFilesWithNamesOfTheirOwn) {
    Scratch dir;
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        std::string name, error;
        std::FILE* file = CreateTemporaryBeside(dir / "out.txt", &name, &error);
        ASSERT_NE(file, nullptr) << error;
        std::fclose(file);
        EXPECT_TRUE(names.insert(name).second) << name;
        EXPECT_EQ(name.rfind(dir / "out.txt.", 0), 0u) << name;
        EXPECT_EQ(TargetOfTemporary(std::filesystem::path(name).filename().string()), "out.txt");
    }
    // Names that only look like one are somebody's own files.
    for (const char* own :
         {"out.txt", "out.txt.partial", "out.txt.12.partial", "out.txt.-1.partial",
          "out.txt.1-.partial", "out.txt.1-a2.partial", ".1-2.partial"})
        EXPECT_EQ(TargetOfTemporary(own), "") << own;
    // In a folder it cannot write: the reason, and no file.
    std::string name, error;
    EXPECT_EQ(CreateTemporaryBeside(dir / "missing/out.txt", &name, &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(OutcomeRecordTest, TrustsOnlyACleanOutcomeOfTheSameInputAndOutput) {
    Scratch dir;
    Write(dir / "in.ewp", "input");
    const std::string output = dir / "out/a\tb\nc%.txt";  // any name a file may have
    Write(output, "converted");
    const InputStamp input = *StampOf(dir / "in.ewp");
    {
        // This record goes out of scope before the test adds to its file, and a second one then
        // has to find the outcome there.
        OutcomeRecord record(dir / "out");
        EXPECT_FALSE(record.UpToDate(output, input));
        std::string error;
        ASSERT_TRUE(record.Note(output, input, Outcome::Converted(), &error)) << error;
        EXPECT_TRUE(record.UpToDate(output, input));
        InputStamp other = input;
        other.changed += 1;  // cp -p of another file: the status change time differs
        EXPECT_FALSE(record.UpToDate(output, other));
    }
    // A line cut short by a stopped run is left out; the rest still holds.
    std::ofstream(dir / ("out/" + std::string(kRecordFileName)), std::ios::app)
        << "ewp4-outcomes-1 12";
    OutcomeRecord reloaded(dir / "out");
    EXPECT_TRUE(reloaded.UpToDate(output, input));
    std::string error;
    // The same output is noted again, now as damaged, and this later outcome must win over the one
    // before it. The check uses a fresh record, so it tests what reached the file and not what
    // this one holds in memory.
    ASSERT_TRUE(reloaded.Note(output, input, Outcome::DamagedAt({300, "cut"}), &error));
    EXPECT_FALSE(OutcomeRecord(dir / "out").UpToDate(output, input));
    ASSERT_TRUE(reloaded.Note(output, input, Outcome::Converted(), &error));
    // Nine bytes become fifteen, so the output differs in length even if its time of change is too
    // coarse to show it.
    Write(output, "changed by hand");
    EXPECT_FALSE(OutcomeRecord(dir / "out").UpToDate(output, input));
}

// A range that starts at paragraph 1 ends normally even when the document has none. One that
// starts past the last paragraph is out of range: 2 where there are none, 3 where there are two.
// The range 2 to 2 reads one paragraph of the two.
TEST(ParagraphReaderTest, TheWholeDocumentIsNeverOutOfRange) {
    DocumentBuilder empty;
    empty.End();
    DocumentBuilder two;
    two.Paragraph("one").Paragraph("two").End();
    struct Case {
        const DocumentBuilder& doc;
        ParagraphRange range;
        ParagraphReader::Step last;
        int paragraphs;
    };
    const Case cases[] = {
        {empty, {1, 0}, ParagraphReader::Step::End, 0},
        {empty, {1, 5}, ParagraphReader::Step::End, 0},
        {empty, {2, 0}, ParagraphReader::Step::OutOfRange, 0},
        {two, {2, 2}, ParagraphReader::Step::End, 1},
        {two, {3, 0}, ParagraphReader::Step::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        const std::string bytes = DocumentBytes(c.doc);
        // One index for both passes, so it is made outside their loop; a new one in each pass
        // would leave the second read with nothing known.
        ReadingIndex index;
        // Twice over one index: the second read knows the count.
        for (int pass = 0; pass < 2; ++pass) {
            // The I/O object must outlive the session that reads through it, so it is declared
            // first and destroyed last. The bytes belong to the outer loop and outlive both.
            MemoryHostIo io;
            OpenMemoryHostIo(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &io);
            Session session(TheModule(), nullptr);
            std::string error;
            ASSERT_EQ(session.Open(&io.io, io.end, &error), OpenStatus::Ok) << error;
            ParagraphReader reader(session, index, c.range);
            int paragraphs = 0;
            // Declared outside the loop because the step that ends it is the result checked below.
            ParagraphReader::Step step;
            while ((step = reader.Next(nullptr)) == ParagraphReader::Step::Paragraph) ++paragraphs;
            EXPECT_EQ(step, c.last) << c.range.first << "-" << c.range.last << " pass " << pass;
            EXPECT_EQ(paragraphs, c.paragraphs) << c.range.first << "-" << c.range.last;
        }
    }
}

// Two separate ways of counting must agree: the info's own figures, and the text output, where a
// line feed ends a paragraph and a form feed starts a page. The first document gives two line
// feeds and one form feed, so two paragraphs and 1 + 1 pages.
TEST(ParagraphReaderTest, InfoAndTheWritersAgreeOnParagraphsAndPages) {
    std::vector<DocumentBuilder> docs(7);
    docs[0].Paragraph("one").NewPage().Paragraph("two").End();
    docs[1].Paragraph("one").NewPage().End();  // a break with nothing after
    docs[2].NewPage().Paragraph("one").NewPage().NewPage().Paragraph("two").End();
    docs[3].Paragraph("one").NewPage().Empty().End();  // an empty paragraph after it
    docs[4].Paragraph("one").NewPage().Empty().Paragraph("two").NewPage();  // cut short
    docs[5].Paragraph("one").Paragraph("two").NewPage().Paragraph("three").NewPage().End();
    // Only tabs either side (a body's last byte is no tab).
    docs[6].Paragraph("\t\t\t").NewPage().Paragraph("\t\t").End();
    Scratch dir;
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string bytes = DocumentBytes(docs[i]);
        Write(dir / "doc.ewp", bytes);
        const DocumentInfo info = GatherDocumentInfo(TheModule(), dir / "doc.ewp");
        std::string text;
        StringSink out(&text);
        ConversionRequest request;
        request.render.date = "d";
        ConvertInput(TheModule(), Input::Memory(bytes, "doc"), request, out);
        const auto lines = std::count(text.begin(), text.end(), '\n');
        const auto pages = 1 + std::count(text.begin(), text.end(), '\f');
        // Both counts are optional, so this stops the test before an empty one is read.
        ASSERT_TRUE(info.paragraphs && info.pages) << i;
        EXPECT_EQ(*info.paragraphs, lines) << i << ": " << text;
        EXPECT_EQ(*info.pages, pages) << i << ": " << text;
        // Agreement alone would also hold if both sides were wrong in the same way, so one count
        // is fixed by hand.
        if (i == 0) {
            EXPECT_EQ(*info.pages, 2u);
        }
    }
}

TEST(DocumentInfoTest, BytesInMemoryTellWhatTheirFileTells) {
    std::vector<std::string> inputs;
    DocumentBuilder sound, cut;
    sound.FontTable({{1, 120}, {2, 100}})
        .Paragraph("one")
        .Ruler("L----T----R")
        .Paragraph("two")
        .End();
    // Ends in the middle of a paragraph and without an end marker, which makes it the damaged one.
    cut.Paragraph("one").PageBreak().Paragraph("tw");
    inputs.push_back(DocumentBytes(sound));
    inputs.push_back(DocumentBytes(cut));
    inputs.push_back("not a document at all");
    Scratch dir;
    for (const std::string& bytes : inputs) {
        Write(dir / "doc.ewp", bytes);
        // The bytes in memory go by the file's path too, so the two reports cannot differ by name.
        const std::string name = dir / "doc.ewp";
        const DocumentInfo fromFile = GatherDocumentInfo(TheModule(), name);
        const DocumentInfo fromMemory = GatherDocumentInfo(TheModule(), Input::Memory(bytes, name));
        EXPECT_EQ(DocumentInfoJson(fromMemory), DocumentInfoJson(fromFile));
    }
    // The comparison above would pass if both inputs were wrongly called sound, so the cut
    // document's status is checked by itself.
    EXPECT_EQ(GatherDocumentInfo(TheModule(), Input::Memory(inputs[1], "x")).status,
              DocumentInfo::Status::Damaged);
}

TEST(ConvertToFileTest, RefusesAnInputAsItsOutputAndConvertsBytesInMemory) {
    Scratch dir;
    DocumentBuilder doc;
    doc.Paragraph("Hello").End();
    const std::string bytes = DocumentBytes(doc);
    Write(dir / "doc.ewp", bytes);
    ConversionRequest request;
    // Input and output are one path. The refusal must come before anything is written, so the file
    // is read back and compared byte for byte.
    const Outcome refused =
        ConvertToFile(TheModule(), Input::File(dir / "doc.ewp"), request, dir / "doc.ewp", {});
    EXPECT_EQ(ExitCodeOf(refused), kUsage);
    EXPECT_EQ(refused.failure, Outcome::Failure::UnsafeInput);
    EXPECT_EQ(Read(dir / "doc.ewp"), bytes);

    request.format = FormatNamed("md");
    const Outcome converted =
        ConvertToFile(TheModule(), Input::Memory(bytes, "doc.ewp"), request, dir / "doc.md", {});
    EXPECT_EQ(converted.kind, Outcome::Kind::Converted) << converted.reason;
    EXPECT_EQ(Read(dir / "doc.md"), "Hello\n");

    // The first 20 bytes hold no end marker, so the text ends where the input does, and the damage
    // is placed at that end: offset 20. What could be read is still written, so a damaged outcome
    // leaves an output file, unlike the refusal above.
    const Outcome damaged = ConvertToFile(TheModule(), Input::Memory(bytes.substr(0, 20), "cut"),
                                          request, dir / "cut.md", {});
    EXPECT_EQ(damaged.kind, Outcome::Kind::Damaged);
    EXPECT_EQ(damaged.damage.offset, 20u);
    EXPECT_EQ(ExitCodeOf(damaged), kDamaged);
    EXPECT_TRUE(fs::exists(dir / "cut.md"));
}

}  // namespace
}  // namespace ewp4host
