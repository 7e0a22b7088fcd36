// An output file written as it is produced and put in place only when
// complete: the bytes go to a temporary file beside the target, which Commit
// renames over it; without a Commit (a failed conversion) the temporary file
// is removed and the target is untouched. A device or a pipe is written
// directly. The file is opened at the first write, so a conversion that fails
// before writing leaves nothing.
#pragma once

#include <cstdio>
#include <string>

#include "host/format_writer.h"

namespace ewp4host {

class OutputFile : public ByteSink {
public:
    explicit OutputFile(std::string path) : path_(std::move(path)) {}
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() override;

    void Write(std::string_view bytes) override;
    bool ok() const override { return error_.empty(); }
    // Why the output failed (strerror, or the rename's reason).
    const std::string& error() const { return error_; }
    // Completes the file (an empty one when nothing was written); false
    // with error() otherwise.
    bool Commit();

private:
    bool Open();
    void Discard();

    std::string path_;
    std::string writeTo_;  // the temporary name, or path_ itself in place
    std::FILE* file_ = nullptr;
    std::string error_;
};

}  // namespace ewp4host
