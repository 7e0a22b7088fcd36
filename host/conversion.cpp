/*
 * Runs one document from a session to its output, either through a format writer or as a raw
 * trace. In both cases a ParagraphReader reads the requested range and pushes events into a sink.
 * For a conversion the sink is a ModelBuilder, which passes paragraphs to WriterFeed and on to the
 * writer; for a trace it is StreamedTrace, which writes text in chunks. A range outside the
 * document ends either run early with the reader's message.
 */
#include "host/conversion.h"

#include <set>

#include "host/model_builder.h"
#include "host/paragraph_reader.h"
#include "host/raw_trace.h"

namespace ewp4host {
namespace {

// Starts the writer at the first paragraph, when the session has read its
// font table.
class WriterFeed : public ParagraphConsumer {
public:
    WriterFeed(const Session& session, FormatWriter& writer) : session_(session), writer_(writer) {}

    void Take(const Paragraph& paragraph) override {
        BeginOnce();
        writer_.Paragraph(paragraph);
    }

    // Called for each paragraph and once more by Convert after reading, so a document without
    // paragraphs still gets its Begin before End.
    void BeginOnce() {
        if (begun_) return;
        writer_.Begin({FontTableFonts(session_)});
        begun_ = true;
    }

private:
    const Session& session_;
    FormatWriter& writer_;
    bool begun_ = false;
};

// A raw trace written out at every break, and within a long paragraph as
// its lines fill a chunk, so that memory does not grow with a paragraph.
class StreamedTrace : public OutputSink {
public:
    explicit StreamedTrace(ByteSink& out) : out_(out) {}

    void Char(int32_t c) override {
        trace_.Char(c);
        FlushWhenFull();
    }
    void Special(int32_t code) override {
        trace_.Special(code);
        FlushWhenFull();
    }
    void FontSize(int32_t size) override { trace_.FontSize(size); }
    void TabStop(const TabStopRecord& stop) override { trace_.TabStop(stop); }
    void Break(int32_t code, int32_t zero) override {
        trace_.Break(code, zero);
        Flush();
    }
    void SectionStart(int32_t a, int32_t b, int32_t c) override { trace_.SectionStart(a, b, c); }
    void Font(int32_t id) override { trace_.Font(id); }
    void LineHeight(int32_t k, int32_t t, int32_t a, int32_t b) override {
        trace_.LineHeight(k, t, a, b);
    }
    void Property(int32_t k, int32_t a, int32_t b, int32_t c) override {
        trace_.Property(k, a, b, c);
        FlushWhenFull();
    }
    void FlushWhenFull() {
        // Text collects up to the chunk size before it is written, which bounds memory without a
        // write for each character.
        if (lines_.size() >= ChunkedOutput::kChunk) [[unlikely]]
            Flush();
    }
    void Flush() {
        out_.Write(lines_);
        lines_.clear();
    }

private:
    ByteSink& out_;
    std::string lines_;
    // Appends to lines_ through a pointer, so it is declared after it: members are built in that
    // order.
    RawTrace trace_{&lines_};
};

ConversionResult Written(const ByteSink& out) {
    if (!out.ok()) return {ConversionResult::WriteFailed, "write failed"};
    return {};
}

}  // namespace

std::vector<int32_t> FontTableFonts(const Session& session) {
    // A set drops repeats and sorts: rows with ids 3, 1 and 3 give 1, 3.
    std::set<int32_t> fonts;
    for (int row = 0; row < EWP4_FONT_ROWS_READ; ++row) {
        uint16_t id;
        int16_t size;
        session.FontRow(row, &id, &size);
        // Rows past the table's end are zero.
        if (id != 0 || size != 0) fonts.insert(id);
    }
    return {fonts.begin(), fonts.end()};
}

ConversionResult Convert(Session& session, ReadingIndex& index, ParagraphRange range,
                         FormatWriter& writer, const ByteSink& out) {
    WriterFeed feed(session, writer);
    ModelBuilder builder(session, &feed, writer.ShowsFormat());
    ParagraphReader reader(session, index, range);
    const ParagraphReader::Step step = reader.ReadRest(&builder);
    // Returns before BeginOnce and End, so the writer is not asked to finish a document for a
    // range that does not exist.
    if (step == ParagraphReader::Step::OutOfRange)
        return {ConversionResult::OutOfRange, reader.OutOfRangeMessage()};
    feed.BeginOnce();
    std::string why;
    // The writer's own reason goes first; Written then catches a failure that only the sink
    // noticed.
    if (!writer.End(&why)) return {ConversionResult::WriteFailed, why};
    return Written(out);
}

ConversionResult Trace(Session& session, ReadingIndex& index, ParagraphRange range, ByteSink& out) {
    StreamedTrace trace(out);
    ParagraphReader reader(session, index, range);
    const ParagraphReader::Step step = reader.ReadRest(&trace);
    if (step == ParagraphReader::Step::OutOfRange)
        return {ConversionResult::OutOfRange, reader.OutOfRangeMessage()};
    // Writes what was collected since the last break or full chunk; without it the end of the
    // trace would be lost.
    trace.Flush();
    return Written(out);
}

}  // namespace ewp4host
