// Fuzz target: one document read through the whole calling order, with the
// host's choices taken from the input.
//
// Input: a 16-byte control block, then the document. Zero control bytes
// are the plain case (64-bit host, 2 KB buffer, no failures, never stop).
//   [0]  bit 0: 32-bit host (no 64-bit slots); bit 1: host refuses the
//        64-bit operations; bits 2-4: option 112 (kOptionChoices);
//        bits 5-7: k > 0 fails the k-th heap allocation
//   [1]  break answers: bit (i mod 8) answers the i-th paragraph break
//   [2]  k > 0 fails the k-th host read; [3] likewise the k-th host seek
//   [4]  low nibble: save a reading point after that read call (0: never);
//        high nibble: restore it after that read call
//   [5]  low two bits: how many 16-bit slots of the saved block to
//        overwrite (up to 3), with
//   [6..11] pairs (slot mod 214, low byte); the high byte is the low byte
//        xor [15]
//   [14] bit 0: leave the break routine unregistered; bit 1: tell and seek
//        (to the same point) after every read call
//   [15] see [5]
//
// Mutants come from mutator.cpp, which cuts record claims that reach far
// past the end of the input.
//
// Checked: no sanitizer report, every heap block released, the work bound
// (tests/support/work_bound.h), the end of the text within the cap, and no
// character or special character reported while the host's last read gave
// nothing (the module would be making it up).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control_block.h"
#include "ewp4.h"
#include "fault_heap.h"
#include "memory_host_io.h"
#include "test_host_functions.h"
#include "work_bound.h"

namespace {

constexpr int kMaxReadCalls = 1 << 16;

struct OptionChoice {
    bool answers;
    uint32_t kilobytes;
};
// Includes 0, which falls back to 2 KB. The cap (EWP4_OPTION_BUFFER_KB_MAX)
// is left to the unit tests: a 64 MB buffer a run would slow the search.
constexpr OptionChoice kOptionChoices[8] = {{true, 2}, {false, 0}, {true, 0}, {true, 16},
                                            {true, 1}, {true, 4},  {true, 3}, {true, 64}};

uint32_t BufferSizeFor(const OptionChoice& choice) {
    const uint32_t kb = choice.answers ? choice.kilobytes : 2;
    return (kb != 0 ? kb : 2) << 10;
}

struct Counter {
    uint64_t calls = 0;
    uint64_t breaks = 0;
    uint8_t answers = 0;
    const MemoryHostIo* host = nullptr;
};

Counter& Of(void* userValue1) { return *static_cast<Counter*>(userValue1); }

void Check(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "work or safety check failed: %s\n", what);
        std::abort();
    }
}

void CheckTheInputHasNotEnded(void* u1) {
    Check(!Of(u1).host->lastReadGaveNothing, "a character reported after the input ended");
}

void OnChar(int32_t c, void* u1, void*) {
    Check(c >= 0 && c <= 255, "character out of range");
    CheckTheInputHasNotEnded(u1);
    ++Of(u1).calls;
}
void OnSpecial(int32_t, void* u1, void*) {
    CheckTheInputHasNotEnded(u1);
    ++Of(u1).calls;
}
void OnOne(int32_t, void* u1, void*) { ++Of(u1).calls; }
void OnTabStop(const TabStopRecord* stop, void* u1, void*) {
    // Touch the whole record: it must be valid during the call.
    volatile uint32_t sink =
        stop->kind ^ stop->alignChar ^ stop->reserved ^ static_cast<uint32_t>(stop->tabPosition);
    (void)sink;
    ++Of(u1).calls;
}
int32_t OnBreak(int32_t code, int32_t, void* u1, void*) {
    Counter& counter = Of(u1);
    ++counter.calls;
    if (code != EWP4_BREAK_PARAGRAPH) return 0;
    return (counter.answers >> (counter.breaks++ % 8)) & 1;
}
void OnThree(int32_t, int32_t, int32_t, void* u1, void*) { ++Of(u1).calls; }
void OnFour(int32_t, int32_t, int32_t, int32_t, void* u1, void*) { ++Of(u1).calls; }

template <typename Fn>
SoRoutine As(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

void Register(ProcBlock* block, Counter* counter, bool withBreak) {
    VwSetUser(counter, nullptr, block);
    VwSetSoRtn(EWP4_RTN_CHAR, As(OnChar), block);
    VwSetSoRtn(EWP4_RTN_SPECIAL, As(OnSpecial), block);
    VwSetSoRtn(EWP4_RTN_FONT_SIZE, As(OnOne), block);
    VwSetSoRtn(EWP4_RTN_TAB_STOP, As(OnTabStop), block);
    if (withBreak) VwSetSoRtn(EWP4_RTN_BREAK, As(OnBreak), block);
    VwSetSoRtn(EWP4_RTN_SECTION_START, As(OnThree), block);
    VwSetSoRtn(EWP4_RTN_FONT, As(OnOne), block);
    VwSetSoRtn(EWP4_RTN_LINE_HEIGHT, As(OnFour), block);
    VwSetSoRtn(EWP4_RTN_PROPERTY, As(OnFour), block);
}

void Overwrite(uint8_t* save, const uint8_t* control) {
    const int writes = control[5] & 3;
    for (int i = 0; i < writes; ++i) {
        const size_t slot = control[6 + 2 * i] % (EWP4_SAVE_BLOCK_SIZE / 2);
        save[2 * slot] = control[7 + 2 * i];
        save[2 * slot + 1] = control[7 + 2 * i] ^ control[15];
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint8_t control[kFuzzControlSize] = {};
    std::memcpy(control, data, size < kFuzzControlSize ? size : kFuzzControlSize);
    const size_t docSize = size > kFuzzControlSize ? size - kFuzzControlSize : 0;
    std::vector<uint8_t> document(data + (size - docSize), data + size);

    const OptionChoice option = kOptionChoices[(control[0] >> 2) & 7];
    ResetTestHost();
    TestHost().optionAnswers = option.answers;
    TestHost().bufferKb = option.kilobytes;
    ResetTestHeap();
    const int heapFailure = control[0] >> 5;
    if (heapFailure != 0) TestHeap().failAfter = heapFailure - 1;

    MemoryHostIo host(std::move(document), (control[0] & 1) == 0);
    host.logCalls = false;
    host.infoAnswer = (control[0] & 2) != 0 ? 1 : 0;
    if (control[2] != 0) host.failReadNumber = control[2] - 1;
    if (control[3] != 0) host.failSeekNumber = control[3] - 1;

    Counter counter;
    counter.answers = control[1];
    counter.host = &host;

    ProcBlock* block = VwAllocProc();
    if (block == nullptr) {
        Check(TestHeap().outstanding == 0, "leak after a refused block");
        return 0;
    }
    InputStream* stream = nullptr;
    VwLocalUp(host.host(), &stream, block);
    if (stream == nullptr) {
        VwFreeProc(block);
        Check(TestHeap().outstanding == 0, "leak after a refused stream");
        return 0;
    }
    Register(block, &counter, (control[14] & 1) == 0);

    FileIdRecord fileId{};
    int passes = 1;
    if (VwStreamOpen(stream, 0, nullptr, &fileId, block) == EWP4_OPEN_OK) {
        VwStreamSection(stream, block);
        const int saveAfter = control[4] & 0x0F;
        const int restoreAfter = control[4] >> 4;
        uint8_t save[EWP4_SAVE_BLOCK_SIZE] = {};
        bool saved = false, restored = false, ended = false;
        for (int call = 1; call <= kMaxReadCalls; ++call) {
            const int32_t result = VwStreamRead(stream, block);
            if ((control[14] & 2) != 0) {
                VwStreamTell(stream, block);
                VwStreamSeek(stream, block);
            }
            if (call == saveAfter && !saved) {
                VwStreamTell(stream, block);
                VwGetData(save, block);
                Overwrite(save, control);
                saved = true;
            }
            if (saved && !restored && (call >= restoreAfter || result == EWP4_READ_END)) {
                VwSetData(save, block);
                VwStreamSeek(stream, block);
                restored = true;
                ++passes;
                continue;
            }
            if (result == EWP4_READ_END) {
                ended = true;
                break;
            }
        }
        Check(ended, "the text did not end within the read-call cap");
    }

    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    Check(back == host.host(), "the stream handed back another I/O object");
    VwFreeProc(block);
    Check(TestHeap().outstanding == 0, "heap blocks left after the document");

    const uint64_t n = host.data.size();
    const uint64_t failures = (control[2] != 0) + (control[3] != 0);
    Check(host.bytesServed <= MaxBytesServed(n, BufferSizeFor(option), passes, failures),
          "bytes taken from the host exceed the work bound");
    Check(counter.calls <= MaxOutputCalls(n, passes, failures),
          "output calls exceed the work bound");
    return 0;
}
