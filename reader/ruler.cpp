// Ruler records: margins, alignment and tab stops, placed by character
// column along a ruler string.
#include <array>

#include "reader/byte_sources.h"
#include "reader/reader.h"

namespace {

constexpr uint8_t kRun = 0xF4;

bool IsIndentMarker(uint8_t code) {
    return code == '1' || code == 'A' || code == 'I' || code == 'a' || code == 'i';
}

// The bytes that do something in a ruler string; most of a ruler is the
// filler between its codes, which one look-up passes over.
constexpr std::array<bool, 256> CodeBytes() {
    std::array<bool, 256> codes{};
    for (uint8_t code : {'1', 'A', 'I', 'a', 'i', 'T', 'N', '^', 'X', 'L', 'R', 'r', 'J', 'j'})
        codes[code] = true;
    codes[0x14] = codes[kRun] = true;
    return codes;
}
constexpr std::array<bool, 256> kCodeBytes = CodeBytes();
bool IsPrintable(uint16_t byte) { return byte >= 32 && byte <= 126; }
bool IsSkipByte(uint16_t byte) { return byte >= 20 && byte <= 23; }

template <typename Bytes>
class RulerParser {
public:
    RulerParser(ReaderState* state, Bytes bytes) : state_(*state), bytes_(bytes) {}

    void ParseString(uint16_t count) {
        consumed_ = 0;
        column_ = 0;
        while (consumed_ < count) {
            const uint8_t code = Take();
            if (kCodeBytes[code]) SingleCode(code);
            ++consumed_;
        }
    }

private:
    uint8_t Take() { return static_cast<uint8_t>(bytes_.Take()); }

    bool HasRoom() const { return state_.tabCount < kMaxTabs; }

    bool AddEntry(int16_t kind, int32_t column, uint8_t alignChar = 0) {
        if (!HasRoom()) return false;
        TabEntry& entry = state_.tabs[state_.tabCount++];
        entry.kind = kind;
        entry.alignChar = alignChar;
        entry.column = column;
        return true;
    }

    // An entry at the column counter that moves it on by one when made.
    void AddEntryHere(int16_t kind, uint8_t alignChar = 0) {
        if (AddEntry(kind, column_, alignChar)) ++column_;
    }

    // The byte after an 'X': its alignment character when printable,
    // otherwise given back to be read again as the next code.
    uint16_t TakeAlignmentCharacter(bool* printable) {
        const uint16_t ch = bytes_.Take();
        ++consumed_;
        *printable = IsPrintable(ch);
        if (!*printable) {
            bytes_.GiveBack();
            --consumed_;
        }
        return ch;
    }

    void SingleCode(uint8_t code) {
        if (IsIndentMarker(code)) {
            if (AddEntry(EWP4_TAB_LEFT, column_)) {
                state_.hasIndentTab = 1;
                ++column_;
            }
            return;
        }
        switch (code) {
            case 0x14:
            case 'T': AddEntryHere(EWP4_TAB_LEFT); break;
            case 'N': AddEntryHere(EWP4_TAB_DECIMAL, '.'); break;
            case '^': AddEntryHere(EWP4_TAB_CENTER); break;
            case 'X': {
                bool printable = false;
                const uint16_t ch = TakeAlignmentCharacter(&printable);
                AddEntryHere(EWP4_TAB_DECIMAL, printable ? static_cast<uint8_t>(ch) : 0);
                break;
            }
            case 'L': state_.leftMargin = column_++; break;
            case 'R':
            case 'r': RightMargin(EWP4_ALIGN_LEFT); break;
            case 'J':
            case 'j': RightMargin(EWP4_ALIGN_JUSTIFY); break;
            case kRun: {
                const uint16_t times = bytes_.Take();  // 65535 at the end of input
                const uint8_t runCode = Take();
                consumed_ = static_cast<uint16_t>(consumed_ + 2);
                Run(times, runCode);
                break;
            }
            default: break;  // not a code: occupies no column
        }
    }

    void RightMargin(uint8_t alignment) {
        state_.rightMargin = column_++;
        state_.alignment = alignment;
    }

    void Run(uint16_t times, uint8_t runCode) {
        const uint16_t start = column_;
        if (IsIndentMarker(runCode)) {
            const auto end = static_cast<uint16_t>(start + times);
            if (AddEntry(EWP4_TAB_LEFT, int32_t{end} - 1 + times)) {
                state_.hasIndentTab = 1;
                column_ = static_cast<uint16_t>(end + 1);
            }
            return;
        }
        switch (runCode) {
            case 'T':
                for (uint32_t i = 0; i < times; ++i) AddEntryHere(EWP4_TAB_LEFT);
                break;
            case '^':
                if (AddEntry(EWP4_TAB_CENTER, int32_t{start} + times / 2)) column_ = start + 1;
                break;
            case 'N': {
                column_ = static_cast<uint16_t>(start + times);
                // Read beyond what the ruler length counts.
                const uint8_t ch = Take();
                AddEntryHere(EWP4_TAB_DECIMAL, ch == '-' ? '.' : ch);
                break;
            }
            case 'X': {
                bool printable = false;
                const uint16_t ch = TakeAlignmentCharacter(&printable);
                column_ = static_cast<uint16_t>(start + times);
                if (printable)
                    AddEntryHere(EWP4_TAB_DECIMAL, static_cast<uint8_t>(ch));
                else
                    AddEntryHere(EWP4_TAB_RIGHT);
                break;
            }
            default: column_ = static_cast<uint16_t>(start + times); break;
        }
    }

    ReaderState& state_;
    Bytes bytes_;
    uint16_t consumed_ = 0;
    uint16_t column_ = 0;
};

}  // namespace

namespace {

// The string cannot be longer than the record holds after its count.
// A count beyond that would make a tiny record read (and make the host
// serve) up to 64 KB of whatever follows, once per record; it would
// also let the byte counter wrap past 65535 and read the string again.
// A well-formed ruler (string, two bytes, skip byte) is not affected.
uint16_t StringLength(uint16_t count, uint16_t bodyLength) {
    const uint16_t room = bodyLength > 2 ? static_cast<uint16_t>(bodyLength - 2) : 0;
    return count < room ? count : room;
}

// The most a string of `count` bytes makes the parser read: a run reads
// two bytes past its code and an 'N' run one more that it does not count,
// so at most a third more than the string, a run's operands past its end,
// and the skip byte at count + 2.
int32_t MostRead(uint16_t count) { return count + count / 3 + 8; }

}  // namespace

void ParseRuler(ReaderState* state, uint16_t bodyLength) {
    InputStream* stream = state->stream;
    state->tabCount = 0;
    state->hasIndentTab = 0;
    const uint16_t count = StringLength(StreamGetWord(stream), bodyLength);
    // Mostly the whole ruler is in the buffer: read it there.
    if (StreamRunLength(stream) >= MostRead(count)) {
        const uint8_t* string = StreamRunStart(stream);
        if (IsSkipByte(string[count + 2])) return;
        RulerParser<RunBytes>(state, RunBytes(string)).ParseString(count);
        return;
    }
    const uint32_t stringStart = StreamGetPos(stream);
    StreamSetPos(stream, stringStart + count + 2);
    if (IsSkipByte(StreamGetByte(stream))) return;
    StreamSetPos(stream, stringStart);
    RulerParser<StreamBytes>(state, StreamBytes(stream)).ParseString(count);
}
