// The converter's batches over the conversion core (host/convert_document.h):
// the files of a command converted in threads, with progress, messages,
// the summary and the exit code.
#pragma once

#include <string>

#include "host/cli/inputs.h"
#include "host/cli/options.h"
#include "host/module.h"
#include "host/outcome.h"

namespace ewp4cli {

// Runs the command for every input; prints errors, progress and summary;
// returns the exit code.
int RunConversions(const ewp4host::Module& module, const Options& options,
                   const std::vector<Input>& inputs);
int RunInfo(const ewp4host::Module& module, const Options& options,
            const std::vector<Input>& inputs);

// Prints "ewp4: FILE: message" on standard error.
void Report(const std::string& file, const std::string& message);

}  // namespace ewp4cli
