#include "host/output_file.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "host/file_io.h"
#include "host/output_safety.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace ewp4host {
namespace fs = std::filesystem;
namespace {

// Temporary outputs not yet renamed into place. The lock is held while one
// is created or renamed, so each one either is in the set or is not a
// temporary file any more.
struct TemporaryFiles {
    std::mutex mutex;
    std::set<std::string> paths;
};

TemporaryFiles& Temporaries() {
    static TemporaryFiles files;
    return files;
}

// Where a write to `path` lands: through every symbolic link to its target.
fs::path FollowLinks(const fs::path& path, std::error_code& ec) {
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code missing;  // a path not there yet is where the file goes
        if (!fs::is_symlink(fs::symlink_status(at, missing))) return at;
        fs::path target = fs::read_symlink(at, ec);
        if (ec) return at;
        at = target.is_absolute() ? target : at.parent_path() / target;
    }
    ec = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return at;
}

bool IsReadOnly(const fs::path& path, fs::perms perms) {
    if ((perms & fs::perms::owner_write) == fs::perms::none) return true;
#if defined(_WIN32)
    (void)path;
    return false;
#else
    return access(Utf8Of(path).c_str(), W_OK) != 0;
#endif
}

std::string ReasonOf(int error) { return error != 0 ? std::strerror(error) : "write failed"; }

// A stream of its own over a copy of the descriptor, closed with it.
std::FILE* OpenDescriptor(int fd) {
#if defined(_WIN32)
    const int copy = _dup(fd);
    std::FILE* file = copy < 0 ? nullptr : _fdopen(copy, "wb");
    if (copy >= 0 && file == nullptr) _close(copy);
#else
    const int copy = dup(fd);
    std::FILE* file = copy < 0 ? nullptr : fdopen(copy, "wb");
    if (copy >= 0 && file == nullptr) close(copy);
#endif
    return file;
}

}  // namespace

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Open() {
    if (file_ != nullptr) return true;
    if (!ok()) return false;
    // A standard stream is written through its descriptor, whatever it is
    // open on: a pipe, a socket, a file or a terminal.
    if (const std::optional<int> stream = StandardStreamOf(path_)) {
        target_ = PathOf(path_);
        writeTo_ = path_;
        file_ = OpenDescriptor(*stream);
        if (file_ == nullptr) error_ = ReasonOf(errno);
        return file_ != nullptr;
    }
    std::error_code ec;
    target_ = FollowLinks(PathOf(path_), ec);
    if (ec) {
        error_ = ec.message();
        return false;
    }
    const fs::file_status status = fs::status(target_, ec);
    if (fs::is_directory(status)) {
        error_ = "is a directory";
        return false;
    }
    // A device or a pipe (/dev/stdout, a FIFO) is written to itself: a rename
    // would put a file in its place.
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        writeTo_ = Utf8Of(target_);
        file_ = std::fopen(writeTo_.c_str(), "wb");
        if (file_ == nullptr) error_ = ReasonOf(errno);
        return file_ != nullptr;
    }
    replacing_ = fs::exists(status);
    keptPerms_ = status.permissions();
    if (replacing_ && !options_.replaceReadOnly && IsReadOnly(target_, keptPerms_)) {
        error_ = "the file is read-only (--force replaces it)";
        return false;
    }
    TemporaryFiles& temporaries = Temporaries();
    std::lock_guard<std::mutex> lock(temporaries.mutex);
    std::string temporary;
    file_ = CreateTemporaryBeside(Utf8Of(target_), &temporary, &error_);
    if (file_ == nullptr) return false;
    writeTo_ = temporary;
    temporaries.paths.insert(temporary);
    return true;
}

void OutputFile::Write(std::string_view bytes) {
    if (!Open()) return;
    errno = 0;
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) error_ = ReasonOf(errno);
}

bool OutputFile::Commit() {
    if (!Open()) return false;
    errno = 0;
    if (std::fflush(file_) != 0 && ok()) error_ = ReasonOf(errno);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed && ok()) error_ = ReasonOf(errno);
    const bool inPlace = writeTo_ == Utf8Of(target_);
    std::error_code ec;
    if (ok() && !inPlace && replacing_) {
        fs::permissions(PathOf(writeTo_), keptPerms_, ec);
        if (ec) error_ = ec.message();
    }
    if (ok() && !inPlace) {
        std::lock_guard<std::mutex> lock(Temporaries().mutex);
        fs::rename(PathOf(writeTo_), target_, ec);
        if (ec) {
            error_ = ec.message();
        } else {
            Temporaries().paths.erase(writeTo_);
            writeTo_.clear();
        }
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
    if (!writeTo_.empty() && writeTo_ != Utf8Of(target_)) {
        std::lock_guard<std::mutex> lock(Temporaries().mutex);
        std::error_code ec;
        fs::remove(PathOf(writeTo_), ec);
        Temporaries().paths.erase(writeTo_);
    }
    writeTo_.clear();
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error,
                         const WriteOptions& options) {
    OutputFile out(path, options);
    out.Write(content);
    if (out.Commit()) return true;
    *error = out.error();
    return false;
}

void RegisterTemporaryFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(Temporaries().mutex);
    Temporaries().paths.insert(path);
}

void ForgetTemporaryFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(Temporaries().mutex);
    Temporaries().paths.erase(path);
}

void RemoveTemporaryFilesForExit() {
    TemporaryFiles& temporaries = Temporaries();
    // Kept locked: the process ends next, and no write may start a new one.
    temporaries.mutex.lock();
    std::error_code ec;
    for (const std::string& path : temporaries.paths) fs::remove(PathOf(path), ec);
    temporaries.paths.clear();
}

}  // namespace ewp4host
