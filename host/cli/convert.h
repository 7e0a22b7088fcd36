// Converting one file, and a batch of files in threads.
#pragma once

#include <string>

#include "host/cli/options.h"
#include "host/format_writer.h"
#include "host/module.h"

namespace ewp4cli {

struct FileResult {
    int code = kOk;
    std::string message;  // why, when code is not kOk
};

// Converts one input by options.command into *output.
FileResult ConvertFile(const ewp4host::Module& module, const Options& options,
                       const ewp4host::RenderOptions& render, const std::string& input,
                       ewp4host::ByteSink* output);

// Runs the command for every input; prints errors, progress and summary;
// returns the exit code.
int RunConversions(const ewp4host::Module& module, const Options& options);
int RunInfo(const ewp4host::Module& module, const Options& options);

}  // namespace ewp4cli
