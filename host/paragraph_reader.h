// The one loop that reads a range of paragraphs: every conversion, the raw
// trace, the viewer and the Python package read through it. It seeks to the
// nearest indexed point before the range, reads the paragraphs before the
// range with no sink, notes reading points on the way, and applies the one
// end rule: a range that starts after the last paragraph is out of range
// (with OutOfRangeMessage), except the whole document, which is never out
// of range, even with no paragraph at all.
//
//   ParagraphReader reader(session, index, range);
//   ParagraphReader::Step step;
//   while ((step = reader.Next(&sink)) == ParagraphReader::Step::Paragraph) {}
//   if (step == ParagraphReader::Step::OutOfRange) ... reader.OutOfRangeMessage()
//   if (session.damaged()) ...
#pragma once

#include <cstdint>
#include <string>

#include "host/reading_index.h"
#include "host/session.h"

namespace ewp4host {

// "paragraphs from FIRST: the document has COUNT"
std::string OutOfRangeMessage(uint32_t first, uint32_t count);

class ParagraphReader {
public:
    enum class Step {
        Paragraph,   // one paragraph of the range was read into the sink
        End,         // the range, or the text, has ended
        OutOfRange,  // the range starts after the last paragraph: nothing was read
    };

    // The session must be open, its section not yet read; the index gives
    // and keeps reading points, and learns the paragraph count at the end.
    ParagraphReader(Session& session, ReadingIndex& index, ParagraphRange range);

    // Reads the next paragraph of the range into `sink` (may be null). The
    // first call reads the section and the paragraphs before the range,
    // with no sink. OutOfRange comes only before any Paragraph.
    Step Next(OutputSink* sink);
    // Reads the rest of the range into `sink`: End or OutOfRange.
    Step ReadRest(OutputSink* sink);
    // The message of OutOfRange.
    std::string OutOfRangeMessage() const;

    // The number of the paragraph Next reads.
    uint32_t next() const { return session_.nextParagraph(); }
    // Whether the text has ended (not just the range).
    bool ended() const { return ended_; }
    const ParagraphRange& range() const { return range_; }

private:
    bool PastRange() const { return range_.last != 0 && session_.nextParagraph() > range_.last; }
    // Reads the section and skips to the range's first paragraph.
    bool Position();
    // One read, noting the point before it and the count at the end.
    void ReadOne(OutputSink* sink);

    Session& session_;
    ReadingIndex& index_;
    ParagraphRange range_;
    bool started_ = false;
    bool ended_ = false;
    bool anyRead_ = false;   // a paragraph of the range was read
    bool keepSink_ = false;  // in ReadRest: the sink stays attached between reads
};

}  // namespace ewp4host
