// An input of a conversion (a file, standard input, bytes in memory) and
// what identifies it: the file it is (device and inode, whatever name or
// descriptor reaches it), and the stamp an up-to-date output is bound to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ewp4host {

// The file behind a name or a descriptor, links followed. On Windows the
// volume serial number and the file index.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
    auto operator<=>(const FileIdentity&) const = default;
};

// The file `path` reaches, or none when there is none (yet).
std::optional<FileIdentity> IdentityOf(const std::string& path);
// The file open on descriptor `fd` (0: standard input, 1: standard output),
// or none when it is closed or the system cannot tell.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

// What an index and an up-to-date output are bound to: the input's size,
// modification and status-change times (nanoseconds; no tool sets the
// status-change time back, so a `cp -p` of an older file still differs).
struct InputStamp {
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;
    bool operator==(const InputStamp&) const = default;
};
std::optional<InputStamp> StampOf(const std::string& path);

struct Input {
    enum class Kind { File, StandardInput, Memory };
    Kind kind = Kind::File;
    std::string path;        // the file read (standard input: its copy; memory: empty)
    std::string name;        // as messages name it: the path given, "standard input"
    std::string outputName;  // relative path of its output under a directory, extension kept
    std::optional<FileIdentity> identity;  // of the file, or of standard input itself
    std::string_view bytes;                // Memory: the document, owned by the caller
    // Why a file or folder found in a tree could not be read or entered:
    // such an input fails (Unreadable) and is named, never left out.
    std::string unreadable;

    static Input File(std::string path);
    // The file `path`, named `name`, written under a directory as `outputName`.
    static Input FileIn(std::string path, std::string name, std::string outputName);
    static Input Memory(std::string_view bytes, std::string name);
};

}  // namespace ewp4host
