// Reading whole documents through the module, against the floor of this
// design: one indirect output call per character plus reading the byte.
//
//   module/<shape>/<weight>   open, section and read a document held in memory
//   bare_loop/<doc>/<weight>  the same bytes, one call per byte into the same
//                             character routine (bench/floor.cpp)
//   memchr/<doc>              the same bytes at memory speed
//
// <weight> is the output routines' (routines.h): light or recording. The
// module and the floor are shared libraries, so both pay for calls across
// libraries. A summary at the end gives the module's bytes per second as a
// share of the bare loop's over the same document, for both weights.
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
#include "floor.h"
#include "memory_host_io.h"
#include "reading.h"
#include "test_host_functions.h"

namespace {

constexpr double kMegabyte = 1 << 20;
constexpr Weight kWeights[] = {Weight::kLight, Weight::kRecording};

const Bytes& DocumentNamed(std::string_view name) {
    if (const Bytes* document = BenchmarkDocument(name)) return *document;
    std::fprintf(stderr, "no benchmark document '%.*s'\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

struct Shape {
    const char* name;
    const char* documentName;
    uint32_t bufferKb = 2;
    bool stopAtBreaks = false;
};

void Floor(const Bytes& document, Weight weight, Sink& sink) {
    CallPerByte(document.data(), document.size(), CharRoutine(weight), &sink, nullptr);
    benchmark::DoNotOptimize(sink.sum);
}

void BareLoop(benchmark::State& state, const Bytes* document, Weight weight) {
    Sink sink;
    for (auto _ : state) Floor(*document, weight, sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document->size()));
    state.counters["ns/call"] = benchmark::Counter(
        static_cast<double>(document->size()),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ModuleRead(benchmark::State& state, Shape shape, Weight weight) {
    const Bytes& document = DocumentNamed(shape.documentName);
    TestHost().bufferKb = shape.bufferKb;
    MemoryHostIo io(document);
    io.logCalls = false;
    Sink sink;
    sink.stopAtBreaks = shape.stopAtBreaks;

    // One untimed read for the counts: output calls and host calls.
    const uint64_t lightBefore = LightCalls();
    if (!ReadDocument(io, weight, sink)) {
        state.SkipWithError("the module refused the document");
        return;
    }
    const double calls = static_cast<double>(sink.calls + (LightCalls() - lightBefore));
    const double reads = static_cast<double>(io.reads), seeks = static_cast<double>(io.seeks);
    const double tells = static_cast<double>(io.tells), infos = static_cast<double>(io.infos);

    // The share of the bare loop comes from the two, run in turn, so a
    // busy machine slows both alike.
    using Clock = std::chrono::steady_clock;
    Clock::duration moduleTime{}, bareTime{};
    Sink bareSink;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ReadDocument(io, weight, sink);
        benchmark::DoNotOptimize(sink.sum);
        moduleTime += Clock::now() - start;
        state.PauseTiming();
        const Clock::time_point bareStart = Clock::now();
        Floor(document, weight, bareSink);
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
            "both timed in turn over the same document in the module's benchmark, with the\n"
            "light routines and with the recording ones.\n");
        std::printf("  %-26s %12s %12s %7s %12s %12s %7s %11s\n", "document", "module light",
                    "floor light", "share", "module rec.", "floor rec.", "share", "memchr");
        for (const Shape& shape : shapes) {
            if (!Ran(std::string("module/") + shape.name)) continue;
            std::printf("  %-26s", shape.name);
            for (Weight weight : kWeights) {
                const std::string suffix = std::string("/") + WeightName(weight);
                const std::string module = std::string("module/") + shape.name + suffix;
                const double bare = Value(std::string("bare_loop/") + shape.documentName + suffix +
                                          " bytes_per_second");
                std::printf(" %7.0f MB/s %7.0f MB/s %7.2f",
                            Value(module + " bytes_per_second") / kMegabyte, bare / kMegabyte,
                            Value(module + " share"));
            }
            const double memory =
                Value(std::string("memchr/") + shape.documentName + " bytes_per_second");
            std::printf(" %6.0f MB/s\n", memory / kMegabyte);
        }
    }

private:
    bool Ran(const std::string& module) const {
        for (Weight weight : kWeights)
            if (Value(module + "/" + WeightName(weight) + " share") > 0) return true;
        return false;
    }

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
        {"plain", "plain"},
        {"code_dense", "code_dense"},
        {"paragraphs", "paragraphs"},
        {"paragraphs_stop_at_breaks", "paragraphs", 2, true},
        {"plain_buffer_1kb", "plain", 1},
        {"plain_buffer_8kb", "plain", 8},
        {"plain_buffer_64kb", "plain", 64},
    };
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const std::vector<Shape> shapes = Shapes();
    for (std::string_view documentName : kBenchmarkDocuments) {
        const std::string name(documentName);
        const Bytes* document = &DocumentNamed(documentName);
        for (Weight weight : kWeights)
            benchmark::RegisterBenchmark(("bare_loop/" + name + "/" + WeightName(weight)).c_str(),
                                         BareLoop, document, weight);
        benchmark::RegisterBenchmark(("memchr/" + name).c_str(), Memchr, document);
    }
    for (const Shape& shape : shapes)
        for (Weight weight : kWeights)
            benchmark::RegisterBenchmark(
                (std::string("module/") + shape.name + "/" + WeightName(weight)).c_str(),
                ModuleRead, shape, weight);

    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.Summarise(shapes);
    benchmark::Shutdown();
    return 0;
}
