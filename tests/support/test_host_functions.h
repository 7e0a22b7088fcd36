// The host library functions this test executable exports, with knobs.
#pragma once

#include <cstdint>

struct TestHostSettings {
    bool optionAnswers = true;  // false: UTGetGlobalOption reports failure
    uint32_t bufferKb = 2;      // value of option 112
    uint32_t sizeSeen = 0;      // *size as the module passed it
    uint32_t optionCalls = 0;
    int32_t sboHandlerAnswer = 0;
};

TestHostSettings& TestHost();
// Back to the defaults above.
void ResetTestHost();
