#include "host/host_functions.h"

#include <atomic>
#include <cstring>

#include "ewp4.h"

#if defined(_WIN32)
#define EWP4_HOST_EXPORT __declspec(dllexport)
#else
#define EWP4_HOST_EXPORT __attribute__((visibility("default")))
#endif

namespace ewp4host {
namespace {

// A process-wide setting by nature: the module asks the process, not an instance.
std::atomic<uint32_t> bufferKb{0};
constexpr uint32_t kDefaultBufferKb = 2;

}  // namespace

void SetStreamBufferKb(uint32_t kilobytes) { bufferKb.store(kilobytes); }
uint32_t StreamBufferKb() {
    uint32_t kb = bufferKb.load();
    return kb == 0 ? kDefaultBufferKb : kb;
}

}  // namespace ewp4host

extern "C" EWP4_HOST_EXPORT int32_t UTGetGlobalOption(uint32_t optionId, void* valueArea,
                                                      uint32_t* size) {
    if (optionId != EWP4_OPTION_BUFFER_KB || *size < sizeof(uint32_t)) return 1;
    uint32_t kb = ewp4host::StreamBufferKb();
    std::memcpy(valueArea, &kb, sizeof kb);
    return 0;
}

// The host handles a detected stack overrun by ending the process.
extern "C" EWP4_HOST_EXPORT int32_t Win32VGetUseNewSBOHandler(void) { return 0; }
