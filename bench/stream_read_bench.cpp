// Reading whole documents through the module, against the floor of this
// design: one indirect output call per character plus reading the byte.
//
//   module/<doc>     open, section and read a document held in memory
//   bare_loop/<doc>  the same bytes, one call per byte into the same routine
//   memchr/<doc>     the same bytes at memory speed
//
// A summary at the end gives the module's bytes per second as a share of
// the bare loop's over the same document.
#include <benchmark/benchmark.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "documents.h"
#include "ewp4.h"
#include "memory_host_io.h"
#include "test_host_functions.h"

namespace {

constexpr size_t kDocumentBytes = size_t{4} << 20;
constexpr double kMegabyte = 1 << 20;

// What every output routine does: count the call and fold its first value
// into a sum, so no call can be left out.
struct Sink {
    uint64_t calls = 0;
    uint64_t sum = 0;
    bool stopAtBreaks = false;
};

Sink& SinkOf(void* userValue1) { return *static_cast<Sink*>(userValue1); }
void Count(void* userValue1, int64_t value) {
    Sink& sink = SinkOf(userValue1);
    ++sink.calls;
    sink.sum += static_cast<uint64_t>(value);
}

void OnChar(int32_t character, void* u1, void*) { Count(u1, character); }
void OnValue(int32_t value, void* u1, void*) { Count(u1, value); }
void OnTabStop(const TabStopRecord* stop, void* u1, void*) { Count(u1, stop->tabPosition); }
int32_t OnBreak(int32_t code, int32_t, void* u1, void*) {
    Count(u1, code);
    return SinkOf(u1).stopAtBreaks && code == EWP4_BREAK_PARAGRAPH ? 1 : 0;
}
void OnSection(int32_t a, int32_t, int32_t, void* u1, void*) { Count(u1, a); }
void OnFour(int32_t kind, int32_t value, int32_t, int32_t, void* u1, void*) {
    Count(u1, kind + value);
}

template <typename Fn>
SoRoutine AsRoutine(Fn fn) {
    return reinterpret_cast<SoRoutine>(fn);
}

void Attach(ProcBlock* block, Sink* sink) {
    VwSetUser(sink, nullptr, block);
    VwSetSoRtn(EWP4_RTN_CHAR, AsRoutine(OnChar), block);
    VwSetSoRtn(EWP4_RTN_SPECIAL, AsRoutine(OnValue), block);
    VwSetSoRtn(EWP4_RTN_FONT_SIZE, AsRoutine(OnValue), block);
    VwSetSoRtn(EWP4_RTN_TAB_STOP, AsRoutine(OnTabStop), block);
    VwSetSoRtn(EWP4_RTN_BREAK, AsRoutine(OnBreak), block);
    VwSetSoRtn(EWP4_RTN_SECTION_START, AsRoutine(OnSection), block);
    VwSetSoRtn(EWP4_RTN_FONT, AsRoutine(OnValue), block);
    VwSetSoRtn(EWP4_RTN_LINE_HEIGHT, AsRoutine(OnFour), block);
    VwSetSoRtn(EWP4_RTN_PROPERTY, AsRoutine(OnFour), block);
}

// Everything a host does for one document, from the instance block to
// the last read.
bool ReadDocument(MemoryHostIo& io, Sink& sink) {
    io.position = 0;
    ProcBlock* block = VwAllocProc();
    if (block == nullptr) return false;
    InputStream* stream = nullptr;
    VwLocalUp(io.host(), &stream, block);
    if (stream == nullptr) {
        VwFreeProc(block);
        return false;
    }
    Attach(block, &sink);
    FileIdRecord fileId{};
    bool ok = VwStreamOpen(stream, 0, nullptr, &fileId, block) == 0;
    if (ok) {
        VwStreamSection(stream, block);
        while (VwStreamRead(stream, block) != EWP4_READ_END) {
        }
    }
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(block);
    return ok;
}

struct NamedDocument {
    const char* name;
    Bytes bytes;
};

// Made once, on first use.
const std::vector<NamedDocument>& Documents() {
    static const std::vector<NamedDocument> documents = {
        {"plain", PlainTextDocument(kDocumentBytes)},
        {"code_dense", CodeDenseDocument(kDocumentBytes)},
        {"paragraphs", ShortParagraphDocument(kDocumentBytes)},
    };
    return documents;
}

const Bytes& DocumentNamed(std::string_view name) {
    for (const NamedDocument& document : Documents())
        if (name == document.name) return document.bytes;
    std::fprintf(stderr, "no benchmark document '%.*s'\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

struct Shape {
    const char* name;
    const char* documentName;
    uint32_t bufferKb = 2;
    bool stopAtBreaks = false;
    double target = 0;  // least share of the bare loop; 0 for none
};

void OnCharOpaque(int32_t character, void* u1, void* u2) { OnChar(character, u1, u2); }

// The floor: each byte read from memory and handed to the same recording
// routine through a pointer the compiler cannot see through.
[[gnu::noinline]] void CallPerByte(const Bytes& document, Sink& sink) {
    EmitCharFn emit = OnCharOpaque;
    benchmark::DoNotOptimize(emit);
    const uint8_t* bytes = document.data();
    const size_t size = document.size();
    for (size_t i = 0; i < size; ++i) emit(bytes[i], &sink, nullptr);
    benchmark::DoNotOptimize(sink.sum);
}

void BareLoop(benchmark::State& state, const Bytes* document) {
    Sink sink;
    for (auto _ : state) CallPerByte(*document, sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document->size()));
    state.counters["ns/call"] = benchmark::Counter(
        static_cast<double>(document->size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ModuleRead(benchmark::State& state, Shape shape) {
    const Bytes& document = DocumentNamed(shape.documentName);
    TestHost().bufferKb = shape.bufferKb;
    MemoryHostIo io(document);
    io.logCalls = false;
    Sink sink;
    sink.stopAtBreaks = shape.stopAtBreaks;

    // One untimed read for the counts: output calls and host calls.
    if (!ReadDocument(io, sink)) {
        state.SkipWithError("the module refused the document");
        return;
    }
    const double calls = static_cast<double>(sink.calls);
    const double reads = static_cast<double>(io.reads), seeks = static_cast<double>(io.seeks);
    const double tells = static_cast<double>(io.tells), infos = static_cast<double>(io.infos);

    // The share of the bare loop comes from the two, run in turn, so a
    // busy machine slows both alike.
    using Clock = std::chrono::steady_clock;
    Clock::duration moduleTime{}, bareTime{};
    Sink bareSink;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ReadDocument(io, sink);
        benchmark::DoNotOptimize(sink.sum);
        moduleTime += Clock::now() - start;
        state.PauseTiming();
        const Clock::time_point bareStart = Clock::now();
        CallPerByte(document, bareSink);
        bareTime += Clock::now() - bareStart;
        state.ResumeTiming();
    }

    const double size = static_cast<double>(document.size());
    const double megabytes = size / kMegabyte;
    const double buffers = std::ceil(size / (shape.bufferKb * 1024.0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
    using benchmark::Counter;
    state.counters["ns/call"] =
        Counter(calls, Counter::kIsIterationInvariantRate | Counter::kInvert);
    state.counters["calls/byte"] = calls / size;
    state.counters["IoRead/MB"] = reads / megabytes;
    state.counters["IoSeek/MB"] = seeks / megabytes;
    state.counters["IoTell/MB"] = tells / megabytes;
    state.counters["IoGetInfo/MB"] = infos / megabytes;
    state.counters["IoRead/buffer"] = reads / buffers;
    state.counters["share"] = std::chrono::duration<double>(bareTime).count() /
                              std::chrono::duration<double>(moduleTime).count();
}

// Memory bandwidth: memchr for the document's rarest byte value, to its end.
void Memchr(benchmark::State& state, const Bytes* document) {
    std::array<size_t, 256> histogram{};
    for (uint8_t byte : *document) ++histogram[byte];
    int rarest = 0;
    for (int value = 1; value < 256; ++value)
        if (histogram[value] < histogram[rarest]) rarest = value;
    for (auto _ : state) {
        const uint8_t* at = document->data();
        const uint8_t* end = at + document->size();
        size_t found = 0;
        while (const void* hit = std::memchr(at, rarest, static_cast<size_t>(end - at))) {
            ++found;
            at = static_cast<const uint8_t*>(hit) + 1;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document->size()));
}

// Console output as usual, and the bytes per second of every run kept by
// name (the median when repetitions are asked for) for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const std::string name = run.run_name.str();
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type == Run::RT_Aggregate && !median) continue;
            if (!median && medians_.count(name) != 0) continue;
            if (median) medians_.insert(name);
            for (const char* counter : {"bytes_per_second", "share"}) {
                const auto found = run.counters.find(counter);
                if (found != run.counters.end())
                    values_[name + " " + counter] = found->second.value;
            }
        }
    }

    void Summarise(const std::vector<Shape>& shapes) const {
        std::printf(
            "\nShare: the module's bytes per second over the bare loop's (one call per byte),\n"
            "both timed in turn over the same document in the module's benchmark.\n");
        std::printf("  %-26s %10s %10s %10s %7s %7s\n", "document", "module", "bare loop", "memchr",
                    "share", "target");
        bool allMet = true;
        for (const Shape& shape : shapes) {
            const std::string module = std::string("module/") + shape.name;
            const double moduleRate = Value(module + " bytes_per_second");
            const double share = Value(module + " share");
            const double bare =
                Value(std::string("bare_loop/") + shape.documentName + " bytes_per_second");
            const double memory =
                Value(std::string("memchr/") + shape.documentName + " bytes_per_second");
            if (share <= 0) continue;
            const bool meets = shape.target == 0 || share >= shape.target;
            if (!meets) allMet = false;
            char target[16] = "-";
            if (shape.target > 0) std::snprintf(target, sizeof target, "%.2f", shape.target);
            std::printf("  %-26s %7.0f MB/s %7.0f MB/s %6.0f MB/s %7.2f %7s%s\n", shape.name,
                        moduleRate / kMegabyte, bare / kMegabyte, memory / kMegabyte, share, target,
                        meets ? "" : "  BELOW TARGET");
        }
        std::printf("%s\n", allMet ? "All targets met." : "Targets missed (see above).");
    }

private:
    double Value(const std::string& key) const {
        const auto found = values_.find(key);
        return found == values_.end() ? 0 : found->second;
    }

    // "<run name> <counter>" to its value.
    std::map<std::string, double> values_;
    std::set<std::string> medians_;  // runs whose median is kept
};

std::vector<Shape> Shapes() {
    return {
        {"plain", "plain", 2, false, 0.6},
        {"code_dense", "code_dense", 2, false, 0.4},
        {"paragraphs", "paragraphs", 2, false, 0},
        {"paragraphs_stop_at_breaks", "paragraphs", 2, true, 0},
        {"plain_buffer_1kb", "plain", 1, false, 0},
        {"plain_buffer_8kb", "plain", 8, false, 0},
        {"plain_buffer_64kb", "plain", 64, false, 0},
    };
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::vector<Shape> shapes = Shapes();
    for (const NamedDocument& document : Documents()) {
        const std::string name = document.name;
        benchmark::RegisterBenchmark(("bare_loop/" + name).c_str(), BareLoop, &document.bytes);
        benchmark::RegisterBenchmark(("memchr/" + name).c_str(), Memchr, &document.bytes);
    }
    for (const Shape& shape : shapes)
        benchmark::RegisterBenchmark((std::string("module/") + shape.name).c_str(), ModuleRead,
                                     shape);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summarise(shapes);
    benchmark::Shutdown();
    return 0;
}
