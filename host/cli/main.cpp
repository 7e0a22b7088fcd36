// ewp4: converts Enable Word Processor 4.x documents through the filter
// module, loaded at run time like any host loads it.
#include <cstdio>
#include <new>
#include <optional>

#include "host/cli/convert.h"
#include "host/cli/inputs.h"
#include "host/cli/interrupt.h"
#include "host/cli/options.h"
#include "host/cli/standard_output.h"
#include "host/host_functions.h"
#include "host/module.h"
#include "host/office_writers.h"
#include "host/output_safety.h"
#include "host/service_library.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

// The C runtime expands wildcards in the arguments, as Windows programs do
// (the shell does not).
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

using namespace ewp4cli;

int Run(int argc, char** argv) {
    // Before the command line is read: the commands are the formats there are.
    ewp4host::RegisterOfficeWritersOnDemand();
    ewp4host::IgnoreFileSizeSignal();
#if defined(EWP4_SERVICE)
    if (ewp4host::IsServeCommand(argc, argv)) return ewp4host::ServeFromLibrary(argc, argv);
#endif
    Options options;
    if (std::optional<int> done = ParseCommandLine(argc, argv, &options)) return *done;
    std::string error;
    StopCleanlyOnSignals();
    ewp4host::SetStreamBufferKb(options.bufferKb);
    ewp4host::Module module;
    if (!ewp4host::LoadModuleFromCandidates(ewp4host::ModuleCandidates(options.modulePath), &module,
                                            &error)) {
        std::fprintf(stderr, "ewp4: cannot load the module: %s\n", error.c_str());
        return kNoModule;
    }
    InputFiles inputs;
    int code = kOk;
    if (!inputs.Resolve(module, options, &code, &error)) {
        std::fprintf(stderr, "ewp4: %s\n", error.c_str());
        return code;
    }
    if (options.format == nullptr) return RunInfo(module, options, inputs.list());
    return RunConversions(module, options, inputs.list());
}

}  // namespace

int main(int argc, char** argv) {
#if defined(_WIN32)
    // The same bytes on standard output as in files: no CR added before LF.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    int code;
    try {
        code = Run(argc, argv);
    } catch (const std::bad_alloc&) {
        std::fputs("ewp4: out of memory\n", stderr);
        code = kOutOfMemory;
    }
    // What went to standard output counts only once it is out: a damaged
    // document's conversion that never got out is a failed write.
    std::string reason;
    if (!FinishStandardOutput(&reason)) {
        ReportStandardOutputFailure(reason);
        if (code == kOk || code == kDamaged) code = kWriteFailed;
    }
    return code;
}
