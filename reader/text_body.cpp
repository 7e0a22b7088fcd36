// The body of a text record: an attribute byte, then characters and codes.
#include <algorithm>
#include <array>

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

enum SubCode : uint8_t {
    kLookAtByte = 0,
    kLastAttributeByte = 223,
    kFontChange = 230,
    kAlignmentOverride = 231,
    kSkipTwo = 240,
    kToggle = 253,
};

// Printable ASCII but for the three bytes that are codes or that end a body
// differently ('#', '%', '-'). This is the hot test, made before any other,
// so it is one look-up.
constexpr std::array<bool, 256> MakePlainCharacters() {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte <= 0x7E; ++byte) plain[byte] = true;
    plain[kIndentMark] = plain[kEmbeddedCommand] = plain[kHyphen] = false;
    return plain;
}
constexpr std::array<bool, 256> kPlainCharacters = MakePlainCharacters();

inline bool IsPlainCharacter(uint8_t byte) { return kPlainCharacters[byte]; }

// One pass over one body. count is the body's unread bytes in 16-bit signed
// arithmetic; operands are read whatever it says, so it can go negative.
class TextBody {
public:
    TextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call)
        : block_(block),
          state_(block->reader),
          stream_(stream),
          call_(call),
          count_(static_cast<int16_t>(length)) {}

    void Read() {
        ActOnSubCode(Take());  // a body begins as if an escape stood before it
        if (count_ <= 0) return;
        bool afterPlain = false;
        for (;;) {
            if (PlainRun()) afterPlain = true;
            const uint8_t byte = Take();
            if (count_ == 0) {
                // The last byte is never a code: a character after a character
                // (but a tab), dropped after anything else.
                if (afterPlain && byte != kTab) EmitChar(block_, byte);
                return;
            }
            if (IsPlainCharacter(byte)) {
                EmitChar(block_, byte);
                afterPlain = true;
                continue;
            }
            ActOnCode(byte);
            afterPlain = false;
            if (count_ <= 0) return;
        }
    }

private:
    // Plain characters straight from the buffered run, while the run lasts
    // and short of the body's last byte (which has its own rule). The stream
    // and the count are brought up to date once, after the run, and the
    // character routine is looked up once, before it: a routine never enters
    // the module for this document while a read is under way. True when it
    // reported any.
    bool PlainRun() {
        const int32_t room = std::min<int32_t>(StreamRunLength(stream_), count_ - 1);
        const uint8_t* const start = StreamRunStart(stream_);
        const uint8_t* const end = start + room;
        if (start == end || !IsPlainCharacter(*start)) return false;
        const auto emit = RegisteredRoutine<EmitCharFn>(block_, EWP4_RTN_CHAR);
        const uint8_t* at = start;
        for (; at < end && IsPlainCharacter(*at); ++at)
            if (emit != nullptr) emit(*at, block_->userValue1, block_->userValue2);
        const auto taken = static_cast<int32_t>(at - start);
        StreamSkipInRun(stream_, taken);
        count_ = static_cast<int16_t>(count_ - taken);
        return true;
    }

    // Full 16-bit value: at the end of the input a count operand is 65535.
    uint16_t TakeWide() {
        count_ = static_cast<int16_t>(count_ - 1);
        return StreamGetByte(stream_);
    }
    uint8_t Take() { return static_cast<uint8_t>(TakeWide()); }

    // Looked-at bytes go back to where they began and are read again.
    void GiveBack(uint32_t firstOffset, int bytes) {
        StreamSetPos(stream_, firstOffset);
        count_ = static_cast<int16_t>(count_ + bytes);
    }

    void ReportTab() {
        EmitSpecial(block_, EWP4_SPECIAL_TAB);
        ++call_->tabNumber;
    }

    void ActOnCode(uint8_t code) {
        switch (code) {
            case kBell: EmitSpecial(block_, EWP4_SPECIAL_BELL); break;
            case kTab: ReportTab(); break;
            case kIndentMark:
                if (state_.hasIndentTab == 0)
                    EmitChar(block_, code);
                else
                    IndentMark();
                break;
            case kEmbeddedCommand: EmbeddedCommand(); break;
            case kLineDraw: EmitSpecial(block_, EWP4_SPECIAL_LINE_DRAW); break;
            case kRepeat: Repeat(); break;
            case kSpaces: Spaces(); break;
            case kEscape: ActOnSubCode(Take()); break;
            default: EmitChar(block_, code); break;
        }
    }

    void Repeat() {
        const uint16_t times = TakeWide();
        const uint8_t character = Take();
        for (uint32_t i = 0; i < times; ++i) {
            if (character == kTab)
                ReportTab();
            else
                EmitChar(block_, character);
        }
    }

    void Spaces() {
        const uint16_t times = TakeWide();
        if (state_.hasIndentTab != 0 || call_->indentMarkSeen) return;
        for (uint32_t i = 0; i < times; ++i) EmitChar(block_, ' ');
    }

    void ActOnSubCode(uint8_t subCode) {
        if (subCode >= 1 && subCode <= kLastAttributeByte) return AttributeByte(subCode);
        switch (subCode) {
            case kLookAtByte: {
                const uint32_t offset = StreamGetPos(stream_);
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
                const uint32_t offset = StreamGetPos(stream_);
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

    void AttributeByte(uint8_t flags) {
        EmitAttributesOff(block_);
        state_.attrFlags = flags;
        EmitAttributesOn(block_);
    }

    void FontChange(uint8_t index) {
        if (index == state_.fontIndex || index >= EWP4_FONT_ROWS_READ) return;
        state_.fontIndex = index;
        const FontEntry& font = state_.fonts[index];
        EmitFont(block_, font.fontId);
        EmitFontSize(block_, static_cast<uint16_t>(font.size));
        state_.fontSize = font.size;
    }

    void AlignmentOverride(uint8_t alignment) {
        call_->alignmentOverridden = true;
        if (alignment == 0) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_RIGHT, 0, 0);
        if (alignment == 1) EmitProperty(block_, EWP4_PROP_ALIGNMENT, EWP4_ALIGN_CENTER, 0, 0);
    }

    void Toggle() {
        const bool on = state_.toggleAttrOn == 0;
        state_.toggleAttrOn = on ? 1 : 0;
        EmitProperty(block_, EWP4_PROP_ATTRIBUTE, EWP4_ATTRIBUTE_TOGGLED, on ? 1 : 0, 0);
    }

    // A row beyond the 60-entry table reads as an empty row (column 0),
    // like a row no ruler has written.
    int32_t TabColumn(int row) const {
        return row >= 0 && row < kMaxTabs ? state_.tabs[row].column : 0;
    }

    // Indents from the tab stops passed so far on this line.
    void IndentMark() {
        const int tab = call_->tabNumber;
        if (tab >= 1) {
            EmitProperty(block_, EWP4_PROP_INDENTS, TabColumn(tab - 1) * EWP4_TWIPS_PER_COLUMN,
                         EWP4_LINE_TWIPS - state_.rightMargin * EWP4_TWIPS_PER_COLUMN,
                         (state_.leftMargin - TabColumn(tab) - 1) * EWP4_TWIPS_PER_COLUMN);
        }
        call_->indentMarkSeen = true;
        const uint32_t offset = StreamGetPos(stream_);
        if (Take() != ' ') GiveBack(offset, 1);
    }

    void EmbeddedCommand() {
        const uint32_t afterPercent = StreamGetPos(stream_);
        const uint16_t matched =
            MatchEmbeddedCommand(stream_, static_cast<uint16_t>(count_), block_);
        if (matched != 0) {
            count_ = static_cast<int16_t>(count_ - (matched + 1));
            return;
        }
        EmitChar(block_, kEmbeddedCommand);
        StreamSetPos(stream_, afterPercent);
    }

    ProcBlock* block_;
    ReaderState& state_;
    InputStream* stream_;
    ReadCallState* call_;
    int16_t count_;
};

}  // namespace

void ReadTextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call) {
    TextBody(block, stream, length, call).Read();
}
