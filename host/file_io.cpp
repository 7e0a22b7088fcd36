/*
 * Serves the module's reads, seeks and position queries from a C stream, beside helpers for paths
 * and file times. OpenFileHostIo fills a table of callbacks, which get the HostIo back and recover
 * the FileHostIo around it. They answer 0 for success and 1 for failure; the reason for a failed
 * stream read or seek is kept in the shared end record.
 */
#include "host/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace ewp4host {
namespace fs = std::filesystem;
namespace {

constexpr size_t kFileBufferBytes = 16 * 1024;

// The cast needs the HostIo to lie at the very start of FileHostIo, so it must stay the first
// member.
FileHostIo& Self(HostIo* io) { return *reinterpret_cast<FileHostIo*>(io); }

// Plain fseek takes a long, which has 32 bits on Windows and cannot reach past 2 GB.
int Seek64(std::FILE* file, int64_t offset) {
#if defined(_WIN32)
    return _fseeki64(file, offset, SEEK_SET);
#else
    return fseeko(file, static_cast<off_t>(offset), SEEK_SET);
#endif
}

int64_t Tell64(std::FILE* file) {
#if defined(_WIN32)
    return _ftelli64(file);
#else
    return static_cast<int64_t>(ftello(file));
#endif
}

int32_t Read(HostIo* io, void* destination, uint32_t count, uint32_t* bytesRead) {
    FileHostIo& self = Self(io);
    // Taken before the read, so that a failure can name the offset where it began.
    const int64_t at = Tell64(self.file);
    errno = 0;
    size_t got = std::fread(destination, 1, count, self.file);
    // Saved at once, because later calls may change errno.
    const int readError = errno;
    *bytesRead = static_cast<uint32_t>(got);
    self.bytesRead += got;
    ++self.reads;
    self.end.NoteRead(got);
    if (got < count && std::ferror(self.file)) {
        self.end.NoteFailure(at < 0 ? 0 : at,
                             readError != 0 ? std::strerror(readError) : "read error");
        self.end.NoteEnd();
        return 1;
    }
    // A short read is normal at the end of the file, so it is noted only if it stops before the
    // size found at opening. With 1000 bytes expected, 300 bytes read at 512 end at 812 and are
    // noted there; 488 end at 1000 and are not. The bytes still count as a successful read.
    if (got < count && at >= 0 && static_cast<uint64_t>(at) + got < self.end.size)
        self.end.NoteFailure(at + got, "the file shrank while it was read (it had " +
                                           std::to_string(self.end.size) + " bytes)");
    return 0;
}

// After a failed seek the module reads the end-of-input value, as after an
// empty read.
int32_t SeekTo(FileHostIo& self, int64_t offset) {
    if (Seek64(self.file, offset) == 0) return 0;
    self.end.NoteFailure(offset, std::string("a seek failed: ") + std::strerror(errno));
    self.end.NoteEnd();
    return 1;
}

int32_t Seek(HostIo* io, int32_t mode, uint32_t offset) {
    // Only mode 0, an offset from the start, is supported.
    if (mode != 0) return 1;
    return SeekTo(Self(io), offset);
}

int32_t Tell(HostIo* io, uint32_t* offset) {
    int64_t at = Tell64(Self(io).file);
    // A position beyond 32 bits fails instead of being cut short; TellLong can report it.
    if (at < 0 || at > UINT32_MAX) return 1;
    *offset = static_cast<uint32_t>(at);
    return 0;
}

int32_t GetInfo(HostIo*, uint32_t infoId, void*) { return infoId == EWP4_IO_INFO_64BIT ? 0 : 1; }

int32_t SeekLong(HostIo* io, int32_t mode, int64_t offset) {
    if (mode != 0 || offset < 0) return 1;
    return SeekTo(Self(io), offset);
}

int32_t TellLong(HostIo* io, int64_t* offset) {
    int64_t at = Tell64(Self(io).file);
    if (at < 0) return 1;
    *offset = at;
    return 0;
}

}  // namespace

fs::path PathOf(const std::string& utf8) {
    // Going through char8_t makes the path decode as UTF-8 instead of the platform's narrow
    // encoding, which differs on Windows.
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& path) {
    const std::u8string utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
}

bool SeekFile(std::FILE* file, uint64_t offset) {
    // The range is checked before the cast, which would turn a larger offset negative.
    return offset <= INT64_MAX && Seek64(file, static_cast<int64_t>(offset)) == 0;
}

int64_t StatusChangeTime(const std::string& path) {
#if defined(_WIN32)
    // NTFS keeps it as the change time of the file's basic information,
    // in 100-nanosecond steps.
    const HANDLE file = CreateFileW(PathOf(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    FILE_BASIC_INFO info;
    const bool asked = GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) != 0;
    CloseHandle(file);
    return asked ? static_cast<int64_t>(info.ChangeTime.QuadPart) * 100 : 0;
#else
    struct stat info;
    if (stat(path.c_str(), &info) != 0) return 0;
    // Seconds and nanoseconds joined in one number: 2 s and 5 ns give 2000000005.
    return static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
#endif
}

bool OpenFileHostIo(const std::string& path, FileHostIo* io, std::string* error) {
    *io = FileHostIo{};
    io->file = std::fopen(path.c_str(), "rb");
    if (io->file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    // Left unset, as make_unique_for_overwrite would (the viewer's libc++ has none).
    io->buffer.reset(new char[kFileBufferBytes]);
    // The buffer must be set before the first read and must live until the stream is closed.
    std::setvbuf(io->file, io->buffer.get(), _IOFBF, kFileBufferBytes);
    std::error_code ec;
    // Read compares against this size to notice a file that shrinks.
    io->end.size = fs::file_size(PathOf(path), ec);
    if (ec) {
        *error = ec.message();
        // Closed here, so a failed open leaves the caller no stream to release.
        CloseFileHostIo(io);
        return false;
    }
    io->io.read = Read;
    io->io.seek = Seek;
    io->io.tell = Tell;
    io->io.getInfo = GetInfo;
    io->io.seek64 = SeekLong;
    io->io.tell64 = TellLong;
    return true;
}

// Can be called again, or after a failed open: a null file is skipped.
void CloseFileHostIo(FileHostIo* io) {
    if (io->file != nullptr) std::fclose(io->file);
    io->file = nullptr;
    io->buffer.reset();  // after the stream that used it
}

}  // namespace ewp4host
