// The body of a text record: an attribute byte, then characters and codes.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instance/output_routines.h"
#include "reader/attributes.h"
#include "reader/byte_sources.h"
#include "reader/keyword.h"
#include "reader/reader.h"

namespace {

enum Code : uint8_t {
    kBell = 0x07,
    kTab = 0x09,
    kIndentMark = 0x23,
    kEmbeddedCommand = 0x25,
    kHyphen = 0x2D,
    kLineDraw = 0xC4,
    kRepeat = 0xF4,
    kSpaces = 0xF5,
    kEscape = 0xF8,
};

constexpr int kBytesTakenSingly = 4;
constexpr int32_t kSpentCount = -16;

enum SubCode : uint8_t {
    kLookAtByte = 0,
    kLastAttributeByte = 223,
    kFontChange = 230,
    kAlignmentOverride = 231,
    kSkipTwo = 240,
    kToggle = 253,
};

// What a byte of the body is, by one look-up: the plain test comes first
// on every byte, and the codes then dispatch through a jump table.
enum class ByteClass : uint8_t {
    kCharacter,  // reported as it is, but not plain ('-', controls, bytes above 0x7E)
    kPlain,      // printable ASCII but '#', '%' and '-': ends a body differently
    kBell,
    kTab,
    kIndentMark,
    kEmbeddedCommand,
    kLineDraw,
    kRepeat,
    kSpaces,
    kEscape,
};

constexpr std::array<ByteClass, 256> MakeByteClasses() {
    std::array<ByteClass, 256> classes{};
    for (int byte = 0x20; byte <= 0x7E; ++byte) classes[byte] = ByteClass::kPlain;
    classes[kHyphen] = ByteClass::kCharacter;
    classes[kBell] = ByteClass::kBell;
    classes[kTab] = ByteClass::kTab;
    classes[kIndentMark] = ByteClass::kIndentMark;
    classes[kEmbeddedCommand] = ByteClass::kEmbeddedCommand;
    classes[kLineDraw] = ByteClass::kLineDraw;
    classes[kRepeat] = ByteClass::kRepeat;
    classes[kSpaces] = ByteClass::kSpaces;
    classes[kEscape] = ByteClass::kEscape;
    return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

inline bool IsPlainCharacter(uint32_t byte) { return kByteClasses[byte] == ByteClass::kPlain; }

#if defined(__SSE2__)
// One bit for each of the sixteen bytes at `at` that is not plain.
inline uint32_t NotPlainMask(const uint8_t* at) {
    const __m128i one = _mm_set1_epi8(1), space = _mm_set1_epi8(0x20);
    const __m128i hash = _mm_set1_epi8(kIndentMark), percent = _mm_set1_epi8(kEmbeddedCommand);
    const __m128i percentOrHyphen = _mm_set1_epi8(static_cast<char>(~(kHyphen ^ kEmbeddedCommand)));
    __m128i bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    // 0x20 to 0x7E are the bytes that, plus one, are above 0x20 as signed
    // bytes; '%' and '-' differ in one bit only.
    const __m128i printable = _mm_cmpgt_epi8(_mm_add_epi8(bytes, one), space);
    const __m128i code =
        _mm_or_si128(_mm_cmpeq_epi8(bytes, hash),
                     _mm_cmpeq_epi8(_mm_and_si128(bytes, percentOrHyphen), percent));
    return static_cast<uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(code, printable))) ^ 0xFFFF;
}
#endif

// The end of the plain bytes from `at`, at most `stop`. Bytes up to
// `readableEnd` (at or past `stop`) may be loaded; sixteen are tested at a
// time while that many can be loaded. Most runs end in their first sixteen.
inline const uint8_t* PlainRunEnd(const uint8_t* at, const uint8_t* stop,
                                  const uint8_t* readableEnd) {
#if defined(__SSE2__)
    while (readableEnd - at >= 16) {
        const uint32_t notPlain = NotPlainMask(at);
        if (notPlain != 0) return std::min(stop, at + __builtin_ctz(notPlain));
        at += 16;
        if (at >= stop) return stop;
    }
#else
    (void)readableEnd;
#endif
    while (at < stop && IsPlainCharacter(*at)) ++at;
    return at;
}

// The byte after the buffered run: a refill, or the end of the input.
[[gnu::noinline]] uint16_t ByteAfterRun(InputStream* stream, const uint8_t* runEnd) {
    StreamResumeAt(stream, runEnd);
    return StreamGetByte(stream);
}

// After a word that ran into the end of the input: the stream to the '%'
// before it, and the '%' taken again. False when it is not there now.
[[gnu::noinline]] bool TakePercentAgain(InputStream* stream, uint32_t afterPercent) {
    StreamSetPos(stream, afterPercent - 1);
    return StreamGetByte(stream) != kEndOfInput;
}

// A word read from the stream: apart from the body, which matches mostly
// in its buffered run.
[[gnu::noinline]] KeywordMatch KeywordFromTheStream(InputStream* stream, int limit) {
    return MatchKeyword(StreamBytes(stream), limit);
}

// An unregistered routine of the read call becomes one of these: the host
// sees no call.
template <typename... Args>
void ReportNothing(Args...) {}
template <typename... Args>
auto OrNothing(void (*routine)(Args...)) -> void (*)(Args...) {
    return routine != nullptr ? routine : ReportNothing<Args...>;
}

int32_t GoOn(int32_t, int32_t, void*, void*) { return 0; }

[[gnu::always_inline]] inline void ReportProperty(const ReadCallState* call, int32_t kind,
                                                  int32_t value1, int32_t value2, int32_t value3) {
    call->emitProperty(kind, value1, value2, value3, call->userValue1, call->userValue2);
}

// One pass over one body. The body is read from the stream's buffered run
// through pointers the body holds: the next byte, the end of the run, the
// body's last byte, and the stop, the nearer of those two, so that taking a
// plain byte is one compare. The body's unread count, 16-bit signed in
// meaning, is the distance from the next byte to one past the last; operands
// are read whatever it says, so the next byte can pass the last. The stream
// is handed the cursor back only before anything else reads or moves it.
//
// The end of the input (or a failed host read) cuts the body: the byte that
// is not there is no character, code or operand, nothing looked at is given
// back, and the body ends there.
class TextBody {
public:
    TextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call)
        : block_(block), state_(block->reader), stream_(stream), call_(call), length_(length) {
        Resume(1);  // the count is known after the first byte
    }

    // True when the end of the input cut the body.
    bool Read() {
        ReadCodes();
        StreamResumeAt(stream_, at_);
        return cut_;
    }

private:
    [[gnu::always_inline]] void ReadCodes() {
        // A body begins as if an escape stood before it.
        const uint16_t first = TakeWide();
        if (first == kEndOfInput) return;
        // The count is 16-bit: from 0x8000 the first byte wraps it to 32767.
        // From here on it stays far from either end. A count already spent
        // only ends the body (at most two operands follow, and give back no
        // more than they took), so it is held at kSpentCount, which keeps
        // the last byte's pointer near the buffer.
        const int32_t count = static_cast<int16_t>(length_ - 1);
        SetLast(at_ + std::max(count, kSpentCount) - 1);
        if (IsQuietAttributeByte(first))
            state_.attrFlags = first;
        else
            ActOnSubCode(first);
        for (;;) {
            uint32_t byte;
            if (at_ < stop_) [[likely]] {
                byte = *at_++;
            } else if (at_ >= last_) {
                // After a code and its operands: a last byte is dropped.
                if (at_ == last_) Take();
                return;
            } else {
                const uint16_t next = TakeWide();  // after the buffered run
                if (next == kEndOfInput) return;
                byte = static_cast<uint8_t>(next);
            }
            if (IsPlainCharacter(byte)) {
                Char(byte);
                // The rest of the run straight from the buffer, up to a code,
                // the last byte, or the end of the buffered run.
                for (;;) {
                    if (PlainRunToCode()) {
                        byte = *at_++;
                        break;
                    }
                    const uint16_t next = TakeWide();
                    if (at_ > last_) {
                        // The last byte after a character is one too, but a tab.
                        if (next != kTab && next != kEndOfInput) Char(static_cast<uint8_t>(next));
                        return;
                    }
                    byte = static_cast<uint8_t>(next);
                    if (!IsPlainCharacter(byte)) break;
                    Char(byte);
                }
            }
            ActOnCode(byte);
        }
    }

    [[gnu::always_inline]] void Char(uint32_t character) {
        call_->emitChar(character, call_->userValue1, call_->userValue2);
    }
    [[gnu::always_inline]] void Special(int32_t code) {
        call_->emitSpecial(code, call_->userValue1, call_->userValue2);
    }
    [[gnu::always_inline]] void Property(int32_t kind, int32_t value1, int32_t value2,
                                         int32_t value3) {
        ReportProperty(call_, kind, value1, value2, value3);
    }

    // Plain characters in place, up to the stop: first the end of the run of
    // plain bytes, then one call for each. True when a byte that is not
    // plain ended the run before the stop.
    [[gnu::always_inline]] bool PlainRunToCode() {
        // Runs between codes are mostly short: their first bytes are taken
        // one at a time, and only a longer run is measured, sixteen bytes
        // at a time, before its calls. The room to the stop is tested on the
        // addresses: a pointer difference cost a copy and a subtraction.
        if (reinterpret_cast<uintptr_t>(at_) + kBytesTakenSingly <
            reinterpret_cast<uintptr_t>(stop_)) [[likely]] {
            // Short of the stop: no test of it before each.
#pragma GCC unroll 4
            for (int i = 0; i < kBytesTakenSingly; ++i) {
                const uint32_t byte = *at_;
                if (!IsPlainCharacter(byte)) return true;
                Char(byte);
                ++at_;
            }
        } else {
#pragma GCC unroll 4
            for (int i = 0; i < kBytesTakenSingly; ++i) {
                if (at_ >= stop_) return false;
                const uint32_t byte = *at_;
                if (!IsPlainCharacter(byte)) return true;
                Char(byte);
                ++at_;
            }
            if (at_ >= stop_) return false;
        }
        const uint8_t* const runEnd = PlainRunEnd(at_, stop_, end_);
        // Four calls a step: the loop's own instructions are then a
        // quarter of a call's.
        while (runEnd - at_ >= 4) {
            Char(at_[0]);
            Char(at_[1]);
            Char(at_[2]);
            Char(at_[3]);
            at_ += 4;
        }
        for (; at_ != runEnd; ++at_) Char(*at_);
        return at_ != stop_;
    }

    // The stop is the end of the buffered run or the body's last byte,
    // whichever comes first: short of it, a byte is a plain read from the
    // buffer, and the last byte has a rule of its own. The last byte may lie
    // beyond the buffered run (a body of up to 32K); its pointer is only
    // compared, never read through.
    [[gnu::always_inline]] void SetLast(const uint8_t* last) {
        last_ = last;
        stop_ = std::min(end_, last_);
    }

    [[gnu::always_inline]] int32_t Count() const { return static_cast<int32_t>(last_ + 1 - at_); }

    // The pointers from the stream again, after it has read or moved, with
    // `count` body bytes unread.
    [[gnu::always_inline]] void Resume(int32_t count) {
        at_ = StreamRunStart(stream_);
        end_ = StreamRunEnd(stream_);
        SetLast(at_ + count - 1);
    }

    // A byte, or kEndOfInput, which also cuts the body: its last byte is
    // then behind the next, so that every loop of the body ends.
    [[gnu::always_inline]] uint16_t TakeWide() {
        if (at_ != end_) [[likely]]
            return *at_++;
        const int32_t count = Count();
        const uint16_t byte = ByteAfterRun(stream_, at_);
        const bool cut = byte == kEndOfInput;
        cut_ |= cut;
        Resume(cut ? 0 : count - 1);
        return byte;
    }
    [[gnu::always_inline]] uint8_t Take() { return static_cast<uint8_t>(TakeWide()); }

    // The file offset of the next byte.
    [[gnu::always_inline]] uint32_t Position() const { return StreamPosAt(stream_, at_, end_); }

    // Looked-at bytes go back to where they began and are read again, but
    // for a code the end of the input cut: its bytes are no characters.
    [[gnu::always_inline]] void GiveBack(uint32_t firstOffset, int bytes) {
        if (cut_) return;
        const int32_t count = Count() + bytes;
        StreamSetPos(stream_, firstOffset);
        Resume(count);
    }

    [[gnu::always_inline]] void ReportTab() {
        Special(EWP4_SPECIAL_TAB);
        ++call_->tabNumber;
    }

    // The code has just been taken. Its value is read again from the buffer
    // where a report needs it: carried in a register from the run's loop,
    // it cost every byte of the run a copy and a second widening.
    [[gnu::always_inline]] void ActOnCode(uint32_t code) {
        switch (kByteClasses[code]) {
            case ByteClass::kPlain:
            case ByteClass::kCharacter: Char(at_[-1]); break;
            case ByteClass::kBell: Special(EWP4_SPECIAL_BELL); break;
            case ByteClass::kTab: ReportTab(); break;
            case ByteClass::kIndentMark:
                if (state_.hasIndentTab == 0)
                    Char(kIndentMark);
                else
                    IndentMark();
                break;
            case ByteClass::kEmbeddedCommand: EmbeddedCommand(); break;
            case ByteClass::kLineDraw: Special(EWP4_SPECIAL_LINE_DRAW); break;
            case ByteClass::kRepeat: Repeat(); break;
            case ByteClass::kSpaces: Spaces(); break;
            case ByteClass::kEscape: ActOnSubCode(TakeWide()); break;
            // Every byte has one of the classes above: no test for others.
            default: __builtin_unreachable();
        }
    }

    [[gnu::always_inline]] void Repeat() {
        const uint16_t times = TakeWide();
        const uint16_t character = TakeWide();
        // A count or a character the input lacks repeats nothing.
        if ((times | character) > 0xFF) [[unlikely]]
            return;
        if (character == kTab) {
            for (uint32_t i = 0; i < times; ++i) ReportTab();
        } else {
            for (uint32_t i = 0; i < times; ++i) Char(static_cast<uint8_t>(character));
        }
    }

    [[gnu::always_inline]] void Spaces() {
        const uint16_t times = TakeWide();
        if (times > 0xFF || state_.hasIndentTab != 0 || call_->indentMarkSeen) return;
        for (uint32_t i = 0; i < times; ++i) Char(' ');
    }

    // A sub-code or an operand the input lacks (kEndOfInput) acts on nothing.
    [[gnu::always_inline]] void ActOnSubCode(uint16_t subCode) {
        if (subCode >= 1 && subCode <= kLastAttributeByte)
            return AttributeByte(static_cast<uint8_t>(subCode));
        switch (subCode) {
            case kLookAtByte: {
                const uint32_t offset = Position();
                if (TakeWide() != 4) GiveBack(offset, 1);
                break;
            }
            case 224:
            case 225:
            case 226:
            case 227:
            case 228:
            case 229:
            case 234: Take(); break;
            case kFontChange: FontChange(TakeWide()); break;
            case kAlignmentOverride: AlignmentOverride(TakeWide()); break;
            case kSkipTwo:
                Take();
                Take();
                break;
            case kToggle: {
                const uint32_t offset = Position();
                const uint16_t first = TakeWide();
                const uint16_t second = TakeWide();
                if (first == 4 && second == 'O')
                    Toggle();
                else
                    GiveBack(offset, 2);
                break;
            }
            default: break;
        }
    }

    // An attribute byte that changes nothing reported, from no reported bit
    // to no reported bit: most bodies begin with one.
    [[gnu::always_inline]] bool IsQuietAttributeByte(uint16_t subCode) const {
        return subCode >= 1 && subCode <= kLastAttributeByte &&
               !AttributesReported(static_cast<uint8_t>(state_.attrFlags | subCode));
    }

    [[gnu::always_inline]] void AttributeByte(uint8_t flags) {
        if (IsQuietAttributeByte(flags)) {
            state_.attrFlags = flags;
            return;
        }
        // The call record, not the body, goes into the reporter: a body
        // whose address is taken lives in memory.
        const auto report = [call = call_](int32_t code, int32_t state) {
            ReportProperty(call, EWP4_PROP_ATTRIBUTE, code, state, 0);
        };
        ReportAttributesOff(state_.attrFlags, report);
        state_.attrFlags = flags;
        ReportAttributesOn(flags, report);
    }

    [[gnu::always_inline]] void FontChange(uint16_t index) {
        if (index == state_.fontIndex || index >= EWP4_FONT_ROWS_READ) return;
        state_.fontIndex = index;
        const FontEntry& font = state_.fonts[index];
        call_->emitFont(font.fontId, call_->userValue1, call_->userValue2);
        call_->emitFontSize(static_cast<uint16_t>(font.size), call_->userValue1, call_->userValue2);
        state_.fontSize = font.size;
    }

    // Through the table's routine: through the read call's, GCC kept fewer
    // of the body's pointers in registers (dense text 17.1 -> 17.7
    // instructions a byte).
    [[gnu::always_inline]] void AlignmentOverride(uint16_t alignment) {
        if (alignment == kEndOfInput) return;
        call_->alignmentOverridden = true;
        if (alignment == 0) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_RIGHT, 0, 0);
        if (alignment == 1) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_CENTER, 0, 0);
    }

    [[gnu::always_inline]] void Toggle() {
        const bool on = state_.toggleAttrOn == 0;
        state_.toggleAttrOn = on ? 1 : 0;
        Property(EWP4_PROP_ATTRIBUTE, EWP4_ATTRIBUTE_TOGGLED, on ? 1 : 0, 0);
    }

    // A row beyond the 60-entry table reads as an empty row (column 0),
    // like a row no ruler has written.
    [[gnu::always_inline]] int32_t TabColumn(int row) const {
        return row >= 0 && row < kMaxTabs ? state_.tabs[row].column : 0;
    }

    // Indents from the tab stops passed so far on this line.
    [[gnu::always_inline]] void IndentMark() {
        const int tab = call_->tabNumber;
        if (tab >= 1) {
            EmitProperty(block_, EWP4_PROP_INDENTS, TabColumn(tab - 1) * EWP4_TWIPS_PER_COLUMN,
                         EWP4_LINE_TWIPS - state_.rightMargin * EWP4_TWIPS_PER_COLUMN,
                         (state_.leftMargin - TabColumn(tab) - 1) * EWP4_TWIPS_PER_COLUMN);
        }
        call_->indentMarkSeen = true;
        const uint32_t offset = Position();
        if (Take() != ' ') GiveBack(offset, 1);
    }

    [[gnu::always_inline]] void EmbeddedCommand() {
        const int32_t count = Count();
        const int limit = std::min<int>(static_cast<uint16_t>(count), keyword::kLongest);
        if (end_ - at_ >= limit) [[likely]] {
            // In place: only a keyword is taken; the stream and the host see
            // the same as if the word had been read byte by byte.
            const KeywordMatch keyword = end_ - at_ >= keyword::kLongest
                                             ? MatchKeywordInPlace(at_, limit)
                                             : MatchKeyword(RunBytes(at_), limit);
            if (keyword.length == 0) return Char(kEmbeddedCommand);
            at_ += keyword.length;
            if (keyword.special != 0) Special(keyword.special);
            return;
        }
        EmbeddedCommandFromTheStream(count, limit);
    }

    // A word that reaches past the buffered run: read from the stream, and
    // on no match read again from after the '%'.
    void EmbeddedCommandFromTheStream(int32_t count, int limit) {
        StreamResumeAt(stream_, at_);
        const uint32_t afterPercent = StreamGetPos(stream_);
        const KeywordMatch keyword = KeywordFromTheStream(stream_, limit);
        if (keyword.endOfInput) return PercentBeforeTheEnd(afterPercent, count);
        if (keyword.length != 0) {
            if (keyword.special != 0) Special(keyword.special);
            return Resume(count - keyword.length);
        }
        Char(kEmbeddedCommand);
        StreamSetPos(stream_, afterPercent);
        Resume(count);
    }

    // The word after a '%' ran into the end of the input: the '%' is a
    // character the file holds, and so are the bytes after it. They are read
    // again from the '%' on, so that the host's last read, when the '%' is
    // reported, is one that gave bytes.
    void PercentBeforeTheEnd(uint32_t afterPercent, int32_t count) {
        if (!TakePercentAgain(stream_, afterPercent)) {
            cut_ = true;
            return Resume(0);
        }
        Char(kEmbeddedCommand);
        Resume(count);
    }

    ProcBlock* block_;
    ReaderState& state_;
    InputStream* stream_;
    ReadCallState* call_;
    uint16_t length_;
    bool cut_ = false;     // the end of the input cut the body
    const uint8_t* at_;    // the next byte
    const uint8_t* end_;   // the end of the buffered run
    const uint8_t* last_;  // the body's last byte (see TextBody)
    const uint8_t* stop_;  // see SetLast
};

}  // namespace

void PrepareReadCall(ProcBlock* block, ReadCallState* call) {
    call->emitChar = OrNothing(RegisteredRoutine<EmitCharFn>(block, EWP4_RTN_CHAR));
    call->emitSpecial = OrNothing(RegisteredRoutine<EmitSpecialFn>(block, EWP4_RTN_SPECIAL));
    call->emitProperty = OrNothing(RegisteredRoutine<EmitPropertyFn>(block, EWP4_RTN_PROPERTY));
    call->emitFont = OrNothing(RegisteredRoutine<EmitFontFn>(block, EWP4_RTN_FONT));
    call->emitFontSize = OrNothing(RegisteredRoutine<EmitFontSizeFn>(block, EWP4_RTN_FONT_SIZE));
    const EmitBreakFn emitBreak = RegisteredRoutine<EmitBreakFn>(block, EWP4_RTN_BREAK);
    call->emitBreak = emitBreak != nullptr ? emitBreak : GoOn;
    call->userValue1 = block->userValue1;
    call->userValue2 = block->userValue2;
}

bool ReadTextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call) {
    return TextBody(block, stream, length, call).Read();
}
