// No input is ever written: not through an output's name, a link, a
// descriptor or a standard stream. Every output, index, temporary and
// standard output is compared by file identity (host/input.h) with every
// input before anything is written. And where outputs go in a directory,
// each gets a name of its own.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/input.h"

namespace ewp4host {

// The inputs of a run by identity.
class InputIdentities {
public:
    InputIdentities() = default;
    explicit InputIdentities(const std::vector<Input>& inputs);
    void Add(const Input& input);
    // The name of the input that is this file, or null.
    const std::string* Find(const std::optional<FileIdentity>& identity) const;

private:
    std::map<FileIdentity, std::string> names_;
};

// Whether `path` names a standard stream as an output: "-" and
// /dev/stdout are 1, /dev/stderr 2, /dev/fd/N N; none otherwise. These are
// written to the descriptor itself, whatever it is open on.
std::optional<int> StandardStreamOf(std::string_view path);

// Null when writing `path` (through its links; a standard stream's
// descriptor) writes no input; else the refusal, naming the path, its role
// ("output", "index") and the input: "P: the output would overwrite the
// input I".
std::optional<std::string> CheckNotAnInput(const InputIdentities& inputs, const std::string& path,
                                           std::string_view role);
// The same for standard output, when a conversion writes there without -o.
std::optional<std::string> CheckStandardOutputNotAnInput(const InputIdentities& inputs);

// Outputs in a directory: DIRECTORY/NAME.EXT for an input NAME.IN. Where
// two inputs would write one output, each of them keeps its own extension
// (NOTE.WP.txt, NOTE.WPF.txt). Only names that still meet are refused.
struct NamedOutput {
    std::string path;
    bool keptExtension = false;  // named NAME.IN.EXT to keep it apart
};
// One per input, from its relative output name (Input::outputName). False
// with "A and B would both write P" when two cannot be told apart.
bool NameOutputsIn(const std::string& directory, const std::vector<Input>& inputs,
                   std::string_view extension, std::vector<NamedOutput>* named, std::string* error);

// A new file beside `target`, created exclusively (never an existing
// file, nor one a link points to) under an unpredictable name,
// TARGET.PID-N.partial with N random, retried on a clash. Null with the
// reason when it cannot be made.
std::FILE* CreateTemporaryBeside(const std::string& target, std::string* name, std::string* error);
// The file name (no folder) of the target whose temporary `fileName` is, in
// the form above, or empty when it is no such temporary: what a front end
// removes beside its outputs after a stopped run.
std::string TargetOfTemporary(std::string_view fileName);

// Ignores SIGXFSZ, so that a write past the file-size limit fails with its
// reason (EFBIG) instead of ending the process. Every front end calls it
// once at start.
void IgnoreFileSizeSignal();

}  // namespace ewp4host
