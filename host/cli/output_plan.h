// Where each input's conversion goes, checked before anything is converted:
// no output, output target or index may be one of the inputs, and an index
// path may only name an index file or nothing.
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
};

// False with the exit code and a message naming what is wrong. Creates the
// output directory only when everything else is usable.
bool PlanOutputs(const Options& options, const std::vector<Input>& inputs, OutputPlan* plan,
                 int* code, std::string* error);

}  // namespace ewp4cli
