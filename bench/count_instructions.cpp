// One pass over one benchmark document, for an instruction count under
// callgrind: bench.sh runs it with --toggle-collect=ewp4_counted_pass, so
// only the pass is counted (the document is made outside it).
//
//   ewp4_bench_count module|bare_loop DOCUMENT light|recording
//
// Prints the document's size in bytes and the output calls made.
#include <cstdio>
#include <cstring>
#include <string_view>

#include "documents.h"
#include "floor.h"
#include "reading.h"

namespace {

struct Pass {
    bool module;
    Weight weight;
    const Bytes* document;
    MemoryHostIo* io;
    Sink* sink;
};

}  // namespace

// The counted region: everything the pass does, the routines included.
extern "C" [[gnu::noinline]] bool ewp4_counted_pass(const Pass* pass) {
    if (pass->module) return ReadDocument(*pass->io, pass->weight, *pass->sink);
    CallPerByte(pass->document->data(), pass->document->size(), CharRoutine(pass->weight),
                pass->sink, nullptr);
    return true;
}

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s module|bare_loop DOCUMENT light|recording\n", argv[0]);
        return 2;
    }
    const std::string_view reader = argv[1], weightName = argv[3];
    const Bytes* document = BenchmarkDocument(argv[2]);
    if (document == nullptr || (reader != "module" && reader != "bare_loop") ||
        (weightName != "light" && weightName != "recording")) {
        std::fprintf(stderr, "%s: unknown reader, document or weight\n", argv[0]);
        return 2;
    }
    MemoryHostIo io(*document);
    io.logCalls = false;
    Sink sink;
    const Pass pass{reader == "module", weightName == "light" ? Weight::kLight : Weight::kRecording,
                    document, &io, &sink};
    if (!ewp4_counted_pass(&pass)) {
        std::fprintf(stderr, "%s: the module refused the document\n", argv[0]);
        return 1;
    }
    std::printf("%zu %llu\n", document->size(),
                static_cast<unsigned long long>(sink.calls + LightCalls()));
    return 0;
}
