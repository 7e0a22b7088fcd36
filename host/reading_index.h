// An index of reading points, one every `stride` paragraphs, so that a range
// of paragraphs far into a document is read without reading from the start.
// It grows while a document is read and can be kept in a file beside it.
//
// A point keeps only the reading point's bytes that differ from point to
// point: the font table rows, the same at every point of a document, are
// kept once. A saved index keeps every k-th point, k chosen so that the file
// stays within a small share of the document; a loaded one reads its points
// from the file only when asked for one.
#pragma once

#include <array>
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
    // null when only the start of the text comes before it. The point stays
    // valid until the next call; an index serves one thread at a time. A point of a loaded index
    // that turns out damaged or stale empties the index: null, and reading from the start.
    const ReadingPoint* Nearest(uint32_t paragraph) const;
    void MarkComplete(uint32_t paragraphCount);

    bool complete() const { return complete_; }
    // Whether it holds anything its file (when it was loaded from one) does
    // not, or was found damaged: then it is worth saving.
    bool changed() const { return changed_; }
    uint32_t paragraphCount() const { return paragraphCount_; }
    uint32_t stride() const { return stride_; }
    size_t size() const { return file_.points != 0 ? file_.points : points_.size(); }

    // An index file is bound to its document (size, times, a checksum of
    // the head of the file, the bytes around every point) and to the module
    // build that made it, and each of its parts carries a checksum. One that
    // does not match, or is damaged, loads as false, and the document is
    // read from the start instead; a damaged point is found when it is read
    // (see Nearest).
    bool Load(const std::string& indexPath, const std::string& documentPath, const Module& module);
    // Written under a temporary name and renamed; false with the reason.
    // Reads the points of a loaded index first (the file may be this one).
    bool Save(const std::string& indexPath, const std::string& documentPath, const Module& module,
              std::string* error) const;
    // Whether the file begins as an index file does (of any version).
    static bool IsIndexFile(const std::string& path);

private:
    // A reading point's bytes but the font table rows, then the host's state.
    static constexpr size_t kFontRowsEnd =
        EWP4_SAVE_FONTS_OFFSET + EWP4_FONT_ROWS * EWP4_FONT_ROW_SIZE;
    static constexpr size_t kOwnBytes =
        EWP4_SAVE_BLOCK_SIZE - (kFontRowsEnd - EWP4_SAVE_FONTS_OFFSET);
    using FontRows = std::array<uint8_t, kFontRowsEnd - EWP4_SAVE_FONTS_OFFSET>;
    struct Point {
        std::array<uint8_t, kOwnBytes> own{};
        CarriedState carried;
    };
    // Where the points of a loaded index wait to be read.
    struct FileOrigin {
        std::string indexPath, documentPath;
        uint64_t headerChecksum = 0;
        uint32_t points = 0;  // 0: the points are in memory
    };

    ReadingPoint Expand(const Point& point, size_t slot) const;
    // The points of the loaded file into memory; false when one is damaged.
    bool ReadAllPoints();
    // Gives up a loaded index found damaged: the document is read from the start.
    void Forget() const;

    uint32_t stride_;
    std::vector<Point> points_;  // point i is read next for paragraph 2 + i * stride_
    FontRows fontRows_{};
    bool keepPoints_ = true;
    // A loaded index reads, and may give up, its points when asked for one.
    mutable FileOrigin file_;
    mutable bool complete_ = false;
    mutable uint32_t paragraphCount_ = 0;
    mutable bool changed_ = true;
    mutable ReadingPoint nearest_;
};

// Reads the paragraphs of `range` into `sink` through the one paragraph
// reader (host/paragraph_reader.h). The session must be open; the section
// is read here. Returns false when the range starts after the last
// paragraph.
bool ReadParagraphs(Session& session, ReadingIndex& index, ParagraphRange range, OutputSink* sink);

}  // namespace ewp4host
