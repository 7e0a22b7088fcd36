// The body of a text record: an attribute byte, then characters and codes.
#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "instance/output_routines.h"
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

constexpr int kLongestKeyword = 12;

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
    kAllOnes,  // 0xFF, a character, and what every byte past the end reads as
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
    classes[0xFF] = ByteClass::kAllOnes;
    return classes;
}
constexpr std::array<ByteClass, 256> kByteClasses = MakeByteClasses();

inline bool IsPlainCharacter(uint8_t byte) { return kByteClasses[byte] == ByteClass::kPlain; }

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

// How many of the bytes at `at` are plain, up to `room`. `readable` bytes
// from `at` may be loaded (at least `room`); sixteen are tested at a time
// while that many can be loaded. Most runs end in their first sixteen.
inline int32_t PlainPrefixLength(const uint8_t* at, int32_t room, int32_t readable) {
    int32_t length = 0;
#if defined(__SSE2__)
    while (readable - length >= 16) {
        const uint32_t notPlain = NotPlainMask(at + length);
        if (notPlain != 0) return std::min(room, length + __builtin_ctz(notPlain));
        length += 16;
        if (length >= room) return room;
    }
#else
    (void)readable;
#endif
    while (length < room && IsPlainCharacter(at[length])) ++length;
    return length;
}

// The buffered run as the body reads it: the stream's cursor and unread
// count, held here (in registers) while the body is read and handed back to
// the stream before anything else reads or moves it.
struct RunView {
    const uint8_t* at;
    int32_t left;
};

inline RunView ViewOf(const InputStream* stream) {
    return {StreamRunStart(stream), StreamRunLength(stream)};
}
inline void Return(InputStream* stream, RunView view) {
    StreamSkipInRun(stream, static_cast<int32_t>(view.at - StreamRunStart(stream)));
}

// The byte after the run: a refill, or the end of the input.
struct Refilled {
    RunView view;
    uint16_t byte;
};
[[gnu::noinline]] Refilled ByteAfterRun(InputStream* stream, RunView view) {
    Return(stream, view);
    const uint16_t byte = StreamGetByte(stream);
    return {ViewOf(stream), byte};
}

// After a 0xFF that was the end of the input, with `count` bytes of the
// body unread: every byte reads as 0xFF, a character, and each read asks the
// host again (which may serve bytes again). Reads up to the body's last
// byte, which the caller reads, and returns the count then unread. Apart
// from the body, so that the body's state stays in registers.
[[gnu::noinline]] int32_t PastTheEnd(InputStream* stream, int32_t count, EmitCharFn report,
                                     void* userValue1, void* userValue2) {
    while (count > 1) {
        if (StreamGetByte(stream) != kEndOfInput) {
            StreamUngetByte(stream);
            break;
        }
        count -= 1;
        report(0xFF, userValue1, userValue2);
    }
    return count;
}

// An unregistered character or special routine becomes this: the host
// sees no call, and the body calls without testing first.
void ReportNothing(int32_t, void*, void*) {}
template <typename Fn>
Fn OrNothing(Fn routine) {
    return routine != nullptr ? routine : ReportNothing;
}

// One pass over one body. count is the body's unread bytes in 16-bit signed
// arithmetic; operands are read whatever it says, so it can go negative.
// The routines are looked up once: a routine never enters the module for
// this document while a read is under way.
class TextBody {
public:
    TextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call)
        : block_(block),
          state_(block->reader),
          stream_(stream),
          call_(call),
          count_(static_cast<int16_t>(length)),
          view_(ViewOf(stream)),
          char_(OrNothing(RegisteredRoutine<EmitCharFn>(block, EWP4_RTN_CHAR))),
          special_(OrNothing(RegisteredRoutine<EmitSpecialFn>(block, EWP4_RTN_SPECIAL))),
          userValue1_(block->userValue1),
          userValue2_(block->userValue2) {}

    void Read() {
        ReadCodes();
        Return(stream_, view_);
    }

private:
    [[gnu::always_inline]] void ReadCodes() {
        // A body begins as if an escape stood before it.
        const uint8_t first = Take();
        // The count is 16-bit: from 0x8000 the first byte wraps it to 32767.
        // From here on it stays far from either end.
        count_ = static_cast<int16_t>(count_);
        if (IsQuietAttributeByte(first))
            state_.attrFlags = first;
        else
            ActOnSubCode(first);
        if (count_ <= 0) return;
        bool afterPlain = false;
        for (;;) {
            if (PlainRun()) afterPlain = true;
            const uint8_t byte = Take();
            if (count_ == 0) {
                // The last byte is never a code: a character after a character
                // (but a tab), dropped after anything else.
                if (afterPlain && byte != kTab) Char(byte);
                return;
            }
            if (IsPlainCharacter(byte)) {
                Char(byte);
                afterPlain = true;
                continue;
            }
            ActOnCode(byte);
            afterPlain = false;
            if (count_ <= 0) return;
        }
    }

    [[gnu::always_inline]] void Char(uint8_t character) {
        char_(character, userValue1_, userValue2_);
    }
    [[gnu::always_inline]] void Special(int32_t code) { special_(code, userValue1_, userValue2_); }

    // Plain characters straight from the buffered run, while the run lasts
    // and short of the body's last byte (which has its own rule): first the
    // end of the run of plain bytes, then one call for each. True when it
    // reported any.
    [[gnu::always_inline]] bool PlainRun() {
        if (view_.left <= 0 || count_ <= 1 || !IsPlainCharacter(*view_.at)) return false;
        const int32_t room = std::min<int32_t>(view_.left, count_ - 1);
        const uint8_t* const start = view_.at;
        const int32_t taken = PlainPrefixLength(start, room, view_.left);
        // At least the first byte is plain.
        const uint8_t* at = start;
        do {
            char_(*at, userValue1_, userValue2_);
        } while (++at != start + taken);
        view_.at += taken;
        view_.left -= taken;
        count_ -= taken;
        return true;
    }

    // Full 16-bit value: at the end of the input a count operand is 65535.
    [[gnu::always_inline]] uint16_t TakeWide() {
        count_ -= 1;
        if (view_.left > 0) [[likely]] {
            --view_.left;
            return *view_.at++;
        }
        const Refilled refilled = ByteAfterRun(stream_, view_);
        view_ = refilled.view;
        return refilled.byte;
    }
    [[gnu::always_inline]] uint8_t Take() { return static_cast<uint8_t>(TakeWide()); }

    // The file offset of the next byte.
    [[gnu::always_inline]] uint32_t Position() {
        Return(stream_, view_);
        return StreamGetPos(stream_);
    }

    // Looked-at bytes go back to where they began and are read again.
    [[gnu::always_inline]] void GiveBack(uint32_t firstOffset, int bytes) {
        StreamSetPos(stream_, firstOffset);
        view_ = ViewOf(stream_);
        count_ += bytes;
    }

    [[gnu::always_inline]] void ReportTab() {
        Special(EWP4_SPECIAL_TAB);
        ++call_->tabNumber;
    }

    [[gnu::always_inline]] void ActOnCode(uint8_t code) {
        switch (kByteClasses[code]) {
            case ByteClass::kPlain:
            case ByteClass::kCharacter: Char(code); break;
            case ByteClass::kBell: Special(EWP4_SPECIAL_BELL); break;
            case ByteClass::kTab: ReportTab(); break;
            case ByteClass::kIndentMark:
                if (state_.hasIndentTab == 0)
                    Char(code);
                else
                    IndentMark();
                break;
            case ByteClass::kEmbeddedCommand: EmbeddedCommand(); break;
            case ByteClass::kLineDraw: Special(EWP4_SPECIAL_LINE_DRAW); break;
            case ByteClass::kRepeat: Repeat(); break;
            case ByteClass::kSpaces: Spaces(); break;
            case ByteClass::kEscape: ActOnSubCode(Take()); break;
            case ByteClass::kAllOnes:
                Char(code);
                // Nothing buffered after a byte just taken: it was the end.
                if (stream_->filled == 0) {
                    count_ = PastTheEnd(stream_, count_, char_, userValue1_, userValue2_);
                    view_ = ViewOf(stream_);
                }
                break;
        }
    }

    [[gnu::always_inline]] void Repeat() {
        const uint16_t times = TakeWide();
        const uint8_t character = Take();
        for (uint32_t i = 0; i < times; ++i) {
            if (character == kTab)
                ReportTab();
            else
                Char(character);
        }
    }

    [[gnu::always_inline]] void Spaces() {
        const uint16_t times = TakeWide();
        if (state_.hasIndentTab != 0 || call_->indentMarkSeen) return;
        for (uint32_t i = 0; i < times; ++i) Char(' ');
    }

    [[gnu::always_inline]] void ActOnSubCode(uint8_t subCode) {
        if (subCode >= 1 && subCode <= kLastAttributeByte) return AttributeByte(subCode);
        switch (subCode) {
            case kLookAtByte: {
                const uint32_t offset = Position();
                if (Take() != 4) GiveBack(offset, 1);
                break;
            }
            case 224:
            case 225:
            case 226:
            case 227:
            case 228:
            case 229:
            case 234: Take(); break;
            case kFontChange: FontChange(Take()); break;
            case kAlignmentOverride: AlignmentOverride(Take()); break;
            case kSkipTwo:
                Take();
                Take();
                break;
            case kToggle: {
                const uint32_t offset = Position();
                const uint8_t first = Take();
                const uint8_t second = Take();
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
    [[gnu::always_inline]] bool IsQuietAttributeByte(uint8_t subCode) const {
        return subCode >= 1 && subCode <= kLastAttributeByte &&
               !AttributesReported(state_.attrFlags | subCode);
    }

    [[gnu::always_inline]] void AttributeByte(uint8_t flags) {
        if (IsQuietAttributeByte(flags)) {
            state_.attrFlags = flags;
            return;
        }
        EmitAttributesOff(block_);
        state_.attrFlags = flags;
        EmitAttributesOn(block_);
    }

    [[gnu::always_inline]] void FontChange(uint8_t index) {
        if (index == state_.fontIndex || index >= EWP4_FONT_ROWS_READ) return;
        state_.fontIndex = index;
        const FontEntry& font = state_.fonts[index];
        EmitFont(block_, font.fontId);
        EmitFontSize(block_, static_cast<uint16_t>(font.size));
        state_.fontSize = font.size;
    }

    [[gnu::always_inline]] void AlignmentOverride(uint8_t alignment) {
        call_->alignmentOverridden = true;
        if (alignment == 0) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_RIGHT, 0, 0);
        if (alignment == 1) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_CENTER, 0, 0);
    }

    [[gnu::always_inline]] void Toggle() {
        const bool on = state_.toggleAttrOn == 0;
        state_.toggleAttrOn = on ? 1 : 0;
        EmitProperty(block_, EWP4_PROP_ATTRIBUTE, EWP4_ATTRIBUTE_TOGGLED, on ? 1 : 0, 0);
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
        const int limit = std::min<int>(static_cast<uint16_t>(count_), kLongestKeyword);
        if (view_.left >= limit) {
            // In place: only a keyword is taken; the stream and the host see
            // the same as if the word had been read byte by byte.
            const KeywordInRun keyword = MatchKeywordInRun(view_.at, limit);
            if (keyword.length == 0) return Char(kEmbeddedCommand);
            view_.at += keyword.length;
            view_.left -= keyword.length;
            count_ -= keyword.length;
            if (keyword.special != 0) Special(keyword.special);
            return;
        }
        const uint32_t afterPercent = Position();
        const uint16_t matched =
            MatchEmbeddedCommand(stream_, static_cast<uint16_t>(count_), block_);
        if (matched != 0) {
            view_ = ViewOf(stream_);
            count_ -= matched + 1;
            return;
        }
        Char(kEmbeddedCommand);
        StreamSetPos(stream_, afterPercent);
        view_ = ViewOf(stream_);
    }

    ProcBlock* block_;
    ReaderState& state_;
    InputStream* stream_;
    ReadCallState* call_;
    int32_t count_;  // 16-bit in meaning (see ReadCodes)
    RunView view_;
    EmitCharFn char_;
    EmitSpecialFn special_;
    void* userValue1_;
    void* userValue2_;
};

}  // namespace

void ReadTextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call) {
    TextBody(block, stream, length, call).Read();
}
