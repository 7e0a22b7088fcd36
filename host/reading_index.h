// An index of reading points, one every `stride` paragraphs, so that a range
// of paragraphs far into a document is read without reading from the start.
// It grows while a document is read and can be kept in a file beside it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/session.h"

namespace ewp4host {

// Paragraphs first to last, counted from 1; last 0 means to the end.
struct ParagraphRange {
    uint32_t first = 1;
    uint32_t last = 0;
    bool Contains(uint32_t n) const { return n >= first && (last == 0 || n <= last); }
};

class ReadingIndex {
public:
    explicit ReadingIndex(uint32_t stride = 32) : stride_(stride == 0 ? 1 : stride) {}
    // One that notes no points and only learns the paragraph count: for a
    // single pass that no later read returns into, in constant memory.
    static ReadingIndex CountOnly() {
        ReadingIndex index;
        index.keepPoints_ = false;
        return index;
    }

    // Notes the session's next reading point when it falls on the stride.
    void Note(Session& session);
    // The point with the highest paragraph number not above `paragraph`, or
    // null when only the start of the text comes before it.
    const ReadingPoint* Nearest(uint32_t paragraph) const;
    void MarkComplete(uint32_t paragraphCount);

    bool complete() const { return complete_; }
    uint32_t paragraphCount() const { return paragraphCount_; }
    uint32_t stride() const { return stride_; }
    size_t size() const { return points_.size(); }

    // An index file is bound to its document (size, times, a checksum of
    // the head of the file, the bytes around every point) and to the module
    // build that made it. One that does not match, or is damaged, loads as
    // false, and the document is read from the start instead.
    bool Load(const std::string& indexPath, const std::string& documentPath, const Module& module);
    // Written under a temporary name and renamed; false with the reason.
    bool Save(const std::string& indexPath, const std::string& documentPath, const Module& module,
              std::string* error) const;
    // Whether the file begins as an index file does (of any version).
    static bool IsIndexFile(const std::string& path);

private:
    uint32_t stride_;
    std::vector<ReadingPoint> points_;  // points_[i].paragraph == 2 + i * stride_
    bool complete_ = false;
    uint32_t paragraphCount_ = 0;
    bool keepPoints_ = true;
};

// Reads the paragraphs of `range` into `sink` through the one paragraph
// reader (host/paragraph_reader.h). The session must be open; the section
// is read here. Returns false when the range starts after the last
// paragraph.
bool ReadParagraphs(Session& session, ReadingIndex& index, ParagraphRange range, OutputSink* sink);

}  // namespace ewp4host
