// The files a command reads: the named files, the documents under folders
// with -r, and standard input copied to a temporary file (the module seeks).
#pragma once

#include <string>
#include <vector>

#include "host/cli/options.h"
#include "host/module.h"

namespace ewp4cli {

struct Input {
    std::string path;        // the file read
    std::string name;        // the file as messages name it
    std::string outputName;  // its output's path under -o DIR, extension not yet replaced
};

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
