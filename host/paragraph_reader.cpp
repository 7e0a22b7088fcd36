#include "host/paragraph_reader.h"

namespace ewp4host {

std::string OutOfRangeMessage(uint32_t first, uint32_t count) {
    return "paragraphs from " + std::to_string(first) + ": the document has " +
           std::to_string(count);
}

ParagraphReader::ParagraphReader(Session& session, ReadingIndex& index, ParagraphRange range)
    : session_(session), index_(index), range_(range) {
    if (range_.first == 0) range_.first = 1;
}

std::string ParagraphReader::OutOfRangeMessage() const {
    return ewp4host::OutOfRangeMessage(range_.first, index_.paragraphCount());
}

ParagraphReader::Step ParagraphReader::Next(OutputSink* sink) {
    if (!started_) {
        started_ = true;
        // The section's calls belong to the range that starts at the start.
        session_.SetSink(range_.first == 1 ? sink : nullptr);
        const bool positioned = Position();
        session_.SetSink(nullptr);
        if (!positioned) return Step::OutOfRange;
    }
    if (ended_ || PastRange()) return Step::End;
    const uint32_t before = session_.nextParagraph();
    ReadOne(sink);
    if (session_.nextParagraph() > before) {
        anyRead_ = true;
        return Step::Paragraph;
    }
    // The text ended with a read that held nothing: no paragraph there.
    if (!anyRead_ && range_.first != 1) return Step::OutOfRange;
    return Step::End;
}

ParagraphReader::Step ParagraphReader::ReadRest(OutputSink* sink) {
    // The sink lives through the loop: it stays attached from one read to
    // the next, and is detached at the end, even when a read throws.
    struct KeptAttached {
        ParagraphReader& reader;
        explicit KeptAttached(ParagraphReader& r) : reader(r) { reader.keepSink_ = true; }
        ~KeptAttached() {
            reader.keepSink_ = false;
            reader.session_.SetSink(nullptr);
        }
    } kept(*this);
    Step step;
    while ((step = Next(sink)) == Step::Paragraph) {
    }
    return step;
}

bool ParagraphReader::Position() {
    // The whole document is never out of range, even with no paragraph.
    if (range_.first != 1 && index_.complete() && range_.first > index_.paragraphCount())
        return false;
    session_.Section();
    if (const ReadingPoint* point = index_.Nearest(range_.first)) session_.Seek(*point);
    while (!ended_ && session_.nextParagraph() < range_.first) ReadOne(nullptr);
    return !ended_ || range_.first == 1;
}

void ParagraphReader::ReadOne(OutputSink* sink) {
    index_.Note(session_);
    session_.SetSink(sink);
    ended_ = !session_.ReadParagraph();
    // Detached after each read of Next: the sink may be gone before the next.
    if (!keepSink_) session_.SetSink(nullptr);
    if (ended_) index_.MarkComplete(session_.nextParagraph() - 1);
}

}  // namespace ewp4host
