#include "host/model_builder.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "host/layout.h"

namespace ewp4host {
namespace {
const size_t kShortString = std::string().capacity();  // held inside the string itself
constexpr size_t kLeastRoom = 64;
}  // namespace

void ModelBuilder::Open() {
    if (collectingTabs_) TakeTabStops();
    if (keepFormat_) current_.format = inForce_;
    current_.pageBreakBefore = pageBreakPending_;
    pageBreakPending_ = false;
    alignmentOverridden_ = indentsOverridden_ = false;
    open_ = true;
}

Span& ModelBuilder::SpanOf(Span::Kind kind) {
    if (consumer_ != nullptr && open_) HandPieceWhenFull();
    Paragraph& p = Content();
    const CharFormat format = FormatNow();
    if (kind == Span::Kind::Text && !p.spans.empty() && p.spans.back().kind == kind &&
        p.spans.back().format == format)
        return p.spans.back();
    ++pieceSpans_;
    Span& span = p.spans.emplace_back();
    if (kind == Span::Kind::Text && !spare_.empty()) {
        span.bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    span.kind = kind;
    span.format = format;
    return span;
}

// Most tabs follow a tab of the same format: the session counts them in
// the room opened here, up to where a piece is full or the count is.
void ModelBuilder::Tab() {
    if (consumer_ != nullptr && open_) HandPieceWhenFull();
    Paragraph& p = Content();
    const CharFormat format = FormatNow();
    ++pieceSpans_;
    Span* run = p.spans.empty() ? nullptr : &p.spans.back();
    if (run != nullptr && run->kind == Span::Kind::Tab && run->format == format &&
        run->tabs < kMostTabs) {
        ++run->tabs;
    } else {
        run = &p.spans.emplace_back();
        run->kind = Span::Kind::Tab;
        run->format = format;
    }
    size_t room = kMostTabs - run->tabs;
    if (consumer_ != nullptr)
        room = pieceBytes_ >= kPieceBytes ? 0 : std::min(room, kPieceSpans - pieceSpans_);
    tabRun_ = &run->tabs;
    tabsAtOpen_ = run->tabs;
    *tabRoom_ = {tabRun_, static_cast<uint32_t>(room)};
}

// Each tab counted in the room is a span, as pieces are cut.
void ModelBuilder::CloseTabRoom() {
    pieceSpans_ += *tabRun_ - tabsAtOpen_;
    tabRun_ = nullptr;
    *tabRoom_ = {};
}

ParagraphFormat* ModelBuilder::FormatToSet(bool* overridden) {
    if (!open_) return &inForce_;
    if (*overridden) return nullptr;
    *overridden = true;
    return &current_.format;
}

void ModelBuilder::OpenRun(std::string& bytes) {
    // The room is zeroed as it is made: as much as the run holds already,
    // or twice what the last run held (so most runs take one room, and a
    // long one is zeroed about once), never all of a reused string's
    // capacity for a short one.
    const size_t used = bytes.size();
    const size_t want = std::max(used, 2 * lastRun_);
    bytes.resize(used + std::max(kLeastRoom, std::min(bytes.capacity() - used, want)));
    run_ = &bytes;
    runFrom_ = used;
    charRoom_->at = bytes.data() + used;
    charRoom_->end = bytes.data() + bytes.size();
}

void ModelBuilder::CloseOpenRun() {
    run_->resize(static_cast<size_t>(charRoom_->at - run_->data()));
    lastRun_ = run_->size();
    pieceBytes_ += run_->size() - runFrom_;
    run_ = nullptr;
    *charRoom_ = {};
}

// Called at a run's first character and when its room is full or stopped:
// every other call closes the run first, so an open run is the span of
// this format.
void ModelBuilder::Char(int32_t c) {
    std::string* bytes = run_;
    CloseRooms();
    if (consumer_ != nullptr && bytes != nullptr && pieceBytes_ >= kPieceBytes) {
        HandPieceWhenFull();
        bytes = nullptr;  // the span went with the piece
    }
    if (bytes == nullptr) bytes = &SpanOf(Span::Kind::Text).bytes;
    *bytes += static_cast<char>(c);
    OpenRun(*bytes);
}

void ModelBuilder::Special(int32_t code) {
    CloseRooms();
    const SpecialMeaning* m = SpecialForCode(code);
    if (m == nullptr) return;
    switch (m->special) {
        case Special::Tab: Tab(); break;
        case Special::PageBreak:
            // The session has counted the new page already.
            if (open_)
                pageBreakPending_ = true;
            else
                current_.pageBreakBefore = pageBreakPending_ = true;
            break;
        case Special::PageNumber:
        case Special::HardHyphen:
        case Special::Date:
        case Special::Time: {
            Span& span = SpanOf(Span::Kind::Field);
            span.field = m->special;
            span.pageNumber = session_.carried().page;
            break;
        }
    }
}

// Rulers bring many stops: the session copies each into room already
// there, and only growing the room takes a call.
namespace {
ewp4host::TabStop StopOf(const TabStopRecord& stop) {
    return {TabKindForCode(stop.kind), static_cast<uint8_t>(stop.alignChar), stop.tabPosition};
}
}  // namespace

// Called when the room is full or closed; outside a ruler the stop is not
// collected.
void ModelBuilder::TabStop(const TabStopRecord& stop) {
    if (!collectingTabs_) return;
    const size_t collected = CollectedTabs();
    if (collected == collecting_.size())
        collecting_.resize(std::max<size_t>(32, 2 * collecting_.size()));
    collecting_[collected] = stop;
    OpenStops(collected + 1);
}

// Most rulers are the one before again, whose stops are in force already:
// only inForce_'s taking sets its stops.
void ModelBuilder::TakeTabStops() {
    const size_t count = CollectedTabs();
    if (count == taken_.size() &&
        (count == 0 ||  // no memcmp of an empty vector's null data
         std::memcmp(taken_.data(), collecting_.data(), count * sizeof(TabStopRecord)) == 0))
        return;
    converted_.clear();
    for (size_t i = 0; i < count; ++i) converted_.push_back(StopOf(collecting_[i]));
    SetTabStops(&inForce_, converted_.data(), count);
    taken_.assign(collecting_.begin(), collecting_.begin() + static_cast<ptrdiff_t>(count));
}

void ModelBuilder::Break(int32_t code, int32_t) { Finish(code == EWP4_BREAK_PARAGRAPH); }

void ModelBuilder::Finish(bool keepEmpty) {
    CloseRooms();
    if (!open_ && !keepEmpty && !current_.continued) return;
    Content();
    if (consumer_ != nullptr) {
        Hand(false);
        current_.continued = false;
    } else {
        document_->paragraphs.push_back(std::move(current_));
        current_ = Paragraph{};
        pieceSpans_ = 0;
    }
    open_ = false;
}

// Checked as a span begins and as a run's room fills, so a piece may hold
// a run's room more than kPieceBytes.
void ModelBuilder::HandPiece() {
    Hand(true);
    current_.continued = true;
}

void ModelBuilder::Hand(bool more) {
    current_.more = more;
    consumer_->Take(current_);
    // Only room of its own is worth keeping (tabs and fields have none).
    for (Span& span : current_.spans) {
        if (span.bytes.capacity() <= kShortString) continue;
        span.bytes.clear();
        spare_.push_back(std::move(span.bytes));
    }
    current_.spans.clear();  // Content() sets the rest anew
    pieceBytes_ = 0;
    pieceSpans_ = 0;
}

void ModelBuilder::Property(int32_t kind, int32_t a, int32_t b, int32_t c) {
    if (!keepFormat_) return;
    CloseRooms();  // an attribute changes the spans' format
    switch (kind) {
        case EWP4_PROP_INDENTS:
            if (!open_)
                SetRulerIndents(&inForce_, a, b, c);
            else if (ParagraphFormat* format = FormatToSet(&indentsOverridden_))
                SetIndentMark(format, a, b);
            break;
        case EWP4_PROP_ALIGNMENT: {
            Alignment alignment;
            if (!AlignmentForCode(a, &alignment)) break;
            if (ParagraphFormat* format = FormatToSet(&alignmentOverridden_))
                format->alignment = alignment;
            break;
        }
        case EWP4_PROP_TABS_BEGIN:
            // The stops in force stay until these are taken, which every
            // look at inForce_ does first: an unchanged ruler costs no copy.
            collectingTabs_ = true;
            collected_ = 0;
            OpenStops(0);
            break;
        case EWP4_PROP_TABS_END:
            if (collectingTabs_) TakeTabStops();
            collectingTabs_ = false;
            CloseStops();
            break;
        default: break;  // attributes: the session's carried state has them
    }
}

}  // namespace ewp4host
