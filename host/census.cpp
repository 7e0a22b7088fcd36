#include "host/census.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "ewp4.h"
#include "host/file_io.h"

namespace ewp4host {
namespace {

// The file read forward through one buffer, so that memory does not grow
// with the file; a body longer than the buffer is skipped by a seek.
class ForwardReader {
public:
    explicit ForwardReader(std::FILE* file) : file_(file), buffer_(64 * 1024) {}

    // The bytes from `at`: *available of them, at most `count` (fewer at the
    // end of the file).
    const uint8_t* At(uint64_t at, size_t count, size_t* available) {
        if (at < start_ || at + count > start_ + size_) Refill(at);
        const uint64_t end = start_ + size_;
        *available = at >= end ? 0 : static_cast<size_t>(std::min<uint64_t>(count, end - at));
        return buffer_.data() + (at - start_);
    }
    bool failed() const { return failed_; }

private:
    void Refill(uint64_t at) {
        size_t kept = 0;
        if (at >= start_ && at < start_ + size_) {
            kept = static_cast<size_t>(start_ + size_ - at);
            std::memmove(buffer_.data(), buffer_.data() + (at - start_), kept);
        } else if (at != start_ + size_ && !SeekFile(file_, at)) {
            failed_ = true;
        }
        start_ = at;
        size_ = kept;
        if (failed_) return;
        while (size_ < buffer_.size()) {
            const size_t got = std::fread(buffer_.data() + size_, 1, buffer_.size() - size_, file_);
            if (got == 0) break;
            size_ += got;
        }
        if (std::ferror(file_)) failed_ = true;
    }

    std::FILE* file_;
    std::vector<uint8_t> buffer_;
    uint64_t start_ = 0;  // file offset of buffer_[0]
    size_t size_ = 0;     // bytes held
    bool failed_ = false;
};

// Bytes in memory, with the file reader's interface.
class MemoryReader {
public:
    explicit MemoryReader(std::string_view bytes) : bytes_(bytes) {}
    const uint8_t* At(uint64_t at, size_t count, size_t* available) const {
        *available = at >= bytes_.size()
                         ? 0
                         : static_cast<size_t>(std::min<uint64_t>(count, bytes_.size() - at));
        return reinterpret_cast<const uint8_t*>(bytes_.data()) + (*available != 0 ? at : 0);
    }

private:
    std::string_view bytes_;
};

uint16_t U16(const uint8_t* at) { return static_cast<uint16_t>(at[0] | (at[1] << 8)); }

// The record the module's section walk reads as the font table; *rows the
// count it claims.
template <typename Reader>
bool IsFontTable(Reader& file, uint64_t body, uint16_t length, uint8_t flags1, int16_t* rows) {
    if (!Ewp4MayHoldFontTable(length, flags1)) return false;
    size_t available = 0;
    const uint8_t* at = file.At(body, EWP4_FONT_TABLE_COUNT_OFFSET + 2, &available);
    if (available < EWP4_FONT_TABLE_COUNT_OFFSET + 2 ||
        at[EWP4_FONT_TABLE_KIND_OFFSET] != EWP4_FONT_TABLE_KIND)
        return false;
    *rows = static_cast<int16_t>(U16(at + EWP4_FONT_TABLE_COUNT_OFFSET));
    return true;
}

// How much of a body the module reads before the next header: a text
// line's byte count is signed, so one that claims more than 0x8000 bytes
// ends after its first byte, and the bytes after it are read as headers.
uint32_t BodyRead(int kind, uint16_t length) {
    constexpr uint16_t kLongestTextBody = 0x8000;
    return kind == EWP4_RECORD_TEXT && length > kLongestTextBody ? 1 : length;
}

void CountKind(int kind, RecordCensus* census) {
    switch (kind) {
        case EWP4_RECORD_EMPTY: ++census->empty; break;
        case EWP4_RECORD_RULER: ++census->ruler; break;
        case EWP4_RECORD_TEXT: ++census->text; break;
        case EWP4_RECORD_FORMAT: ++census->format; break;
        default: ++census->other; break;
    }
}

template <typename Reader>
void Walk(Reader& file, uint32_t textStart, RecordCensus* census) {
    *census = RecordCensus{};
    uint64_t at = textStart;
    for (;;) {
        size_t available = 0;
        const uint8_t* header = file.At(at, EWP4_RECORD_HEADER_SIZE, &available);
        if (available < EWP4_RECORD_HEADER_SIZE) break;
        const uint16_t length = U16(header);
        const uint8_t flags1 = header[2], flags2 = header[3];
        const uint64_t body = at + EWP4_RECORD_HEADER_SIZE;
        const int kind = Ewp4RecordKind(length, flags1, flags2);
        if (kind == EWP4_RECORD_END) {
            census->endMarker = true;
            break;
        }
        int16_t rows = 0;
        if (IsFontTable(file, body, length, flags1, &rows)) {
            ++census->fontTable;
            // A negative count claims no rows (the module reads none), and
            // must not read as "no table".
            if (census->fontRows < 0) census->fontRows = std::max<int32_t>(0, rows);
        } else {
            CountKind(kind, census);
        }
        at = body + BodyRead(kind, length);
    }
}

}  // namespace

bool TakeCensus(const std::string& path, uint32_t textStart, RecordCensus* census,
                std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> opened(std::fopen(path.c_str(), "rb"),
                                                           &std::fclose);
    if (!opened) {
        *error = std::strerror(errno);
        return false;
    }
    ForwardReader file(opened.get());
    Walk(file, textStart, census);
    if (file.failed()) {
        *error = "a read failed";
        return false;
    }
    return true;
}

void TakeCensus(std::string_view bytes, uint32_t textStart, RecordCensus* census) {
    MemoryReader memory(bytes);
    Walk(memory, textStart, census);
}

}  // namespace ewp4host
