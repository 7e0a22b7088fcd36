/*
 * Supplies the output routines that count what the reader or the bare loop reports. One template
 * makes the routines for both weights, and only the count function differs: globals for light, the
 * Sink behind user value 1 for recording. AttachRoutines sets that user value and registers the
 * set, while CharRoutine hands out the same character functions for the bare loop.
 */
#include "routines.h"

namespace {

// Two globals, not a struct: nothing for the compiler to pair into a vector.
uint64_t lightCalls = 0;
uint64_t lightSum = 0;

void LightCount(int64_t value) {
    ++lightCalls;
    // The unsigned sum wraps instead of overflowing, so a value of -1 simply takes one off.
    lightSum += static_cast<uint64_t>(value);
}

Sink& SinkOf(void* userValue1) { return *static_cast<Sink*>(userValue1); }

void RecordingCount(void* userValue1, int64_t value) {
    Sink& sink = SinkOf(userValue1);
    ++sink.calls;
    sink.sum += static_cast<uint64_t>(value);
}

bool StopsAt(void* userValue1, int32_t code) {
    // Both weights come through here, so user value 1 must point to a Sink even for the light
    // routines, which count elsewhere.
    return SinkOf(userValue1).stopAtBreaks && code == EWP4_BREAK_PARAGRAPH;
}

// The same nine routines over either count.
template <void (*Count)(void*, int64_t)>
struct Routines {
    static void OnValue(int32_t value, void* u1, void*) { Count(u1, value); }
    static void OnTabStop(const TabStopRecord* stop, void* u1, void*) {
        Count(u1, stop->tabPosition);
    }
    static int32_t OnBreak(int32_t code, int32_t, void* u1, void*) {
        Count(u1, code);
        return StopsAt(u1, code) ? 1 : 0;
    }
    static void OnSection(int32_t a, int32_t, int32_t, void* u1, void*) { Count(u1, a); }
    static void OnFour(int32_t kind, int32_t value, int32_t, int32_t, void* u1, void*) {
        Count(u1, kind + value);
    }
};

void LightCountOf(void*, int64_t value) { LightCount(value); }
using Light = Routines<LightCountOf>;
using Recording = Routines<RecordingCount>;

// The character routines stand apart so that the bare loop and the module
// call the very same code.
void LightChar(int32_t character, void*, void*) { LightCount(character); }
void RecordingChar(int32_t character, void* u1, void*) { RecordingCount(u1, character); }

template <typename Fn>
SoRoutine AsRoutine(Fn fn) {
    // The cast erases the signature, so the compiler no longer notices a routine registered under
    // the wrong number. Each must have exactly the parameters its number is called with.
    return reinterpret_cast<SoRoutine>(fn);
}

template <typename Set>
void Attach(ProcBlock* block, EmitCharFn onChar) {
    VwSetSoRtn(EWP4_RTN_CHAR, AsRoutine(onChar), block);
    VwSetSoRtn(EWP4_RTN_SPECIAL, AsRoutine(Set::OnValue), block);
    VwSetSoRtn(EWP4_RTN_FONT_SIZE, AsRoutine(Set::OnValue), block);
    VwSetSoRtn(EWP4_RTN_TAB_STOP, AsRoutine(Set::OnTabStop), block);
    VwSetSoRtn(EWP4_RTN_BREAK, AsRoutine(Set::OnBreak), block);
    VwSetSoRtn(EWP4_RTN_SECTION_START, AsRoutine(Set::OnSection), block);
    VwSetSoRtn(EWP4_RTN_FONT, AsRoutine(Set::OnValue), block);
    VwSetSoRtn(EWP4_RTN_LINE_HEIGHT, AsRoutine(Set::OnFour), block);
    VwSetSoRtn(EWP4_RTN_PROPERTY, AsRoutine(Set::OnFour), block);
}

}  // namespace

const char* WeightName(Weight weight) { return weight == Weight::kLight ? "light" : "recording"; }

void AttachRoutines(ProcBlock* block, Weight weight, Sink* sink) {
    VwSetUser(sink, nullptr, block);
    if (weight == Weight::kLight)
        Attach<Light>(block, LightChar);
    else
        Attach<Recording>(block, RecordingChar);
}

EmitCharFn CharRoutine(Weight weight) {
    return weight == Weight::kLight ? LightChar : RecordingChar;
}

// A running total that nothing resets. To count one read, take the difference before and after, as
// the module benchmark does.
uint64_t LightCalls() { return lightCalls; }
