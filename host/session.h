// One document read through the module: the instance block, its stream over
// a file, the nine output routines and the reading points. All host state of
// a document lives here and reaches the routines through the user values, so
// any number of sessions run side by side, in threads too.
//
//   Session s(module, &sink);
//   if (s.Open(path, &error) == OpenStatus::Ok) {
//       s.Section();
//       while (s.ReadParagraph()) {}
//   }
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "ewp4.h"
#include "host/damage.h"
#include "host/document.h"
#include "host/file_io.h"
#include "host/input_end.h"
#include "host/module.h"

namespace ewp4host {

// Room the session copies a ruler's tab stops into, as reported, while at
// is below end.
struct StopRoom {
    TabStopRecord* at = nullptr;
    TabStopRecord* end = nullptr;
};

// Room for tabs in a row: while left is not 0, a tab is one more in *count.
// Stopping it (left at 0) sends the next tab the slow way.
struct TabRoom {
    uint32_t* count = nullptr;
    uint32_t left = 0;
    void Stop() { left = 0; }
};

// Receives the module's output calls, with the host's meaning applied by
// whoever implements it. The defaults ignore the call.
class OutputSink {
public:
    virtual ~OutputSink() = default;
    virtual void Char(int32_t) {}
    virtual void Special(int32_t) {}
    virtual void FontSize(int32_t) {}
    virtual void TabStop(const TabStopRecord&) {}
    virtual void Break(int32_t, int32_t) {}
    virtual void SectionStart(int32_t, int32_t, int32_t) {}
    virtual void Font(int32_t) {}
    virtual void LineHeight(int32_t, int32_t, int32_t, int32_t) {}
    virtual void Property(int32_t, int32_t, int32_t, int32_t) {}

    // The session stops passing calls to this sink.
    virtual void Detached() {}

protected:
    // The session's room, which it writes characters into without a call;
    // Char is called when it is full, closed or stopped by the session (at
    // the start of a read, at a page break, at the end of the input). A
    // sink that opens it takes back what was written before it handles any
    // other call, and closes it (both pointers null) when Detached.
    CharRoom* charRoom_ = &unattached_;
    // The same for tab stops: TabStop is called when it is full or closed.
    StopRoom* stopRoom_ = &unattachedStops_;
    // The same for tabs, which Special is called for when the room is
    // full, closed or stopped (where the character room is). The session
    // cannot tell which came first, a tab counted here or a character in
    // the character room: a sink that keeps the order has at most one of
    // the two open.
    TabRoom* tabRoom_ = &unattachedTabs_;

private:
    friend class Session;
    CharRoom unattached_;
    StopRoom unattachedStops_;
    TabRoom unattachedTabs_;
};

// No sink at all: the characters and tabs go into scratch room, so that
// reading without a sink costs no call a character or tab; every other
// call is ignored.
class DiscardingSink : public OutputSink {
public:
    void Char(int32_t) override {
        charRoom_->at = scratch_;
        charRoom_->end = scratch_ + sizeof scratch_;
    }
    void Special(int32_t code) override {
        if (code == EWP4_SPECIAL_TAB) *tabRoom_ = {&scratchTabs_, UINT32_MAX};
    }
    void Detached() override {
        *charRoom_ = {};
        *tabRoom_ = {};
    }

private:
    char scratch_[4096];
    uint32_t scratchTabs_ = 0;
};

// What the host must carry across a return to a reading point itself: the
// module reports paragraph format and attribute bits again after a return,
// but not the font, its size, the toggled attribute or the page count.
// A page break starts a page only when something follows it that the
// writers show (content, or an empty paragraph it stands before): until
// then it is pending, and a page break at the end of the text starts none.
struct CarriedState {
    CharFormat format;
    int32_t page = 1;
    bool pagePending = false;
    bool operator==(const CarriedState&) const = default;
};

// A place to return to: the paragraph read next from there, the module's
// opaque reading point and the host's carried state.
struct ReadingPoint {
    uint32_t paragraph = 1;
    uint32_t offset = 0;  // the file offset the module reads on from
    std::array<uint8_t, EWP4_SAVE_BLOCK_SIZE> save{};
    CarriedState carried;
};

enum class OpenStatus { Ok, Unreadable, Refused, NoMemory };

class Session {
public:
    // The sink may be null (nothing is passed on) and changed between reads.
    Session(const Module& module, OutputSink* sink);
    // Over entry points taken some other way (a module linked in).
    Session(const EntryPoints& api, OutputSink* sink);
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session();

    // Opens the file and asks the module whether it is an Enable 4.x document.
    OpenStatus Open(const std::string& path, std::string* error);
    // The same over the host's own I/O object and the record of its end that
    // it keeps (a MemoryHostIo, say), which both outlive the session.
    OpenStatus Open(HostIo* io, InputEnd& end, std::string* error);
    // Reports the section start and reads the font table; once, before reading.
    void Section();
    // Reads one paragraph (the break routine stops every read at its break).
    // False when the read reached the end of the text.
    bool ReadParagraph();

    ReadingPoint Tell();
    void Seek(const ReadingPoint& point);

    void SetSink(OutputSink* sink) {
        if (sink == nullptr) sink = &noSink_;
        if (sink_ == sink) return;
        sink_->Detached();
        room_ = {};  // nothing written after it goes to the sink before
        stops_ = {};
        tabs_ = {};
        sink->charRoom_ = &room_;
        sink->stopRoom_ = &stops_;
        sink->tabRoom_ = &tabs_;
        sink_ = sink;
    }
    // Number of the paragraph that the next ReadParagraph reads.
    uint32_t nextParagraph() const { return nextParagraph_; }
    // Whether the last read reported any character or special character.
    bool lastReadHadContent() const { return readHadContent_ || contentBeforePageBreak_; }
    const CarriedState& carried() const { return carried_; }
    const FileIdRecord& fileId() const { return fileId_; }
    // What VwStreamOpen answered: 0, or 11 for another format; -1 before it ran.
    int32_t openResult() const { return openResult_; }
    uint32_t textStart() const { return textStart_; }
    // Font table row as the module holds it (after Section): id and size.
    void FontRow(int row, uint16_t* fontId, int16_t* size) const;
    const FileHostIo& io() const { return io_; }
    // After the read that reached the end of the text (or at any time for a
    // failed host read): whether the text was cut short. A text that ends at
    // the end of the file ends without its end marker.
    bool damaged() const { return end_->failure.failed || endedAtFileEnd_; }
    Damage damage() const;

private:
    friend struct SessionRoutines;
    // A page break: the one pending starts its page if content followed it.
    void PageBreak() {
        room_.Stop();  // the content after it is noted afresh
        tabs_.Stop();
        StartPendingPage();
        contentBeforePageBreak_ = contentBeforePageBreak_ || readHadContent_;
        readHadContent_ = false;
        carried_.pagePending = true;
    }
    // The pending page starts once content follows its page break (so
    // characters, the most frequent call, need no look at it).
    void StartPendingPage() {
        if (!carried_.pagePending || !readHadContent_) return;
        ++carried_.page;
        carried_.pagePending = false;
    }
    // An attribute report: the carried format follows it.
    void Track(int32_t code, int32_t state);

    const EntryPoints& api_;
    // Never null, so the routines pass every call on without a test: no
    // sink is this one, which ignores them.
    DiscardingSink noSink_;
    OutputSink* sink_;
    // The sink's characters go here while it has room: the one place the
    // character routine looks. Slow-way calls note the content, drop what
    // lies past the end of the input, and let the sink open the room.
    CharRoom room_;
    StopRoom stops_;  // a ruler's tab stops, copied while the sink has room
    TabRoom tabs_;    // tabs, counted while the sink has room
    FileHostIo io_;
    InputEnd* end_ = &io_.end;  // of whichever I/O object the module reads
    ProcBlock* block_ = nullptr;
    InputStream* stream_ = nullptr;
    FileIdRecord fileId_{};
    std::array<uint8_t, EWP4_SAVE_BLOCK_SIZE> sectionSave_{};
    uint32_t textStart_ = 0;
    int32_t openResult_ = -1;
    uint32_t nextParagraph_ = 1;
    bool readHadContent_ = false;          // since the read began, or since its page break
    bool contentBeforePageBreak_ = false;  // in this read, before its pending page break
    bool endedAtFileEnd_ = false;
    CarriedState carried_;
};

}  // namespace ewp4host
