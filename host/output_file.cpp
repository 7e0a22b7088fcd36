#include "host/output_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ewp4host {
namespace fs = std::filesystem;

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
    if (file_ != nullptr) return true;
    if (!ok()) return false;
    std::error_code ec;
    const fs::file_status status = fs::status(path_, ec);
    if (fs::is_directory(status)) {
        error_ = "is a directory";
        return false;
    }
    // A device or a pipe (/dev/stdout, a FIFO) is written to itself: a rename
    // would put a file in its place.
    const bool inPlace = fs::exists(status) && !fs::is_regular_file(status);
    writeTo_ = inPlace ? path_ : path_ + ".partial";
    file_ = std::fopen(writeTo_.c_str(), "wb");
    if (file_ == nullptr) {
        error_ = std::strerror(errno);
        writeTo_.clear();
        return false;
    }
    return true;
}

void OutputFile::Write(std::string_view bytes) {
    if (!Open()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        error_ = errno != 0 ? std::strerror(errno) : "write failed";
}

bool OutputFile::Commit() {
    if (!Open()) return false;
    errno = 0;
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && ok()) error_ = errno != 0 ? std::strerror(errno) : "write failed";
    if (ok() && writeTo_ != path_) {
        std::error_code ec;
        fs::rename(writeTo_, path_, ec);
        if (ec) error_ = ec.message();
    }
    if (!ok()) {
        Discard();
        return false;
    }
    writeTo_.clear();
    return true;
}

void OutputFile::Discard() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
    if (!writeTo_.empty() && writeTo_ != path_) {
        std::error_code ec;
        fs::remove(writeTo_, ec);
    }
    writeTo_.clear();
}

}  // namespace ewp4host
