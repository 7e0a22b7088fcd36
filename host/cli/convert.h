// Converting one file, and a batch of files in threads.
#pragma once

#include <string>

#include "host/cli/inputs.h"
#include "host/cli/options.h"
#include "host/format_writer.h"
#include "host/module.h"

namespace ewp4cli {

struct FileResult {
    int code = kOk;
    std::string message;  // why, when code is not kOk
    // The output holds the conversion and is delivered: also for a damaged
    // document and when only the index could not be written.
    bool delivered = false;
    bool skipped = false;  // -n: the output is up to date
};

// Converts one input by options.command into *output, a paragraph at a
// time. Running out of memory is a result, not an exception.
FileResult ConvertFile(const ewp4host::Module& module, const Options& options,
                       const ewp4host::RenderOptions& render, const Input& input,
                       ewp4host::ByteSink* output);

// Runs the command for every input; prints errors, progress and summary;
// returns the exit code.
int RunConversions(const ewp4host::Module& module, const Options& options,
                   const std::vector<Input>& inputs);
int RunInfo(const ewp4host::Module& module, const Options& options,
            const std::vector<Input>& inputs);

// Prints "ewp4: FILE: message" on standard error.
void Report(const std::string& file, const FileResult& result);

}  // namespace ewp4cli
