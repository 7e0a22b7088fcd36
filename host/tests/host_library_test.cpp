// The reference host library over the built module, loaded by path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "document_builder.h"
#include "host/census.h"
#include "host/cp437.h"
#include "host/damage.h"
#include "host/file_io.h"
#include "host/host_functions.h"
#include "host/memory_io.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/output_file.h"
#include "host/raw_trace.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"
#include "host/tests/built_module.h"
#include "host/tests/model_of.h"

namespace ewp4host {
namespace {

// The built document as a file in the temporary directory.
std::filesystem::path WrittenToTemporaryFile(DocumentBuilder& doc, const char* name) {
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    const Bytes bytes = doc.Build();
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return file;
}

// The text of paragraphs `range` of a document, read with `index`.
std::string TextOf(const std::string& path, ReadingIndex& index, ParagraphRange range,
                   uint64_t* bytesRead = nullptr) {
    Session session(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(session.Open(path, &error), OpenStatus::Ok) << error;
    Document document;
    ModelBuilder builder(session, &document);
    EXPECT_TRUE(ReadParagraphs(session, index, range, &builder));
    if (bytesRead) *bytesRead = session.io().bytesRead;
    return RenderText(document, {});
}

std::string Line(const std::string& text, size_t number) {
    size_t at = 0;
    for (size_t n = 1; n < number; ++n) at = text.find('\n', at) + 1;
    return text.substr(at, text.find('\n', at) - at + 1);
}

TEST(ModuleLoading, TakesTheEntryTableAndChecksTheLibrary) {
    const EntryPoints& api = TheModule().api();
    EXPECT_NE(api.streamRead, nullptr);
    EXPECT_NE(api.doSpecial, nullptr);
    EXPECT_EQ(api.doSpecial(), 0);
    EXPECT_EQ(TheModule().saveBlockSize(), EWP4_SAVE_BLOCK_SIZE);

    Module other;
    std::string error;
    EXPECT_FALSE(other.Load("/nonexistent/libewp4.so", &error));
    EXPECT_FALSE(error.empty());
    // A real library that is not the module: the first missing export is named.
    EXPECT_FALSE(other.Load("libm.so.6", &error));
    EXPECT_NE(error.find("does not export VwGetRtns"), std::string::npos) << error;
}

TEST(ModuleLoading, CandidatesComeFromTheOptionThenTheEnvironmentThenBesideTheExecutable) {
    EXPECT_EQ(ModuleCandidates("/x/lib.so"), std::vector<std::string>{"/x/lib.so"});
    // A name without a directory is a file here, not a search of the library path.
    EXPECT_EQ(ModuleCandidates("lib.so"),
              std::vector<std::string>{(std::filesystem::current_path() / "lib.so").string()});
    setenv("EWP4_MODULE", "/from/env.so", 1);
    EXPECT_EQ(ModuleCandidates(""), std::vector<std::string>{"/from/env.so"});
    unsetenv("EWP4_MODULE");
    std::vector<std::string> beside = ModuleCandidates("");
    ASSERT_FALSE(beside.empty());
    EXPECT_NE(beside[0].find(ModuleFileName()), std::string::npos);

    Module module;
    std::string error;
    EXPECT_FALSE(LoadModuleFromCandidates({"/nowhere/a.so", "/nowhere/b.so"}, &module, &error));
    EXPECT_NE(error.find("/nowhere/a.so, /nowhere/b.so"), std::string::npos) << error;
    EXPECT_TRUE(LoadModuleFromCandidates({"/nowhere/a.so", EWP4_MODULE_PATH}, &module, &error));
}

TEST(ReadingIndex, RangeFarIntoTheDocumentReadsOnlyNearIt) {
    ReadingIndex index(32);
    const std::string whole = TextOf(EWP4_LONG_SAMPLE, index, {});
    ASSERT_TRUE(index.complete());
    EXPECT_EQ(index.paragraphCount(), 41600u);

    // Chapter 590's heading (after a page break, in the heading font) and its
    // page-number line: the font, the page count and the paragraph number
    // come back from the index point.
    uint64_t bytesRead = 0;
    const std::string range = TextOf(EWP4_LONG_SAMPLE, index, {30628, 30630}, &bytesRead);
    EXPECT_EQ(range, Line(whole, 30628) + Line(whole, 30629) + Line(whole, 30630));
    EXPECT_EQ(Line(range, 2), "\fChapter 590\n");
    EXPECT_EQ(Line(range, 3), "- page 590 -\n");
    const uint64_t fileSize = std::filesystem::file_size(EWP4_LONG_SAMPLE);
    EXPECT_LT(bytesRead, 64u * 1024) << "of " << fileSize;
}

TEST(ReadingIndex, ACountOnlyIndexKeepsNoPointsAndGivesTheSameText) {
    ReadingIndex kept(32);
    const std::string whole = TextOf(EWP4_LONG_SAMPLE, kept, {});
    ReadingIndex counted = ReadingIndex::CountOnly();
    EXPECT_EQ(TextOf(EWP4_LONG_SAMPLE, counted, {}), whole);
    EXPECT_TRUE(counted.complete());
    EXPECT_EQ(counted.paragraphCount(), kept.paragraphCount());
    EXPECT_EQ(counted.size(), 0u);
    EXPECT_GT(kept.size(), 1000u);
    EXPECT_EQ(counted.Nearest(30628), nullptr);
}

TEST(ReadingIndex, RangesAgreeWithTheWholeDocumentInEveryFormat) {
    // HTML and the carried character format: the heading keeps its font and
    // size when read from an index point.
    ReadingIndex index(7);
    auto model = [&](ParagraphRange range) {
        Session session(TheModule(), nullptr);
        std::string error;
        EXPECT_EQ(session.Open(EWP4_LONG_SAMPLE, &error), OpenStatus::Ok);
        Document document;
        ModelBuilder builder(session, &document);
        EXPECT_TRUE(ReadParagraphs(session, index, range, &builder));
        return document;
    };
    Document all = model({1, 200});
    Document some = model({157, 158});  // chapter 4's heading and page line
    ASSERT_EQ(some.paragraphs.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        const Paragraph& a = all.paragraphs[156 + i];
        const Paragraph& b = some.paragraphs[i];
        EXPECT_EQ(RenderHtml({{a}}, {}), RenderHtml({{b}}, {}));
    }
    EXPECT_TRUE(some.paragraphs[0].pageBreakBefore);
    EXPECT_EQ(some.paragraphs[0].spans[0].format.fontId, 2);
    EXPECT_EQ(some.paragraphs[0].spans[0].format.fontSize, 18);
    EXPECT_TRUE(some.paragraphs[0].spans[0].format.Has(Attribute::Bold));
    EXPECT_EQ(some.paragraphs[0].format.alignment, Alignment::Center);
}

Document ModelOf(const std::string& sample) {
    Session session(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(session.Open(std::string(EWP4_SAMPLES) + "/" + sample, &error), OpenStatus::Ok);
    Document document;
    ModelBuilder builder(session, &document);
    ReadingIndex index;
    EXPECT_TRUE(ReadParagraphs(session, index, {}, &builder));
    return document;
}

TEST(ModelBuilder, CodesBecomeTheMeaningsOfTheTable) {
    Document letter = ModelOf("letter.ewp");
    ASSERT_EQ(letter.paragraphs.size(), 14u);
    // The letterhead: a line's alignment override, bold, the second font row.
    const Paragraph& head = letter.paragraphs[0];
    EXPECT_EQ(head.format.alignment, Alignment::Center);
    EXPECT_EQ(head.format.rightIndent, 1584);
    ASSERT_EQ(head.spans.size(), 1u);
    EXPECT_TRUE(head.spans[0].format.Has(Attribute::Bold));
    EXPECT_EQ(head.spans[0].format.fontId, 2);
    EXPECT_EQ(head.spans[0].format.fontSize, 14);
    // The override lasts one paragraph; the next starts with the ruler's alignment.
    EXPECT_EQ(letter.paragraphs[2].format.alignment, Alignment::Left);
    EXPECT_EQ(letter.paragraphs[3].format.alignment, Alignment::Right);
    EXPECT_EQ(letter.paragraphs[3].spans.back().field, Special::Date);
    EXPECT_TRUE(letter.paragraphs[2].spans.empty());  // a blank line

    auto attributesOf = [](const Paragraph& p) {
        std::string out;
        for (const Span& span : p.spans)
            for (const AttributeMeaning& m : kAttributeMeanings)
                if (span.format.Has(m.attribute)) out += std::string(m.name) + " ";
        return out;
    };
    EXPECT_EQ(attributesOf(letter.paragraphs[7]), "bold underline italic ");
    EXPECT_EQ(attributesOf(letter.paragraphs[13]), "strike-through ");
    EXPECT_EQ(letter.paragraphs[9].spans[1].field, Special::HardHyphen);

    Document table = ModelOf("table.ewp");
    ASSERT_EQ(table.paragraphs.size(), 8u);
    const ParagraphFormat& rows = table.paragraphs[2].format;
    ASSERT_EQ(rows.tabStops.size(), 3u);
    EXPECT_EQ(rows.tabStops[0].kind, TabKind::Left);
    EXPECT_EQ(rows.tabStops[1].kind, TabKind::Decimal);
    EXPECT_EQ(rows.tabStops[1].alignChar, '.');
    EXPECT_EQ(rows.tabStops[2].kind, TabKind::Center);
    EXPECT_EQ(rows.tabStops[2].position, 7776);
    // The line-spacing record before the last row sets that row's line height.
    EXPECT_EQ(table.paragraphs[6].format.lineHeight, 240);
    EXPECT_EQ(table.paragraphs[7].format.lineHeight, 480);
}

// A document read to its end with what the session says about damage.
struct ReadToEnd {
    std::string trace;
    bool damaged = false;
    Damage damage;
};

// Opened by `open` (from a path by default).
ReadToEnd ReadWhole(const std::string& path, const std::function<void(Session&)>& between = {},
                    const std::function<OpenStatus(Session&, std::string*)>& open = {}) {
    ReadToEnd result;
    Session session(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(open ? open(session, &error) : session.Open(path, &error), OpenStatus::Ok) << error;
    RawTrace raw(&result.trace);
    session.SetSink(&raw);
    session.Section();
    for (int n = 0; session.ReadParagraph(); ++n)
        if (between && n == 10) between(session);
    result.damaged = session.damaged();
    result.damage = session.damage();
    return result;
}

std::string BytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(Session, ADocumentCutOffIsDamagedAndNoCharacterComesFromPastItsEnd) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ewp4_host_damage_test";
    fs::create_directories(dir);
    const std::string letter = std::string(EWP4_SAMPLES) + "/letter.ewp";
    EXPECT_FALSE(ReadWhole(letter).damaged);
    const std::string bytes = BytesOf(letter);
    // The end-of-input value would be reported as character 255.
    ASSERT_EQ(ReadWhole(letter).trace.find("char 255"), std::string::npos);
    const fs::path cut = dir / "cut.ewp";
    for (size_t size : {size_t{11}, size_t{100}, size_t{300}, bytes.size() - 3}) {
        { std::ofstream(cut, std::ios::binary) << bytes.substr(0, size); }
        ReadToEnd read = ReadWhole(cut.string());
        EXPECT_TRUE(read.damaged) << size;
        EXPECT_EQ(read.damage.offset, size);
        EXPECT_NE(read.damage.what.find("end marker"), std::string::npos) << read.damage.what;
        EXPECT_EQ(read.trace.find("char 255"), std::string::npos) << size;
    }
    fs::remove_all(dir);
}

// Takes every character by call: the room stays closed.
class CallSink : public OutputSink {
public:
    std::string text;
    void Char(int32_t c) override { text += static_cast<char>(c); }
    void Special(int32_t code) override { text += code == EWP4_SPECIAL_TAB ? '>' : '#'; }
    void Break(int32_t, int32_t) override { text += '|'; }
};

// Opens its character room at every character call and its tab room at
// every tab, one room at a time, and keeps them open through page breaks,
// paragraph breaks and reads, taking back what was written at each call:
// only the session decides when a character or a tab takes the call.
class RoomKeeper : public CallSink {
public:
    void Char(int32_t c) override {
        TakeBack();
        *tabRoom_ = {};
        text += static_cast<char>(c);
        charRoom_->at = taken_ = room_.data();
        charRoom_->end = room_.data() + room_.size();
    }
    void Special(int32_t code) override {
        TakeBack();
        CallSink::Special(code);
        if (code != EWP4_SPECIAL_TAB) return;
        *charRoom_ = {};
        *tabRoom_ = {&tabs_, 1u << 30};
        tabsTaken_ = tabs_;
    }
    void Break(int32_t code, int32_t zero) override {
        TakeBack();
        CallSink::Break(code, zero);
    }
    void Detached() override {
        TakeBack();
        *charRoom_ = {};
        *tabRoom_ = {};
    }

private:
    void TakeBack() {
        if (charRoom_->at != nullptr) {
            text.append(taken_, charRoom_->at);
            taken_ = charRoom_->at;
        }
        if (tabRoom_->count != nullptr) {
            text.append(tabs_ - tabsTaken_, '>');
            tabsTaken_ = tabs_;
        }
    }
    std::string room_ = std::string(1 << 16, '\0');
    char* taken_ = nullptr;
    uint32_t tabs_ = 0;
    uint32_t tabsTaken_ = 0;
};

// What a sink sees of a document read to its end, then read again from its
// second paragraph, and what the session notes of each read.
std::string ReadTwiceInto(const Bytes& bytes, CallSink* sink) {
    MemoryHostIo io;
    OpenMemoryHostIo(bytes.data(), bytes.size(), &io);
    Session session(TheModule(), sink);
    std::string error;
    EXPECT_EQ(session.Open(&io.io, io.end, &error), OpenStatus::Ok) << error;
    session.Section();
    std::string notes;
    ReadingPoint second;
    for (int pass = 0; pass < 2; ++pass) {
        bool more = true;
        while (more) {
            if (session.nextParagraph() == 2 && pass == 0) second = session.Tell();
            more = session.ReadParagraph();
            notes += std::to_string(session.lastReadHadContent()) + " p" +
                     std::to_string(session.nextParagraph()) + " page" +
                     std::to_string(session.carried().page) + "; ";
        }
        if (second.paragraph != 2) break;  // one paragraph or none
        session.Seek(second);
    }
    session.SetSink(nullptr);
    return sink->text + "\n" + notes;
}

TEST(Session, WhatTheRoomsHoldCountsAsContentAndNoneComesFromPastTheEnd) {
    const std::string run(600, 'a');
    const std::string tabs(600, '\t');
    // The format record that selects two line feeds: the writers' page break.
    const auto feed = [](DocumentBuilder& doc) -> DocumentBuilder& {
        return doc.Format("f", 10, 10);
    };
    std::vector<DocumentBuilder> docs(13);
    feed(docs[0].Paragraph("one")).Paragraph("two").End();
    feed(docs[1].Paragraph("one")).End();
    feed(feed(feed(docs[2]).Paragraph("one"))).Paragraph("two").End();
    feed(docs[3].Paragraph("one")).Empty().End();
    feed(feed(docs[4].Paragraph("one")).Empty().Paragraph("two"));
    docs[5].Paragraph("one").Line("two ").Line("three").End();  // the last one without a break
    feed(docs[6].Paragraph("one").Paragraph("two")).Line("three").End();
    docs[7].Paragraph("one").Paragraph(run).Paragraph(run).End();
    feed(docs[8].Paragraph("one").Line(run)).Line(run).End();
    feed(docs[9].Paragraph(tabs)).Paragraph("\t").Line(tabs).End();
    feed(docs[10].Paragraph("a\t\tb\t")).Line(tabs + run + tabs).End();
    feed(docs[11].Paragraph("one").Line(tabs)).Line(tabs).End();
    docs[12].Paragraph(tabs).Paragraph(tabs);  // no end marker
    std::vector<Bytes> inputs;
    for (DocumentBuilder& doc : docs) inputs.push_back(doc.Build());
    // Cut inside the runs: the input ends while a room is open.
    for (const Bytes& longest : {inputs[8], inputs[10]})
        for (size_t size :
             {size_t{300}, longest.size() / 2, longest.size() - 300, longest.size() - 3})
            inputs.emplace_back(longest.begin(), longest.begin() + size);
    for (size_t i = 0; i < inputs.size(); ++i) {
        CallSink calls;
        RoomKeeper room;
        const std::string expected = ReadTwiceInto(inputs[i], &calls);
        EXPECT_EQ(ReadTwiceInto(inputs[i], &room), expected) << i;
        EXPECT_EQ(expected.find('\xFF'), std::string::npos) << i;
    }
}

TEST(MemoryIo, ReadsAsAFileReadsAndNotesTheEnd) {
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    MemoryHostIo m;
    OpenMemoryHostIo(bytes, sizeof bytes, &m);
    HostIo* io = &m.io;
    uint8_t buffer[4] = {};
    uint32_t got = 99;
    ASSERT_EQ(io->read(io, buffer, 4, &got), 0);
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(buffer[3], 4);
    EXPECT_FALSE(m.end.atEnd);
    // A short read is not the end yet; the empty one after it is.
    ASSERT_EQ(io->read(io, buffer, 4, &got), 0);
    EXPECT_EQ(got, 1u);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_FALSE(m.end.atEnd);
    ASSERT_EQ(io->read(io, buffer, 4, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(m.end.atEnd);
    // Back inside, the next read gives bytes again; beyond the end, none.
    uint32_t at32 = 0;
    ASSERT_EQ(io->seek(io, 0, 2), 0);
    ASSERT_EQ(io->tell(io, &at32), 0);
    EXPECT_EQ(at32, 2u);
    ASSERT_EQ(io->read(io, buffer, 2, &got), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(buffer[0], 3);
    EXPECT_FALSE(m.end.atEnd);
    ASSERT_EQ(io->seek64(io, 0, 100), 0);
    int64_t at64 = 0;
    ASSERT_EQ(io->tell64(io, &at64), 0);
    EXPECT_EQ(at64, 100);
    ASSERT_EQ(io->read(io, buffer, 2, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(m.end.atEnd);
    EXPECT_NE(io->seek(io, 1, 0), 0);
    EXPECT_NE(io->seek64(io, 0, -1), 0);
    EXPECT_EQ(io->getInfo(io, EWP4_IO_INFO_64BIT, nullptr), 0);
    EXPECT_EQ(m.end.size, sizeof bytes);
    EXPECT_FALSE(m.end.failure.failed);
}

// The viewer's way in: the same trace and the same damage as from the file.
TEST(Session, OverBytesInMemoryReadsAndReportsDamageAsOverTheFile) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ewp4_host_memory_test";
    fs::create_directories(dir);
    const std::string bytes = BytesOf(std::string(EWP4_SAMPLES) + "/letter.ewp");
    const fs::path cut = dir / "cut.ewp";
    for (size_t size : {size_t{16}, size_t{100}, size_t{300}, bytes.size() - 3, bytes.size()}) {
        const std::string part = bytes.substr(0, size);
        { std::ofstream(cut, std::ios::binary) << part; }
        const ReadToEnd fromFile = ReadWhole(cut.string());
        MemoryHostIo m;
        const ReadToEnd fromMemory = ReadWhole({}, {}, [&](Session& session, std::string* error) {
            OpenMemoryHostIo(reinterpret_cast<const uint8_t*>(part.data()), part.size(), &m);
            return session.Open(&m.io, m.end, error);
        });
        EXPECT_EQ(fromMemory.trace, fromFile.trace) << size;
        EXPECT_EQ(fromMemory.damaged, size < bytes.size()) << size;
        EXPECT_EQ(fromMemory.damaged, fromFile.damaged) << size;
        EXPECT_EQ(fromMemory.damage.offset, fromFile.damage.offset) << size;
        EXPECT_EQ(fromMemory.damage.what, fromFile.damage.what) << size;
        EXPECT_EQ(fromMemory.trace.find("char 255"), std::string::npos) << size;
    }
    fs::remove_all(dir);
}

TEST(Damage, TheWarningNamesTheByteAndWhatHappened) {
    const Damage damage{300, "the file ends before the end marker"};
    EXPECT_EQ(DamagedAt(damage), "damaged at byte 300: the file ends before the end marker");
    EXPECT_EQ(DamageWarning(damage),
              "damaged at byte 300: the file ends before the end marker; converted as far as it "
              "goes");
}

// An I/O object whose every read fails: its file swapped for a directory
// opened as one. False where directories do not open as files.
bool OpenFailingFileHostIo(FileHostIo* io) {
    std::string error;
    if (!OpenFileHostIo(std::string(EWP4_SAMPLES) + "/letter.ewp", io, &error)) return false;
    std::fclose(io->file);
    io->file = std::fopen(std::filesystem::temp_directory_path().string().c_str(), "rb");
    return io->file != nullptr;
}

TEST(FileIo, AReadErrorIsKeptWithItsReasonAndReadsAsTheEnd) {
    FileHostIo io;
    if (!OpenFailingFileHostIo(&io)) GTEST_SKIP() << "directories do not open as files here";
    char buffer[16];
    uint32_t got = 99;
    EXPECT_NE(io.io.read(&io.io, buffer, sizeof buffer, &got), 0);
    EXPECT_EQ(got, 0u);
    EXPECT_TRUE(io.end.atEnd);
    EXPECT_TRUE(io.end.failure.failed);
    EXPECT_FALSE(io.end.failure.reason.empty());
    CloseFileHostIo(&io);
}

TEST(Session, AFailedFirstReadIsUnreadableNotAnotherFormat) {
    FileHostIo io;
    if (!OpenFailingFileHostIo(&io)) GTEST_SKIP() << "directories do not open as files here";
    {
        std::string error;
        Session session(TheModule(), nullptr);
        EXPECT_EQ(session.Open(&io.io, io.end, &error), OpenStatus::Unreadable);
        EXPECT_EQ(error.rfind("a read failed: ", 0), 0u) << error;
    }
    CloseFileHostIo(&io);
}

TEST(Session, AFileThatShrinksWhileItIsReadIsAFailedRead) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ewp4_host_shrink_test";
    fs::create_directories(dir);
    const fs::path doc = dir / "long.ewp";
    fs::copy_file(EWP4_LONG_SAMPLE, doc, fs::copy_options::overwrite_existing);
    const uint64_t half = fs::file_size(doc) / 2;
    ReadToEnd read = ReadWhole(doc.string(), [&](Session&) { fs::resize_file(doc, half); });
    EXPECT_TRUE(read.damaged);
    EXPECT_EQ(read.damage.offset, half);
    EXPECT_NE(read.damage.what.find("shrank"), std::string::npos) << read.damage.what;
    EXPECT_EQ(read.trace.find("char 255"), std::string::npos);
    fs::remove_all(dir);
}

TEST(FileIo, AWriteThatFailsLeavesNothingBehind) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ewp4_host_write_test";
    fs::remove_all(dir);
    fs::create_directories(dir / "busy");
    std::string error;
    ASSERT_TRUE(WriteFileAtomically((dir / "out.txt").string(), "abc", &error)) << error;
    EXPECT_EQ(fs::file_size(dir / "out.txt"), 3u);
    // A directory where the file goes, and a directory that is missing.
    EXPECT_FALSE(WriteFileAtomically((dir / "busy").string(), "abc", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(WriteFileAtomically((dir / "missing" / "out.txt").string(), "abc", &error));
    EXPECT_FALSE(error.empty());
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"busy", "out.txt"}));
    fs::remove_all(dir);
}

TEST(Session, InstancesRunSideBySideInThreads) {
    ReadingIndex reference;
    const std::string expected = TextOf(EWP4_LONG_SAMPLE, reference, {1, 3000});
    std::vector<std::string> got(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back([&, i] {
            ReadingIndex index;
            got[i] = TextOf(EWP4_LONG_SAMPLE, index, {1, 3000});
        });
    for (std::thread& t : threads) t.join();
    for (const std::string& text : got) EXPECT_EQ(text, expected);
}

TEST(Session, RefusesOtherFilesAndReportsUnreadableOnes) {
    Session missing(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(missing.Open("/nonexistent/file.ewp", &error), OpenStatus::Unreadable);
    EXPECT_FALSE(error.empty());
    Session other(TheModule(), nullptr);
    EXPECT_EQ(other.Open(std::string(EWP4_SAMPLES) + "/make_samples.cpp", &error),
              OpenStatus::Refused);
    EXPECT_STREQ(other.fileId().formatName, EWP4_FORMAT_NAME);
}

TEST(HostFunctions, BufferOptionReachesTheModule) {
    auto reads = [](uint32_t kb) {
        SetStreamBufferKb(kb);
        Session session(TheModule(), nullptr);
        std::string error;
        EXPECT_EQ(session.Open(EWP4_LONG_SAMPLE, &error), OpenStatus::Ok);
        ReadingIndex index;
        ReadParagraphs(session, index, {1, 2000}, nullptr);
        return session.io().reads;
    };
    uint32_t small = reads(0);  // unset: the default of 2 KB
    uint32_t large = reads(64);
    SetStreamBufferKb(0);
    EXPECT_EQ(StreamBufferKb(), 2u);
    EXPECT_GT(small, 16 * large) << small << " reads against " << large;
}

// The stops in force are not taken again when a ruler repeats the one
// before: a ruler that comes back after another, or one without stops,
// must still give its own.
TEST(ModelBuilder, EachRulerGivesItsOwnStopsWhateverCameBefore) {
    const std::string a = "L\xF4\x05-T\xF4\x10-R", b = "L\xF4\x09-T\xF4\x0C-R";
    const std::string rulers[] = {a, b, a, a, "L\xF4\x15-R", "L\xF4\x05-T\xF4\x03-T\xF4\x08-R"};
    DocumentBuilder doc;
    for (const std::string& ruler : rulers) doc.Ruler(ruler).Paragraph("p");
    const Document document = DocumentOf(doc.End().Build());
    ASSERT_EQ(document.paragraphs.size(), std::size(rulers));
    for (size_t i = 0; i < std::size(rulers); ++i) {
        DocumentBuilder alone;
        const Document first = DocumentOf(alone.Ruler(rulers[i]).Paragraph("p").End().Build());
        ASSERT_EQ(first.paragraphs.size(), 1u);
        EXPECT_EQ(document.paragraphs[i].format.tabStops, first.paragraphs[0].format.tabStops)
            << rulers[i];
    }
    EXPECT_NE(document.paragraphs[0].format.tabStops, document.paragraphs[1].format.tabStops);
    EXPECT_EQ(document.paragraphs[1].format.tabStops.size(), 1u);
    EXPECT_TRUE(document.paragraphs[4].format.tabStops.empty());
    EXPECT_EQ(document.paragraphs[5].format.tabStops.size(), 2u);
}

TEST(ModelBuilder, RunsLongerThanTheSessionsRoomKeepEveryCharacterInItsFormat) {
    // Runs of a few to hundreds of characters, across attribute changes:
    // the room the session writes into fills and is taken back many times.
    const std::string a(600, 'a'), b(700, 'b'), c(3, 'c'), d(300, 'd');
    Bytes body = {0x10};
    for (const std::string* part : {&a, &b, &c, &d}) {
        if (part == &b) body.insert(body.end(), {0xF8, 0x04});  // bold
        if (part == &c) body.insert(body.end(), {0xF8, 0x10});  // plain again
        if (part == &d) body.insert(body.end(), {0xF8, 0x40});  // italic
        body.insert(body.end(), part->begin(), part->end());
    }
    DocumentBuilder doc;
    doc.Text(body, kTextF1Paragraph).Paragraph("after").End();
    const Document document = DocumentOf(doc.Build());
    ASSERT_EQ(document.paragraphs.size(), 2u);
    const std::vector<Span>& spans = document.paragraphs[0].spans;
    ASSERT_EQ(spans.size(), 4u);
    const struct {
        const std::string& bytes;
        uint32_t attributes;
    } kExpected[] = {{a, 0},
                     {b, 1u << static_cast<int>(Attribute::Bold)},
                     {c, 0},
                     {d, 1u << static_cast<int>(Attribute::Italic)}};
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].bytes, kExpected[i].bytes) << i;
        EXPECT_EQ(spans[i].format.attributes, kExpected[i].attributes) << i;
    }
    ASSERT_EQ(document.paragraphs[1].spans.size(), 1u);
    EXPECT_EQ(document.paragraphs[1].spans[0].bytes, "after");
}

TEST(Census, CountsRecordsLongerThanItsBufferAndAcrossItsEdges) {
    // Bodies of up to 64 KB: the walk refills its buffer inside a header
    // and seeks over bodies that run past it. (A text line reads at most
    // 0x8000 bytes of its body, so the longest ones are of another kind.)
    constexpr uint8_t kOtherF1 = 0x01;
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, 140}}).Paragraph("short");
    for (auto [length, flags] : {std::pair{65000u, kOtherF1},
                                 {65530u, kOtherF1},
                                 {1u, kTextF1Paragraph},
                                 {32768u, kTextF1Paragraph},
                                 {65534u, kOtherF1}}) {
        Bytes body(length, 'x');
        body[0] = 0x10;
        doc.Text(body, flags);
    }
    doc.Empty().End();
    const std::filesystem::path file = WrittenToTemporaryFile(doc, "ewp4_census.ewp");
    Session session(TheModule(), nullptr);
    std::string error;
    ASSERT_EQ(session.Open(file.string(), &error), OpenStatus::Ok) << error;
    RecordCensus census;
    ASSERT_TRUE(TakeCensus(file.string(), session.textStart(), &census, &error)) << error;
    std::filesystem::remove(file);
    EXPECT_EQ(census.fontTable, 1u);
    EXPECT_EQ(census.fontRows, 2);
    EXPECT_EQ(census.text, 3u);
    EXPECT_EQ(census.other, 3u);
    EXPECT_EQ(census.empty, 1u);
    EXPECT_EQ(census.ruler + census.format, 0u);
    EXPECT_TRUE(census.endMarker);
}

TEST(Cp437, TheTableGivesTheUtf8OfEveryByte) {
    std::string all, expected = "kept";
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        AppendUtf8(&expected, Cp437ToUnicode(static_cast<uint8_t>(b)));
    }
    std::string out = "kept";
    AppendCp437AsUtf8(&out, all);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(Cp437ToUtf8(all), expected.substr(4));
}

// Printable ASCII goes sixteen and eight bytes at a time: any other byte,
// at any place of such a block, must still go through the table.
TEST(Cp437, EveryByteAtEveryPlaceOfAWord) {
    // Shorter than a block, a block, a block and a byte, and two blocks of
    // sixteen, one of eight and one byte, whose last sixteen overlap.
    for (size_t size : {7, 16, 17, 41}) {
        for (int b = 0; b < 256; ++b) {
            for (size_t place = 0; place < size; ++place) {
                std::string bytes(size, 'a');
                bytes[place] = static_cast<char>(b);
                std::string expected;
                for (char c : bytes) AppendUtf8(&expected, Cp437ToUnicode(static_cast<uint8_t>(c)));
                std::string out = "x";
                AppendCp437AsUtf8(&out, bytes);
                ASSERT_EQ(out, "x" + expected) << "byte " << b << " at " << place << " of " << size;
            }
        }
    }
}

TEST(Render, PointsAreWhatPrintfWritesForEveryTwipValue) {
    auto printed = [](int32_t twips) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%gpt", twips / 20.0);
        return std::string(buffer);
    };
    for (int32_t twips = -25000; twips <= 25000; ++twips) ASSERT_EQ(Points(twips), printed(twips));
    for (int32_t twips : {INT32_MIN, INT32_MIN + 1, -1999999, 1999999, 2000010, INT32_MAX})
        EXPECT_EQ(Points(twips), printed(twips));
}

TEST(Render, HtmlEscapesTextAndCodePage437MapsToUnicode) {
    EXPECT_EQ(Cp437ToUtf8("caf\x82 \x9C"
                          "5 \xE1 \xC4\xB3 \x01"),
              "café £5 ß ─│ ☺");
    EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
    EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');

    Document doc;
    Paragraph& p = doc.paragraphs.emplace_back();
    Span& span = p.spans.emplace_back();
    span.bytes = "<a href=\"x\"> & </a>";
    RenderOptions options;
    options.title = "a<b>.ewp";
    std::string html = RenderHtml(doc, options);
    EXPECT_NE(html.find("&lt;a href=&quot;x&quot;&gt; &amp; &lt;/a&gt;"), std::string::npos);
    EXPECT_NE(html.find("<title>a&lt;b&gt;.ewp</title>"), std::string::npos);
    EXPECT_EQ(html.find("<a "), std::string::npos);
}

TEST(RawTrace, OneLinePerCallWithEveryArgument) {
    Session session(TheModule(), nullptr);
    std::string error;
    ASSERT_EQ(session.Open(std::string(EWP4_SAMPLES) + "/table.ewp", &error), OpenStatus::Ok);
    std::string trace;
    RawTrace raw(&trace);
    ReadingIndex index;
    ASSERT_TRUE(ReadParagraphs(session, index, {3, 3}, &raw));
    // Paragraph 3 follows the ruler with the three stops; its read reports them.
    EXPECT_NE(trace.find("prop 21 0 0 0\ntab 1 0 0 2880\ntab 4 46 0 5760\ntab 3 0 0 7776\n"
                         "prop 23 0 0 0\n"),
              std::string::npos)
        << trace;
    EXPECT_EQ(trace.substr(trace.size() - 10), "break 1 0\n");
}

}  // namespace
}  // namespace ewp4host
