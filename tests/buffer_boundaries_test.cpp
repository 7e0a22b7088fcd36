// Where the stream's buffer ends must not show in what a document reports,
// and a forward read asks the host for each buffer once.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "test_host_functions.h"
#include "test_session.h"

namespace {

// One line holding every kind of code, operands and looked-at bytes among
// them, so that shifting it across a buffer end cuts each one somewhere.
Bytes EveryCodeLine() {
    using namespace std::string_view_literals;  // the line holds NULs
    return B(
        "\x10"
        "Plain words, then codes:\x09tab \xF4\x03x \xF4\x02\x09 \xF5\x02 "
        "\xF8\x04 bold \xF8\x10 \xF8\xE6\x01 font \xF8\xE6\x00 \xF8\xE7\x00 "
        "\xF8\x00\x04 \xF8\x00q \xF8\xE0z \xF8\xF0yz \xF8\xFD\x04O on \xF8\xFD\x04X "
        "%date %TIME %pause %nothing # mark - dash \x07\xC4\x80\xFF end."sv);
}

DocumentBuilder Document(size_t padding) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}, {9, 100}});
    // A skipped record moves everything after it by its length.
    doc.Text(Bytes(padding, 'p'), 0x01);
    doc.Ruler("L----T----T----I----T----T----T----T----T----T----R");
    for (int i = 0; i < 20; ++i) doc.Text(EveryCodeLine(), i % 3 == 2 ? kTextF1Paragraph : 0);
    doc.Ruler("L----T----T----T----T----T----T----T----T----T----R");
    for (int i = 0; i < 20; ++i) doc.Text(EveryCodeLine(), kTextF1Paragraph, kTextF2RunsOn);
    return doc.End();
}

std::vector<std::string> ReportsWithBuffer(const Bytes& document, uint32_t bufferKb) {
    ResetTestHost();
    TestHost().bufferKb = bufferKb;
    TestSession s(document);
    s.io.logCalls = false;
    std::vector<std::string> reports = s.ReadAll();
    ResetTestHost();
    return reports;
}

TEST(BufferBoundaries, ReportsDoNotDependOnWhereTheBufferEnds) {
    // The lines take more than 2 KB, so a 1 KB buffer ends in them twice;
    // one line's worth of padding moves those ends across every byte.
    const size_t lineLength = EveryCodeLine().size() + 4;
    for (size_t padding = 1; padding <= lineLength; ++padding) {
        const Bytes document = Document(padding).Build();
        ASSERT_GT(document.size(), 2048u + lineLength);
        const std::vector<std::string> whole = ReportsWithBuffer(document, 64);
        ASSERT_GT(whole.size(), document.size() / 2);
        EXPECT_EQ(ReportsWithBuffer(document, 1), whole) << "padding " << padding;
    }
}

TEST(BufferBoundaries, ForwardReadAsksForEachBufferOnce) {
    DocumentBuilder doc;
    doc.FontTable({{7, 120}});
    for (int i = 0; i < 400; ++i)
        doc.Line("Plain prose that runs on from one line to the next", 0, kTextF2RunsOn);
    const Bytes document = doc.End().Build();

    ResetTestHost();
    TestHost().bufferKb = 1;
    TestSession s(document);
    s.io.logCalls = false;
    s.ReadAll();
    ResetTestHost();

    // The open reads from offset 3 on; from there every run is read once.
    const uint64_t buffers = (document.size() - 3 + 1023) / 1024;
    EXPECT_EQ(s.io.reads, buffers);
    EXPECT_EQ(s.io.seeks, 1u);
    EXPECT_EQ(s.io.bytesServed, document.size() - 3);
}

}  // namespace
