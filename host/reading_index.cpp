#include "host/reading_index.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/file_io.h"

namespace ewp4host {
namespace {

constexpr char kMagic[8] = {'E', 'W', 'P', '4', 'I', 'D', 'X', '1'};

struct DocumentStamp {
    uint64_t size = 0;
    int64_t modified = 0;
};

bool Stamp(const std::string& path, DocumentStamp* stamp) {
    std::error_code ec;
    stamp->size = std::filesystem::file_size(path, ec);
    if (ec) return false;
    auto time = std::filesystem::last_write_time(path, ec);
    if (ec) return false;
    stamp->modified = static_cast<int64_t>(time.time_since_epoch().count());
    return true;
}

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
bool Get(const std::string& in, size_t* at, T* value) {
    if (in.size() - *at < sizeof *value) return false;
    std::memcpy(value, in.data() + *at, sizeof *value);
    *at += sizeof *value;
    return true;
}

}  // namespace

void ReadingIndex::Note(Session& session) {
    uint32_t next = session.nextParagraph();
    // Paragraph 1 is the start of the text, always at hand.
    if (next < 2 || (next - 2) % stride_ != 0) return;
    size_t slot = (next - 2) / stride_;
    if (slot != points_.size()) return;
    points_.push_back(session.Tell());
}

const ReadingPoint* ReadingIndex::Nearest(uint32_t paragraph) const {
    if (paragraph < 2 || points_.empty()) return nullptr;
    size_t slot = (paragraph - 2) / stride_;
    if (slot >= points_.size()) slot = points_.size() - 1;
    return &points_[slot];
}

void ReadingIndex::MarkComplete(uint32_t paragraphCount) {
    complete_ = true;
    paragraphCount_ = paragraphCount;
}

bool ReadingIndex::Save(const std::string& indexPath, const std::string& documentPath,
                        std::string* error) const {
    DocumentStamp stamp;
    if (!Stamp(documentPath, &stamp)) {
        *error = "cannot read the document's size and time";
        return false;
    }
    std::string out(kMagic, sizeof kMagic);
    Put(out, stamp.size);
    Put(out, stamp.modified);
    Put(out, stride_);
    Put(out, static_cast<uint32_t>(complete_));
    Put(out, paragraphCount_);
    Put(out, static_cast<uint32_t>(points_.size()));
    for (const ReadingPoint& p : points_) {
        Put(out, p.paragraph);
        out.append(reinterpret_cast<const char*>(p.save.data()), p.save.size());
        Put(out, p.carried.format.attributes);
        Put(out, p.carried.format.fontId);
        Put(out, p.carried.format.fontSize);
        Put(out, p.carried.page);
    }
    return WriteFileAtomically(indexPath, out, error);
}

bool ReadingIndex::Load(const std::string& indexPath, const std::string& documentPath) {
    DocumentStamp stamp;
    if (!Stamp(documentPath, &stamp)) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(indexPath, ec)) return false;
    std::FILE* file = std::fopen(indexPath.c_str(), "rb");
    if (file == nullptr) return false;
    std::string in;
    char chunk[65536];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) in.append(chunk, got);
    std::fclose(file);

    size_t at = sizeof kMagic;
    if (in.size() < at || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return false;
    DocumentStamp saved;
    uint32_t stride = 0, complete = 0, count = 0, points = 0;
    if (!Get(in, &at, &saved.size) || !Get(in, &at, &saved.modified) || !Get(in, &at, &stride) ||
        !Get(in, &at, &complete) || !Get(in, &at, &count) || !Get(in, &at, &points))
        return false;
    if (saved.size != stamp.size || saved.modified != stamp.modified || stride == 0) return false;
    // The count must fit the bytes that follow before anything is made of it.
    constexpr size_t kPointBytes = sizeof(ReadingPoint::paragraph) + EWP4_SAVE_BLOCK_SIZE +
                                   sizeof(CharFormat::attributes) + sizeof(CharFormat::fontId) +
                                   sizeof(CharFormat::fontSize) + sizeof(CarriedState::page);
    if (points != (in.size() - at) / kPointBytes) return false;
    std::vector<ReadingPoint> loaded(points);
    for (uint32_t i = 0; i < points; ++i) {
        ReadingPoint& p = loaded[i];
        if (!Get(in, &at, &p.paragraph) || in.size() - at < p.save.size()) return false;
        std::memcpy(p.save.data(), in.data() + at, p.save.size());
        at += p.save.size();
        if (!Get(in, &at, &p.carried.format.attributes) ||
            !Get(in, &at, &p.carried.format.fontId) || !Get(in, &at, &p.carried.format.fontSize) ||
            !Get(in, &at, &p.carried.page))
            return false;
        if (p.paragraph != 2 + i * stride) return false;
    }
    if (at != in.size()) return false;
    stride_ = stride;
    points_ = std::move(loaded);
    complete_ = complete != 0;
    paragraphCount_ = count;
    return true;
}

bool ReadParagraphs(Session& session, ReadingIndex& index, ParagraphRange range, OutputSink* sink) {
    if (range.first == 0) range.first = 1;
    if (index.complete() && range.first > index.paragraphCount()) return false;
    session.SetSink(range.first == 1 ? sink : nullptr);
    session.Section();
    if (const ReadingPoint* point = index.Nearest(range.first)) session.Seek(*point);
    bool more = true;
    while (more && (range.last == 0 || session.nextParagraph() <= range.last)) {
        index.Note(session);
        session.SetSink(range.Contains(session.nextParagraph()) ? sink : nullptr);
        more = session.ReadParagraph();
    }
    session.SetSink(nullptr);
    if (!more) {
        index.MarkComplete(session.nextParagraph() - 1);
        return range.first <= index.paragraphCount() || range.first == 1;
    }
    return true;
}

}  // namespace ewp4host
