#include "host/session.h"

#include <cstring>
#include <filesystem>

namespace ewp4host {

namespace {

// The format bit of each attribute code (0: none), from the meanings table,
// so that a report costs one look-up.
constexpr int kAttributeCodes = 16;
constexpr std::array<uint32_t, kAttributeCodes> AttributeBits() {
    std::array<uint32_t, kAttributeCodes> bits{};
    for (const AttributeMeaning& m : kAttributeMeanings)
        bits[m.code] = 1u << static_cast<int>(m.attribute);
    return bits;
}
constexpr std::array<uint32_t, kAttributeCodes> kAttributeBits = AttributeBits();

}  // namespace

// Inline in the property routine, which then needs no frame of its own.
inline void Session::Track(int32_t code, int32_t state) {
    if (static_cast<uint32_t>(code) >= kAttributeCodes) return;
    const uint32_t bit = kAttributeBits[code];
    if (bit == 0) return;
    if (state != 0)
        carried_.format.attributes |= bit;
    else
        carried_.format.attributes &= ~bit;
}

struct SessionRoutines {
    static Session& Of(void* userValue1) { return *static_cast<Session*>(userValue1); }

    // A store while the room lasts. It is stopped wherever the slow way
    // has something to note, so a read's first character, the first after
    // a page break and every one past the end of the input take it.
    // Aligned so that its few instructions share one fetch block: where the
    // linker happened to place it cost the long documents several per cent.
    [[gnu::aligned(64)]] static void Char(int32_t c, void* u1, void*) {
        Session& s = Of(u1);
        CharRoom& room = s.room_;
        if (room.at != room.end) [[likely]] {
            *room.at++ = static_cast<char>(c);
            return;
        }
        CharPastRoom(c, u1);  // in the same registers: a jump
    }
    // Past the end of the file the module reads the end-of-input value,
    // which is no character of the document.
    [[gnu::noinline]] static void CharPastRoom(int32_t c, void* u1) {
        Session& s = Of(u1);
        if (s.end_->atEnd) return;
        s.readHadContent_ = true;
        s.sink_->Char(c);
    }
    // A tab in a row of them is a count while the room lasts; it is stopped
    // where the character room is, so the slow way notes the content.
    static void Special(int32_t code, void* u1, void*) {
        Session& s = Of(u1);
        if (s.end_->atEnd) return;
        TabRoom& tabs = s.tabs_;
        if (code == EWP4_SPECIAL_TAB && tabs.left != 0) [[likely]] {
            ++*tabs.count;
            --tabs.left;
            return;
        }
        SpecialPastRoom(code, u1);
    }
    [[gnu::noinline]] static void SpecialPastRoom(int32_t code, void* u1) {
        Session& s = Of(u1);
        // What the writers show: a code without a meaning is no content.
        if (const SpecialMeaning* m = SpecialForCode(code); m && m->special == Special::PageBreak) {
            s.PageBreak();
        } else if (m != nullptr) {
            s.readHadContent_ = true;
            s.StartPendingPage();  // a page number field shows the new page
        }
        s.sink_->Special(code);
    }
    static void FontSize(int32_t size, void* u1, void*) {
        Session& s = Of(u1);
        s.carried_.format.fontSize = size;
        s.sink_->FontSize(size);
    }
    static void TabStop(const TabStopRecord* stop, void* u1, void*) {
        Session& s = Of(u1);
        StopRoom& room = s.stops_;
        if (room.at != room.end) [[likely]] {
            *room.at++ = *stop;
            return;
        }
        s.sink_->TabStop(*stop);
    }
    static int32_t Break(int32_t code, int32_t zero, void* u1, void*) {
        Session& s = Of(u1);
        // An empty paragraph after a page break stands on the new page; a
        // page break after content waits for the next paragraph's.
        if (code == EWP4_BREAK_PARAGRAPH && s.carried_.pagePending && !s.readHadContent_ &&
            !s.contentBeforePageBreak_)
            s.readHadContent_ = true;
        if (code == EWP4_BREAK_PARAGRAPH) s.StartPendingPage();
        s.sink_->Break(code, zero);
        return code == EWP4_BREAK_PARAGRAPH ? 1 : 0;  // one paragraph per read
    }
    static void SectionStart(int32_t a, int32_t b, int32_t c, void* u1, void*) {
        Session& s = Of(u1);
        s.sink_->SectionStart(a, b, c);
    }
    static void Font(int32_t id, void* u1, void*) {
        Session& s = Of(u1);
        s.carried_.format.fontId = id;
        s.sink_->Font(id);
    }
    static void LineHeight(int32_t kind, int32_t twips, int32_t z1, int32_t z2, void* u1, void*) {
        Session& s = Of(u1);
        s.sink_->LineHeight(kind, twips, z1, z2);
    }
    static void Property(int32_t kind, int32_t a, int32_t b, int32_t c, void* u1, void*) {
        Session& s = Of(u1);
        if (kind == EWP4_PROP_ATTRIBUTE) s.Track(a, b);
        s.sink_->Property(kind, a, b, c);
    }
};

Session::Session(const Module& module, OutputSink* sink) : Session(module.api(), sink) {}

Session::Session(const EntryPoints& api, OutputSink* sink)
    : api_(api), sink_(sink != nullptr ? sink : &noSink_) {
    sink_->charRoom_ = &room_;
    sink_->stopRoom_ = &stops_;
    sink_->tabRoom_ = &tabs_;
}

Session::~Session() {
    if (stream_ != nullptr) {
        HostIo* io = nullptr;
        api_.localDown(stream_, &io);
    }
    if (block_ != nullptr) api_.freeProc(block_);
    CloseFileHostIo(&io_);
}

OpenStatus Session::Open(const std::string& path, std::string* error) {
    // Only a file has an end: a device or a pipe could be read for ever, or
    // block the open itself.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(PathOf(path), ec);
    if (std::filesystem::is_directory(status)) {
        *error = "is a directory";
        return OpenStatus::Unreadable;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        *error = "not a regular file";
        return OpenStatus::Unreadable;
    }
    if (!OpenFileHostIo(path, &io_, error)) return OpenStatus::Unreadable;
    return Open(&io_.io, io_.end, error);
}

OpenStatus Session::Open(HostIo* io, InputEnd& end, std::string* error) {
    end_ = &end;
    end.room = &room_;
    if (end.atEnd) room_.Stop();
    block_ = api_.allocProc();
    if (block_ == nullptr) {
        *error = "out of memory";
        return OpenStatus::NoMemory;
    }
    api_.localUp(io, &stream_, block_);
    if (stream_ == nullptr) {
        *error = "out of memory";
        return OpenStatus::NoMemory;
    }
    using R = SessionRoutines;
    api_.setUser(this, nullptr, block_);
    const Ewp4Routines routines = {R::Char,         R::Special, R::FontSize,   R::TabStop, R::Break,
                                   R::SectionStart, R::Font,    R::LineHeight, R::Property};
    Ewp4SetRoutines(api_.setSoRtn, &routines, block_);
    openResult_ = api_.streamOpen(stream_, 0, nullptr, &fileId_, block_);
    if (openResult_ != EWP4_OPEN_OK) {
        // The module cannot tell a failed first read from another format:
        // the I/O object's record can.
        if (end_->failure.failed) {
            *error = "a read failed: " + end_->failure.reason;
            return OpenStatus::Unreadable;
        }
        *error = "not an Enable Word Processor 4.x document";
        return OpenStatus::Refused;
    }
    ReadingPoint start = Tell();
    std::memcpy(&textStart_, start.save.data() + EWP4_SAVE_POSITION_OFFSET, sizeof textStart_);
    return OpenStatus::Ok;
}

void Session::Section() {
    api_.streamSection(stream_, block_);
    api_.getData(sectionSave_.data(), block_);
    nextParagraph_ = 1;
}

bool Session::ReadParagraph() {
    room_.Stop();  // what the rooms held counted for the read before
    tabs_.Stop();
    readHadContent_ = false;
    contentBeforePageBreak_ = false;
    int32_t result = api_.streamRead(stream_, block_);
    if (result == EWP4_READ_END) {
        endedAtFileEnd_ = end_->atEnd;
        StartPendingPage();  // only when content followed the page break
        if (lastReadHadContent()) ++nextParagraph_;
        return false;
    }
    ++nextParagraph_;
    return true;
}

ReadingPoint Session::Tell() {
    ReadingPoint point;
    point.paragraph = nextParagraph_;
    point.carried = carried_;
    api_.streamTell(stream_, block_);
    api_.getData(point.save.data(), block_);
    std::memcpy(&point.offset, point.save.data() + EWP4_SAVE_POSITION_OFFSET, sizeof point.offset);
    return point;
}

void Session::Seek(const ReadingPoint& point) {
    api_.setData(point.save.data(), block_);
    api_.streamSeek(stream_, block_);
    nextParagraph_ = point.paragraph;
    carried_ = point.carried;
}

Damage Session::damage() const {
    const ReadFailure& failure = end_->failure;
    if (failure.failed) return {failure.offset, "a read failed: " + failure.reason};
    if (endedAtFileEnd_) return {end_->size, "the file ends before the end marker"};
    return {};
}

void Session::FontRow(int row, uint16_t* fontId, int16_t* size) const {
    *fontId = 0;
    *size = 0;
    if (row < 0 || row >= EWP4_FONT_ROWS) return;
    const uint8_t* at = sectionSave_.data() + EWP4_SAVE_FONTS_OFFSET + EWP4_FONT_ROW_SIZE * row;
    std::memcpy(fontId, at, 2);
    std::memcpy(size, at + 2, 2);
}

}  // namespace ewp4host
