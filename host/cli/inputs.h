// The files a command reads: the named files, the documents under folders
// with -r (host/tree.h), and standard input copied to a temporary file (the
// module seeks), which keeps the identity of the file standard input is.
#pragma once

#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/input.h"
#include "host/module.h"

namespace ewp4cli {

using Input = ewp4host::Input;

// Removes the copy of standard input when it goes.
class InputFiles {
public:
    InputFiles() = default;
    InputFiles(const InputFiles&) = delete;
    InputFiles& operator=(const InputFiles&) = delete;
    ~InputFiles();

    // False with the exit code and the message when an input cannot be had.
    bool Resolve(const ewp4host::Module& module, const Options& options, int* code,
                 std::string* error);
    const std::vector<Input>& list() const { return inputs_; }

private:
    bool CopyStandardInput(Input* input, std::string* error);
    std::vector<Input> inputs_;
    std::string standardInputCopy_;
};

}  // namespace ewp4cli
