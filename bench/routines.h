// The host's output routines for the benchmarks, in two weights.
//
// light:     a counter and a sum, each a global of its own: a few scalar
//            instructions a call, the least a routine can cost.
// recording: a counter and a sum in one struct reached through the user
//            value; the compiler may turn the pair into one vector load and
//            store, so each call waits on the previous call's store.
//
// Either way no call can be dropped: every call is counted.
#pragma once

#include <cstdint>

#include "ewp4.h"

enum class Weight { kLight, kRecording };

const char* WeightName(Weight weight);

struct Sink {
    uint64_t calls = 0;
    uint64_t sum = 0;
    bool stopAtBreaks = false;
};

// Registers the nine routines the reader calls; userValue1 is sink.
void AttachRoutines(ProcBlock* block, Weight weight, Sink* sink);

// The character routine of a weight, for the bare loop.
EmitCharFn CharRoutine(Weight weight);

// Calls counted so far by the light routines (the recording ones count in
// their Sink).
uint64_t LightCalls();
