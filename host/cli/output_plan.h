// Where each input's conversion goes, checked before anything is converted
// by the core's rules (host/output_safety.h): no output, index or standard
// output may be one of the inputs, and outputs in a directory each get a
// name of their own.
#pragma once

#include <string>
#include <vector>

#include "host/cli/inputs.h"
#include "host/cli/options.h"

namespace ewp4cli {

struct OutputPlan {
    bool toStdout = false;
    bool toDirectory = false;
    std::vector<std::string> targets;  // per input; empty for standard output
    // Outputs named with their input's extension, kept apart so.
    std::vector<std::string> keptExtension;
    // With -n, where the outcomes it trusts are noted (host/up_to_date.h):
    // the output directory, or a single output file's folder; else empty.
    std::string recordFolder;
};

// False with the exit code and a message naming what is wrong. Creates the
// output directory (not the folders below it) only when everything else is
// usable.
bool PlanOutputs(const Options& options, const std::vector<Input>& inputs, OutputPlan* plan,
                 int* code, std::string* error);

}  // namespace ewp4cli
