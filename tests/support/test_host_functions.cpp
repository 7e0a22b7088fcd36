/*
 * Answers the module's host calls from one settings object shared by the whole process, so a test
 * can change an answer, count the option calls or see the size passed, then put the defaults back.
 */
#include "test_host_functions.h"

#include <cstring>

#include "ewp4.h"

#if defined(_WIN32)
#define TEST_HOST_EXPORT __declspec(dllexport)
#else
#define TEST_HOST_EXPORT __attribute__((visibility("default")))
#endif

TestHostSettings& TestHost() {
    static TestHostSettings settings;
    return settings;
}

void ResetTestHost() { TestHost() = TestHostSettings{}; }

extern "C" TEST_HOST_EXPORT int32_t UTGetGlobalOption(uint32_t optionId, void* valueArea,
                                                      uint32_t* size) {
    TestHostSettings& host = TestHost();
    ++host.optionCalls;
    host.sizeSeen = *size;
    // Counting comes first, so a refused call still shows; valueArea then stays untouched.
    if (!host.optionAnswers || optionId != EWP4_OPTION_BUFFER_KB) return 1;
    std::memcpy(valueArea, &host.bufferKb, sizeof host.bufferKb);
    return 0;
}

extern "C" TEST_HOST_EXPORT int32_t Win32VGetUseNewSBOHandler(void) {
    return TestHost().sboHandlerAnswer;
}
