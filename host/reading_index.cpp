#include "host/reading_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/file_io.h"
#include "host/output_file.h"
#include "host/paragraph_reader.h"

namespace ewp4host {
namespace {

constexpr char kMagicFamily[7] = {'E', 'W', 'P', '4', 'I', 'D', 'X'};
constexpr char kMagic[8] = {'E', 'W', 'P', '4', 'I', 'D', 'X', '3'};
// Bytes of the document kept on each side of a reading point.
constexpr uint32_t kWindow = 16;
constexpr size_t kHeadBytes = 512;

// What an index is bound to, apart from the bytes around its points.
struct DocumentStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;  // status change time where there is one: no tool sets it back
    uint64_t headChecksum = 0;
    std::array<char, 24> moduleBuild{};  // the answers to the build date and time queries
    bool operator==(const DocumentStamp&) const = default;
};

uint64_t Fnv1a(const char* bytes, size_t count) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < count; ++i)
        hash = (hash ^ static_cast<uint8_t>(bytes[i])) * 0x100000001b3ull;
    return hash;
}

// The document's bytes from `offset`, zero past its end; false when it
// cannot be read.
bool ReadAt(std::FILE* file, uint64_t offset, char* out, size_t count) {
    std::memset(out, 0, count);
    if (!SeekFile(file, offset)) return false;
    std::fread(out, 1, count, file);
    return !std::ferror(file);
}

using Window = std::array<char, 2 * kWindow>;

bool WindowAt(std::FILE* file, uint32_t offset, Window* window) {
    const uint32_t from = offset < kWindow ? 0 : offset - kWindow;
    window->fill(0);
    return ReadAt(file, from, window->data() + (kWindow - (offset - from)),
                  kWindow + offset - from);
}

bool Stamp(const std::string& path, std::FILE* file, const Module& module, DocumentStamp* stamp) {
    std::error_code ec;
    stamp->size = std::filesystem::file_size(PathOf(path), ec);
    if (ec) return false;
    auto time = std::filesystem::last_write_time(PathOf(path), ec);
    if (ec) return false;
    stamp->modified = static_cast<int64_t>(time.time_since_epoch().count());
    stamp->changed = StatusChangeTime(path);
    char head[kHeadBytes];
    const size_t headSize = std::min<uint64_t>(stamp->size, kHeadBytes);
    if (!ReadAt(file, 0, head, headSize)) return false;
    stamp->headChecksum = Fnv1a(head, headSize);
    module.api().getInfo(stamp->moduleBuild.data(), EWP4_QUERY_BUILD_DATE);
    module.api().getInfo(stamp->moduleBuild.data() + 12, EWP4_QUERY_BUILD_TIME);
    return true;
}

struct OpenedFile {
    explicit OpenedFile(const std::string& path) : file(std::fopen(path.c_str(), "rb")) {
        // A window is a few bytes: no buffer to fill around each one.
        if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
    }
    ~OpenedFile() {
        if (file != nullptr) std::fclose(file);
    }
    std::FILE* file;
};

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

void PutStamp(std::string& out, const DocumentStamp& stamp) {
    Put(out, stamp.size);
    Put(out, stamp.modified);
    Put(out, stamp.changed);
    Put(out, stamp.headChecksum);
    Put(out, stamp.moduleBuild);
}

bool GetStamp(const std::string& in, size_t* at, DocumentStamp* stamp) {
    return Get(in, at, &stamp->size) && Get(in, at, &stamp->modified) &&
           Get(in, at, &stamp->changed) && Get(in, at, &stamp->headChecksum) &&
           Get(in, at, &stamp->moduleBuild);
}

}  // namespace

void ReadingIndex::Note(Session& session) {
    if (!keepPoints_) return;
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

bool ReadingIndex::IsIndexFile(const std::string& path) {
    OpenedFile index(path);
    char magic[sizeof kMagicFamily];
    return index.file != nullptr &&
           std::fread(magic, 1, sizeof magic, index.file) == sizeof magic &&
           std::memcmp(magic, kMagicFamily, sizeof magic) == 0;
}

bool ReadingIndex::Save(const std::string& indexPath, const std::string& documentPath,
                        const Module& module, std::string* error) const {
    OpenedFile document(documentPath);
    DocumentStamp stamp;
    if (document.file == nullptr || !Stamp(documentPath, document.file, module, &stamp)) {
        *error = "cannot read the document to bind the index to it";
        return false;
    }
    std::string out(kMagic, sizeof kMagic);
    PutStamp(out, stamp);
    Put(out, stride_);
    Put(out, static_cast<uint32_t>(complete_));
    Put(out, paragraphCount_);
    Put(out, static_cast<uint32_t>(points_.size()));
    for (const ReadingPoint& p : points_) {
        Window window;
        if (!WindowAt(document.file, p.offset, &window)) {
            *error = "cannot read the document to bind the index to it";
            return false;
        }
        Put(out, p.paragraph);
        Put(out, p.offset);
        Put(out, window);
        out.append(reinterpret_cast<const char*>(p.save.data()), p.save.size());
        Put(out, p.carried.format.attributes);
        Put(out, p.carried.format.fontId);
        Put(out, p.carried.format.fontSize);
        Put(out, p.carried.page);
        Put(out, static_cast<uint8_t>(p.carried.pagePending));
    }
    return WriteFileAtomically(indexPath, out, error);
}

bool ReadingIndex::Load(const std::string& indexPath, const std::string& documentPath,
                        const Module& module) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathOf(indexPath), ec)) return false;
    OpenedFile document(documentPath);
    DocumentStamp stamp;
    if (document.file == nullptr || !Stamp(documentPath, document.file, module, &stamp))
        return false;
    std::string in;
    {
        std::FILE* file = std::fopen(indexPath.c_str(), "rb");
        if (file == nullptr) return false;
        char chunk[65536];
        for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
            in.append(chunk, got);
        std::fclose(file);
    }

    size_t at = sizeof kMagic;
    if (in.size() < at || std::memcmp(in.data(), kMagic, sizeof kMagic) != 0) return false;
    DocumentStamp saved;
    uint32_t stride = 0, complete = 0, count = 0, points = 0;
    if (!GetStamp(in, &at, &saved) || !Get(in, &at, &stride) || !Get(in, &at, &complete) ||
        !Get(in, &at, &count) || !Get(in, &at, &points))
        return false;
    if (!(saved == stamp) || stride == 0) return false;
    // The count must fit the bytes that follow before anything is made of it.
    constexpr size_t kPointBytes = sizeof(ReadingPoint::paragraph) + sizeof(ReadingPoint::offset) +
                                   sizeof(Window) + EWP4_SAVE_BLOCK_SIZE +
                                   sizeof(CharFormat::attributes) + sizeof(CharFormat::fontId) +
                                   sizeof(CharFormat::fontSize) + sizeof(CarriedState::page) + 1;
    if (points != (in.size() - at) / kPointBytes) return false;
    std::vector<ReadingPoint> loaded(points);
    for (uint32_t i = 0; i < points; ++i) {
        ReadingPoint& p = loaded[i];
        Window window, now;
        uint8_t pending = 0;
        if (!Get(in, &at, &p.paragraph) || !Get(in, &at, &p.offset) || !Get(in, &at, &window) ||
            in.size() - at < p.save.size())
            return false;
        std::memcpy(p.save.data(), in.data() + at, p.save.size());
        at += p.save.size();
        if (!Get(in, &at, &p.carried.format.attributes) ||
            !Get(in, &at, &p.carried.format.fontId) || !Get(in, &at, &p.carried.format.fontSize) ||
            !Get(in, &at, &p.carried.page) || !Get(in, &at, &pending))
            return false;
        p.carried.pagePending = pending != 0;
        if (p.paragraph != 2 + i * stride) return false;
        if (!WindowAt(document.file, p.offset, &now) || now != window) return false;
    }
    if (at != in.size()) return false;
    stride_ = stride;
    points_ = std::move(loaded);
    complete_ = complete != 0;
    paragraphCount_ = count;
    return true;
}

bool ReadParagraphs(Session& session, ReadingIndex& index, ParagraphRange range, OutputSink* sink) {
    ParagraphReader reader(session, index, range);
    const ParagraphReader::Step step = reader.ReadRest(sink);
    return step != ParagraphReader::Step::OutOfRange;
}

}  // namespace ewp4host
