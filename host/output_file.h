// Output files, written as they are produced and put in place only when
// complete: the bytes go to a temporary file beside the target, which Commit
// renames over it; without a Commit (a failed conversion) the temporary file
// is removed and the target is untouched. The file is opened at the first
// write, so a conversion that fails before writing leaves nothing.
//
// An existing output keeps what the user made of it: its mode is kept, a
// symbolic link stays one and its target is written, a read-only output is
// refused unless the options say otherwise, and a device or a pipe is
// written directly.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "host/format_writer.h"

namespace ewp4host {

struct WriteOptions {
    bool replaceReadOnly = false;  // --force
};

class OutputFile : public ByteSink {
public:
    explicit OutputFile(std::string path, WriteOptions options = {})
        : path_(std::move(path)), options_(options) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    void Write(std::string_view bytes) override;
    bool ok() const override { return error_.empty(); }
    // Why the output failed (the system's reason, or the rule refused).
    const std::string& error() const { return error_; }
    // Completes the file (an empty one when nothing was written); false
    // with error() otherwise.
    bool Commit();

private:
    bool Open();
    void Discard();

    std::string path_;
    WriteOptions options_;
    std::filesystem::path target_;  // path_ through its symbolic links
    std::string writeTo_;           // the temporary name, or the target itself in place
    bool replacing_ = false;
    std::filesystem::perms keptPerms_{};
    std::FILE* file_ = nullptr;
    std::string error_;
};

// The whole content through an OutputFile; false with the reason.
bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error,
                         const WriteOptions& options = {});

// Temporary files of the caller's own, removed with those of the outputs on
// a signal.
void RegisterTemporaryFile(const std::string& path);
void ForgetTemporaryFile(const std::string& path);

// Removes the temporary files of outputs still in progress, for a process
// that stops on a signal. Outputs that start after it wait for the process
// to end.
void RemoveTemporaryFilesForExit();

}  // namespace ewp4host
