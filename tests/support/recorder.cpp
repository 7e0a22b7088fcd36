/*
 * Output routines that write each call as a text line into a Recorder. Attach registers them
 * together with the recorder's address as first user value; each routine formats its arguments
 * with Join and passes them to Record, which finds the recorder through that value. The helpers at
 * the end build expected sequences in the same format.
 */
#include "recorder.h"

namespace {

Recorder& Rec(void* userValue1) { return *static_cast<Recorder*>(userValue1); }

void Record(void* userValue1, void* userValue2, std::string line) {
    Recorder& rec = Rec(userValue1);
    // A mismatch only sets the flag; the call is still recorded, and Clear() does not reset the
    // flag.
    if (userValue2 != rec.Tag()) rec.userValueMismatch = true;
    rec.calls.push_back(line);
}

std::string Join(std::initializer_list<int64_t> values) {
    std::string out;
    for (int64_t v : values) {
        if (!out.empty()) out += ' ';
        out += std::to_string(v);
    }
    return out;
}

void OnChar(int32_t c, void* u1, void* u2) { Record(u1, u2, "char " + Join({c})); }
void OnSpecial(int32_t c, void* u1, void* u2) { Record(u1, u2, "special " + Join({c})); }
void OnFontSize(int32_t s, void* u1, void* u2) { Record(u1, u2, "size " + Join({s})); }
void OnTabStop(const TabStopRecord* t, void* u1, void* u2) {
    Record(u1, u2, "tab " + Join({t->kind, t->alignChar, t->reserved, t->tabPosition}));
}
int32_t OnBreak(int32_t code, int32_t zero, void* u1, void* u2) {
    Record(u1, u2, "break " + Join({code, zero}));
    Recorder& rec = Rec(u1);
    // Other break codes are recorded but take no answer from the queue. With breakAnswers {0, 1},
    // the first two paragraph breaks return 0 and 1, and later ones follow stopAtEveryBreak.
    if (code != EWP4_BREAK_PARAGRAPH) return 0;
    if (!rec.breakAnswers.empty()) {
        int32_t answer = rec.breakAnswers.front();
        rec.breakAnswers.pop_front();
        return answer;
    }
    return rec.stopAtEveryBreak ? 1 : 0;
}
void OnSection(int32_t a, int32_t b, int32_t c, void* u1, void* u2) {
    Record(u1, u2, "section " + Join({a, b, c}));
}
void OnFont(int32_t f, void* u1, void* u2) { Record(u1, u2, "font " + Join({f})); }
void OnLineHeight(int32_t k, int32_t t, int32_t z1, int32_t z2, void* u1, void* u2) {
    Record(u1, u2, "height " + Join({k, t, z1, z2}));
}
void OnProperty(int32_t k, int32_t a, int32_t b, int32_t c, void* u1, void* u2) {
    Record(u1, u2, "prop " + Join({k, a, b, c}));
}

}  // namespace

void Recorder::Attach(const ModuleApi& api, ProcBlock* block) {
    // The block is given addresses inside this recorder, so the recorder must stay in place for as
    // long as the module makes calls with it.
    api.setUser(this, Tag(), block);
    const Ewp4Routines routines = {OnChar,    OnSpecial, OnFontSize,   OnTabStop, OnBreak,
                                   OnSection, OnFont,    OnLineHeight, OnProperty};
    Ewp4SetRoutines(api.setSoRtn, &routines, block);
}

std::vector<std::string> Chars(std::string_view text) {
    std::vector<std::string> out;
    // unsigned char keeps bytes from 0x80 up positive: 0xE4 gives "char 228" even where char is
    // signed.
    for (unsigned char c : text) out.push_back("char " + std::to_string(c));
    return out;
}

std::vector<std::string> Seq(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The order is part of the expectation, since sequences are compared whole. ParagraphFormat(0,
// 10800, 0, 1) starts with "prop 13 0 10800 0", then "prop 12 1 0 0".
std::vector<std::string> ParagraphFormat(int left, int right, int firstLine, int alignment) {
    return {"prop 13 " + Join({left, right, firstLine}), "prop 12 " + Join({alignment, 0, 0}),
            "prop 21 0 0 0", "prop 23 0 0 0"};
}

std::vector<std::string> ReadPrologue() {
    return Seq({ParagraphFormat(0, 10800, 0, 1), {"height 2 240 0 0"}});
}
