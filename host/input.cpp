/*
 * Builds Input records and works out what identifies the file behind one. Identities come from the
 * system by path or by open descriptor, and both ways end in the same helper on each platform, so
 * the results compare equal for one file. Stamps are read separately, by path, and are not stored
 * in the Input. Lookups that fail give an empty optional instead of throwing.
 */
#include "host/input.h"

#include <filesystem>

#include "host/file_io.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace ewp4host {
namespace {

#if defined(_WIN32)
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return std::nullopt;
    // The two 32-bit halves form one index: high 1 and low 2 give 0x100000002.
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}
#else
FileIdentity IdentityOfStat(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}
#endif

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
#if defined(_WIN32)
    // Access 0 asks for no read or write right, only enough to query the file, and the share flags
    // admit other users of it. FILE_FLAG_BACKUP_SEMANTICS is what lets a directory be opened too.
    HANDLE handle =
        CreateFileW(PathOf(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<FileIdentity> identity = IdentityOfHandle(handle);
    CloseHandle(handle);
    return identity;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return std::nullopt;
    return IdentityOfStat(info);
#endif
}

std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
#if defined(_WIN32)
    const intptr_t handle = _get_osfhandle(fd);
    // Pipes and consoles are turned away here, as only a disk file has an index to compare.
    if (handle == -1 || GetFileType(reinterpret_cast<HANDLE>(handle)) != FILE_TYPE_DISK)
        return std::nullopt;
    return IdentityOfHandle(reinterpret_cast<HANDLE>(handle));
#else
    struct stat info;
    if (fstat(fd, &info) != 0) return std::nullopt;
    return IdentityOfStat(info);
#endif
}

std::optional<InputStamp> StampOf(const std::string& path) {
    std::error_code ec;
    InputStamp stamp;
    stamp.size = std::filesystem::file_size(PathOf(path), ec);
    if (ec) return std::nullopt;
    const auto time = std::filesystem::last_write_time(PathOf(path), ec);
    if (ec) return std::nullopt;
    stamp.modified = static_cast<int64_t>(time.time_since_epoch().count());
    // A change time of 0 is stored as it is and does not fail the stamp, unlike a missing size or
    // modification time.
    stamp.changed = StatusChangeTime(path);
    return stamp;
}

Input Input::File(std::string path) {
    std::string outputName = Utf8Of(PathOf(path).filename());
    // Copied before the call, which moves `path` away.
    std::string name = path;
    return FileIn(std::move(path), std::move(name), std::move(outputName));
}

Input Input::FileIn(std::string path, std::string name, std::string outputName) {
    Input input;
    // Must come before `path` is moved from. A file that cannot be found still gives an Input,
    // with no identity.
    input.identity = IdentityOf(path);
    input.path = std::move(path);
    input.name = std::move(name);
    input.outputName = std::move(outputName);
    return input;
}

Input Input::Memory(std::string_view bytes, std::string name) {
    Input input;
    input.kind = Kind::Memory;
    // Only a view is kept, so the caller's bytes must outlive the Input.
    input.bytes = bytes;
    // Drops any folders: "a/b.doc" gives "b.doc", while `name` keeps the whole text.
    input.outputName = Utf8Of(PathOf(name).filename());
    input.name = std::move(name);
    return input;
}

}  // namespace ewp4host
