// Turns the module's output calls into paragraphs, with the meanings of
// host/meanings.h, and hands each one on at its break (or collects them into
// a Document).
//
// Format reports that come before a paragraph's first content set its
// format. Inside the content, the first alignment report and the first
// indent report (a line's alignment override, an indent mark) apply to the
// paragraph; later ones wait for the next paragraph.
#pragma once

#include <limits>

#include "host/document.h"
#include "host/layout.h"
#include "host/session.h"

namespace ewp4host {

// Receives each paragraph when it is finished, a long one in pieces as they
// fill (Paragraph::more, Paragraph::continued); it lives until the call returns.
class ParagraphConsumer {
public:
    virtual ~ParagraphConsumer() = default;
    virtual void Take(const Paragraph& paragraph) = 0;
};

class ModelBuilder : public OutputSink {
public:
    // What a piece of a paragraph handed to a consumer holds at most, about:
    // so much text, so many spans (a Document gets whole paragraphs).
    static constexpr size_t kPieceBytes = 64 * 1024;
    static constexpr size_t kPieceSpans = 4096;

    // The session's carried state gives each span its character format;
    // for a writer that shows no format (plain text), every paragraph and
    // span has the default ones, and a change of format costs nothing.
    ModelBuilder(const Session& session, ParagraphConsumer* consumer, bool keepFormat = true)
        : session_(session), consumer_(consumer), keepFormat_(keepFormat) {}
    ModelBuilder(const Session& session, Document* document)
        : session_(session), document_(document) {}
    // The tab room points into the builder's own vector.
    ModelBuilder(const ModelBuilder&) = delete;
    ModelBuilder& operator=(const ModelBuilder&) = delete;

    void Char(int32_t c) override;
    void Special(int32_t code) override;
    void FontSize(int32_t) override { FormatChanges(); }
    void TabStop(const TabStopRecord& stop) override;
    void Break(int32_t code, int32_t zero) override;
    void Font(int32_t) override { FormatChanges(); }
    void LineHeight(int32_t kind, int32_t twips, int32_t, int32_t) override {
        if (keepFormat_ && kind == 2) inForce_.lineHeight = SoundLineHeight(twips);
    }
    void Property(int32_t kind, int32_t a, int32_t b, int32_t c) override;
    void Detached() override {
        CloseRooms();
        CloseStops();
    }

private:
    // The session writes a run of characters straight into the bytes of its
    // span, and counts a row of tabs straight into its span; at most one of
    // the two is open, and every call closes it first (spans may move).
    void OpenRun(std::string& bytes);
    void CloseRooms() {
        if (run_ != nullptr) CloseOpenRun();
        if (tabRun_ != nullptr) CloseTabRoom();
    }
    // Closing the run cuts its bytes to what was written.
    void CloseOpenRun();
    void CloseTabRoom();
    // A character format report: what follows is a span of its own.
    void FormatChanges() {
        if (keepFormat_) CloseRooms();
    }
    // Inside a ruler the session copies its stops into collecting_ through
    // the stop room; collected_ counts them while the room is closed.
    void OpenStops(size_t from) {
        stopRoom_->at = collecting_.data() + from;
        stopRoom_->end = collecting_.data() + collecting_.size();
    }
    void CloseStops() {
        collected_ = CollectedTabs();
        *stopRoom_ = {};
    }
    size_t CollectedTabs() const {
        return stopRoom_->at != nullptr ? static_cast<size_t>(stopRoom_->at - collecting_.data())
                                        : collected_;
    }
    // The stops collected so far become the ones in force.
    void TakeTabStops();
    Paragraph& Content() {
        if (!open_) Open();
        return current_;
    }
    void Open();
    // The span the next content goes into; a new one unless it is text
    // that runs on in the last one's format.
    Span& SpanOf(Span::Kind kind);
    // A tab: one more in the last span when that is tabs of this format;
    // the tabs after it go into the session's tab room.
    void Tab();
    CharFormat FormatNow() const {
        if (!keepFormat_) return {};
        CharFormat format = session_.carried().format;
        format.fontSize = SoundFontPoints(format.fontSize);
        return format;
    }
    void Finish(bool keepEmpty);
    // Hands what the paragraph holds so far to the consumer once it is a piece's worth.
    void HandPieceWhenFull() {
        if (pieceBytes_ >= kPieceBytes || pieceSpans_ >= kPieceSpans) HandPiece();
    }
    [[gnu::noinline]] void HandPiece();
    void Hand(bool more);
    // Before the content: the format in force. Inside it: the paragraph's
    // own, the first time only (*overridden notes it); null after that.
    ParagraphFormat* FormatToSet(bool* overridden);

    const Session& session_;
    ParagraphConsumer* consumer_ = nullptr;
    Document* document_ = nullptr;
    bool keepFormat_ = true;
    ParagraphFormat inForce_;
    Paragraph current_;
    // The byte strings of finished spans, emptied, kept for their capacity.
    std::vector<std::string> spare_;
    std::string* run_ = nullptr;  // the bytes the session writes into
    bool open_ = false;           // current_ has content
    bool alignmentOverridden_ = false;
    bool indentsOverridden_ = false;
    bool pageBreakPending_ = false;
    bool collectingTabs_ = false;
    std::vector<TabStopRecord> collecting_;  // room for a ruler's stops, as reported
    size_t collected_ = 0;
    std::vector<TabStopRecord> taken_;  // the stops in force, as reported
    std::vector<ewp4host::TabStop> converted_;
    size_t pieceBytes_ = 0;  // text in the piece's spans, the open run's aside
    size_t runFrom_ = 0;     // the open run's span held so much before it
    size_t lastRun_ = 0;     // what the span of the last closed run held
    // The piece's spans, each tab counted as one: pieces are cut where they
    // were when every tab was a span of its own.
    size_t pieceSpans_ = 0;
    // The count of the tab span the tab room is open on, and what it was
    // when the room opened.
    static constexpr uint32_t kMostTabs = std::numeric_limits<uint32_t>::max();
    uint32_t* tabRun_ = nullptr;
    uint32_t tabsAtOpen_ = 0;
};

}  // namespace ewp4host
