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
constexpr char kMagic[8] = {'E', 'W', 'P', '4', 'I', 'D', 'X', '4'};
// Bytes of the document kept on each side of a reading point.
constexpr uint32_t kWindow = 16;
constexpr size_t kHeadBytes = 512;
// A saved index keeps at most this share of the document's size in points
// (unless one point is already more).
constexpr uint64_t kDocumentShare = 32;
// Above this a stride is no index: a loaded one is damaged.
constexpr uint32_t kMaxStride = 1u << 24;

// What an index is bound to, apart from the bytes around its points.
struct DocumentStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;  // status change time where there is one: no tool sets it back
    uint64_t headChecksum = 0;
    std::array<char, 24> moduleBuild{};  // the answers to the build date and time queries
    bool operator==(const DocumentStamp&) const = default;
};

constexpr uint64_t kFnvBasis = 0xcbf29ce484222325ull;

uint64_t Fnv1a(const void* bytes, size_t count, uint64_t hash = kFnvBasis) {
    const auto* at = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) hash = (hash ^ at[i]) * 0x100000001b3ull;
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
    explicit OpenedFile(const std::string& path, bool buffered = false)
        : file(std::fopen(path.c_str(), "rb")) {
        // A window is a few bytes: no buffer to fill around each one.
        if (file != nullptr && !buffered) std::setvbuf(file, nullptr, _IONBF, 0);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    ~OpenedFile() {
        if (file != nullptr) std::fclose(file);
    }
    std::FILE* file;
};

template <typename T>
void Put(std::string& out, const T& value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// Reads from a piece of a file known to hold enough bytes.
struct Reader {
    const char* at;
    template <typename T>
    T Get() {
        T value;
        std::memcpy(&value, at, sizeof value);
        at += sizeof value;
        return value;
    }
};

void PutStamp(std::string& out, const DocumentStamp& stamp) {
    Put(out, stamp.size);
    Put(out, stamp.modified);
    Put(out, stamp.changed);
    Put(out, stamp.headChecksum);
    Put(out, stamp.moduleBuild);
}

DocumentStamp GetStamp(Reader& in) {
    DocumentStamp stamp;
    stamp.size = in.Get<uint64_t>();
    stamp.modified = in.Get<int64_t>();
    stamp.changed = in.Get<int64_t>();
    stamp.headChecksum = in.Get<uint64_t>();
    stamp.moduleBuild = in.Get<std::array<char, 24>>();
    return stamp;
}

// The file: a header, its checksum, then the points, each with a checksum
// of the point, its slot, the header's checksum and the document's bytes
// around it.
constexpr size_t kStampBytes = 4 * 8 + 24;
constexpr size_t kHeaderBytes =
    sizeof kMagic + kStampBytes + 4 * 4 + (EWP4_FONT_ROWS * EWP4_FONT_ROW_SIZE) + sizeof(uint64_t);

uint64_t PointChecksum(const char* point, size_t size, uint64_t headerChecksum, uint64_t slot,
                       const Window& window) {
    uint64_t hash = Fnv1a(&headerChecksum, sizeof headerChecksum);
    hash = Fnv1a(&slot, sizeof slot, hash);
    hash = Fnv1a(point, size, hash);
    return Fnv1a(window.data(), window.size(), hash);
}

// A point's own bytes of the reading point (all but the font table rows),
// then the host's carried state: its size in the file, before its checksum
// and with it.
using OwnBytes = std::array<uint8_t, EWP4_SAVE_BLOCK_SIZE - EWP4_FONT_ROWS * EWP4_FONT_ROW_SIZE>;
constexpr size_t kPointDataBytes = sizeof(OwnBytes) + 4 * 4 + 1;
constexpr size_t kPointBytes = kPointDataBytes + sizeof(uint64_t);

void PutPoint(std::string& out, const OwnBytes& own, const CarriedState& carried) {
    out.append(reinterpret_cast<const char*>(own.data()), own.size());
    Put(out, carried.format.attributes);
    Put(out, carried.format.fontId);
    Put(out, carried.format.fontSize);
    Put(out, carried.page);
    Put(out, static_cast<uint8_t>(carried.pagePending));
}

// A point read back from the file; false when damaged or not the document's.
bool GetPoint(const char* bytes, uint64_t headerChecksum, uint64_t slot, std::FILE* document,
              OwnBytes* own, CarriedState* carried) {
    Reader in{bytes};
    *own = in.Get<OwnBytes>();
    carried->format.attributes = in.Get<uint32_t>();
    carried->format.fontId = in.Get<int32_t>();
    carried->format.fontSize = in.Get<int32_t>();
    carried->page = in.Get<int32_t>();
    const uint8_t pending = in.Get<uint8_t>();
    const uint64_t checksum = in.Get<uint64_t>();
    uint32_t offset;
    std::memcpy(&offset, own->data() + EWP4_SAVE_POSITION_OFFSET, sizeof offset);
    Window window;
    if (!WindowAt(document, offset, &window) ||
        checksum != PointChecksum(bytes, kPointDataBytes, headerChecksum, slot, window))
        return false;
    // Even a point whose checksum was forged holds only states a reading has.
    if (pending > 1 || carried->page < 1 || carried->format.fontId < -1) return false;
    carried->pagePending = pending != 0;
    return true;
}

}  // namespace

void ReadingIndex::Note(Session& session) {
    if (!keepPoints_) return;
    uint32_t next = session.nextParagraph();
    // Paragraph 1 is the start of the text, always at hand.
    if (next < 2 || (next - 2) % stride_ != 0) return;
    size_t slot = (next - 2) / stride_;
    if (slot != size()) return;
    if (file_.points != 0 && !ReadAllPoints()) return;
    const ReadingPoint tell = session.Tell();
    const uint8_t* rows = tell.save.data() + EWP4_SAVE_FONTS_OFFSET;
    if (points_.empty()) {
        std::memcpy(fontRows_.data(), rows, fontRows_.size());
    } else if (std::memcmp(fontRows_.data(), rows, fontRows_.size()) != 0) {
        // The rows are the section's, the same at every point: kept once.
        // Should a point ever hold others, it is not kept, nor any after it.
        keepPoints_ = false;
        return;
    }
    Point point;
    std::memcpy(point.own.data(), tell.save.data(), EWP4_SAVE_FONTS_OFFSET);
    std::memcpy(point.own.data() + EWP4_SAVE_FONTS_OFFSET, tell.save.data() + kFontRowsEnd,
                EWP4_SAVE_BLOCK_SIZE - kFontRowsEnd);
    point.carried = tell.carried;
    points_.push_back(point);
    changed_ = true;
}

ReadingPoint ReadingIndex::Expand(const Point& point, size_t slot) const {
    ReadingPoint expanded;
    expanded.paragraph = static_cast<uint32_t>(2 + slot * stride_);
    std::memcpy(expanded.save.data(), point.own.data(), EWP4_SAVE_FONTS_OFFSET);
    std::memcpy(expanded.save.data() + EWP4_SAVE_FONTS_OFFSET, fontRows_.data(), fontRows_.size());
    std::memcpy(expanded.save.data() + kFontRowsEnd, point.own.data() + EWP4_SAVE_FONTS_OFFSET,
                EWP4_SAVE_BLOCK_SIZE - kFontRowsEnd);
    std::memcpy(&expanded.offset, expanded.save.data() + EWP4_SAVE_POSITION_OFFSET,
                sizeof expanded.offset);
    expanded.carried = point.carried;
    return expanded;
}

const ReadingPoint* ReadingIndex::Nearest(uint32_t paragraph) const {
    if (paragraph < 2 || size() == 0) return nullptr;
    const size_t slot = std::min<size_t>((paragraph - 2) / stride_, size() - 1);
    if (file_.points == 0) {
        nearest_ = Expand(points_[slot], slot);
        return &nearest_;
    }
    // One point of a loaded index, read when asked for.
    OpenedFile index(file_.indexPath), document(file_.documentPath);
    char bytes[kPointBytes];
    Point point;
    if (index.file == nullptr || document.file == nullptr ||
        !ReadAt(index.file, kHeaderBytes + slot * kPointBytes, bytes, sizeof bytes) ||
        !GetPoint(bytes, file_.headerChecksum, slot, document.file, &point.own, &point.carried)) {
        Forget();
        return nullptr;
    }
    nearest_ = Expand(point, slot);
    return &nearest_;
}

bool ReadingIndex::ReadAllPoints() {
    const FileOrigin origin = file_;
    file_ = {};
    OpenedFile index(origin.indexPath, true), document(origin.documentPath);
    std::vector<Point> points(origin.points);
    bool read =
        index.file != nullptr && document.file != nullptr && SeekFile(index.file, kHeaderBytes);
    char bytes[kPointBytes];
    for (size_t slot = 0; read && slot < points.size(); ++slot)
        read = std::fread(bytes, 1, sizeof bytes, index.file) == sizeof bytes &&
               GetPoint(bytes, origin.headerChecksum, slot, document.file, &points[slot].own,
                        &points[slot].carried);
    if (!read) {
        Forget();
        return false;
    }
    points_ = std::move(points);
    return true;
}

void ReadingIndex::Forget() const {
    file_ = {};
    changed_ = true;
    complete_ = false;
    paragraphCount_ = 0;
}

void ReadingIndex::MarkComplete(uint32_t paragraphCount) {
    if (!complete_ || paragraphCount_ != paragraphCount) changed_ = true;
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
    // Saved over the file it was loaded from: its points read first.
    if (file_.points != 0) {
        ReadingIndex copy = *this;
        copy.ReadAllPoints();
        return copy.Save(indexPath, documentPath, module, error);
    }
    OpenedFile document(documentPath);
    DocumentStamp stamp;
    if (document.file == nullptr || !Stamp(documentPath, document.file, module, &stamp)) {
        *error = "cannot read the document to bind the index to it";
        return false;
    }
    // Every k-th point, k a power of two that keeps the file a small share
    // of the document: a few more paragraphs read after a seek.
    uint64_t every = 1;
    auto kept = [&] { return (points_.size() + every - 1) / every; };
    while (kept() > 1 && kept() * kPointBytes > stamp.size / kDocumentShare &&
           stride_ * every * 2 <= kMaxStride)
        every *= 2;

    std::string out(kMagic, sizeof kMagic);
    PutStamp(out, stamp);
    Put(out, static_cast<uint32_t>(stride_ * every));
    Put(out, static_cast<uint32_t>(complete_));
    Put(out, paragraphCount_);
    Put(out, static_cast<uint32_t>(kept()));
    out.append(reinterpret_cast<const char*>(fontRows_.data()), fontRows_.size());
    const uint64_t headerChecksum = Fnv1a(out.data(), out.size());
    Put(out, headerChecksum);
    out.reserve(kHeaderBytes + kept() * kPointBytes);
    for (uint64_t slot = 0; slot < kept(); ++slot) {
        const Point& point = points_[slot * every];
        uint32_t offset;
        std::memcpy(&offset, point.own.data() + EWP4_SAVE_POSITION_OFFSET, sizeof offset);
        Window window;
        if (!WindowAt(document.file, offset, &window)) {
            *error = "cannot read the document to bind the index to it";
            return false;
        }
        const size_t at = out.size();
        PutPoint(out, point.own, point.carried);
        Put(out, PointChecksum(out.data() + at, kPointDataBytes, headerChecksum, slot, window));
    }
    return WriteFileAtomically(indexPath, out, error);
}

bool ReadingIndex::Load(const std::string& indexPath, const std::string& documentPath,
                        const Module& module) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(PathOf(indexPath), ec)) return false;
    const uint64_t indexSize = std::filesystem::file_size(PathOf(indexPath), ec);
    if (ec || indexSize < kHeaderBytes) return false;
    OpenedFile document(documentPath), index(indexPath);
    DocumentStamp stamp;
    if (document.file == nullptr || index.file == nullptr ||
        !Stamp(documentPath, document.file, module, &stamp))
        return false;
    char header[kHeaderBytes];
    if (std::fread(header, 1, sizeof header, index.file) != sizeof header ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return false;

    Reader in{header + sizeof kMagic};
    const DocumentStamp saved = GetStamp(in);
    const uint32_t stride = in.Get<uint32_t>(), complete = in.Get<uint32_t>(),
                   count = in.Get<uint32_t>(), points = in.Get<uint32_t>();
    FontRows rows = in.Get<FontRows>();
    const uint64_t headerChecksum = in.Get<uint64_t>();
    if (headerChecksum != Fnv1a(header, kHeaderBytes - sizeof headerChecksum)) return false;
    if (!(saved == stamp) || stride == 0 || stride > kMaxStride || complete > 1) return false;
    // The count must fit the file before anything is made of it, and a
    // complete index has no point past its last paragraph.
    if (indexSize != kHeaderBytes + uint64_t{points} * kPointBytes) return false;
    if (complete == 0 ? count != 0
                      : points != 0 && 2 + uint64_t{points - 1} * stride > uint64_t{count} + 1)
        return false;
    stride_ = stride;
    points_.clear();
    fontRows_ = rows;
    complete_ = complete != 0;
    paragraphCount_ = count;
    file_ = {indexPath, documentPath, headerChecksum, points};
    changed_ = false;
    return true;
}

bool ReadParagraphs(Session& session, ReadingIndex& index, ParagraphRange range, OutputSink* sink) {
    ParagraphReader reader(session, index, range);
    const ParagraphReader::Step step = reader.ReadRest(sink);
    return step != ParagraphReader::Step::OutOfRange;
}

}  // namespace ewp4host
