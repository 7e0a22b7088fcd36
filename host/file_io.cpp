#include "host/file_io.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace ewp4host {
namespace {

FileHostIo& Self(HostIo* io) { return *reinterpret_cast<FileHostIo*>(io); }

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
    size_t got = std::fread(destination, 1, count, self.file);
    *bytesRead = static_cast<uint32_t>(got);
    self.bytesRead += got;
    ++self.reads;
    return got < count && std::ferror(self.file) ? 1 : 0;
}

int32_t Seek(HostIo* io, int32_t mode, uint32_t offset) {
    if (mode != 0) return 1;
    return Seek64(Self(io).file, offset) == 0 ? 0 : 1;
}

int32_t Tell(HostIo* io, uint32_t* offset) {
    int64_t at = Tell64(Self(io).file);
    if (at < 0 || at > UINT32_MAX) return 1;
    *offset = static_cast<uint32_t>(at);
    return 0;
}

int32_t GetInfo(HostIo*, uint32_t infoId, void*) { return infoId == EWP4_IO_INFO_64BIT ? 0 : 1; }

int32_t SeekLong(HostIo* io, int32_t mode, int64_t offset) {
    if (mode != 0 || offset < 0) return 1;
    return Seek64(Self(io).file, offset) == 0 ? 0 : 1;
}

int32_t TellLong(HostIo* io, int64_t* offset) {
    int64_t at = Tell64(Self(io).file);
    if (at < 0) return 1;
    *offset = at;
    return 0;
}

}  // namespace

bool OpenFileHostIo(const std::string& path, FileHostIo* io, std::string* error) {
    *io = FileHostIo{};
    io->file = std::fopen(path.c_str(), "rb");
    if (io->file == nullptr) {
        *error = std::strerror(errno);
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

void CloseFileHostIo(FileHostIo* io) {
    if (io->file != nullptr) std::fclose(io->file);
    io->file = nullptr;
}

bool WriteFileAtomically(const std::string& path, std::string_view content, std::string* error) {
    // A device or a pipe (/dev/stdout, a FIFO) is written to itself: a rename
    // would put a file in its place.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        *error = "is a directory";
        return false;
    }
    const bool inPlace =
        std::filesystem::exists(status) && !std::filesystem::is_regular_file(status);
    const std::string writeTo = inPlace ? path : path + ".partial";
    std::FILE* file = std::fopen(writeTo.c_str(), "wb");
    if (file == nullptr) {
        *error = std::strerror(errno);
        return false;
    }
    errno = 0;
    bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
    written = std::fclose(file) == 0 && written;
    if (!written) *error = errno != 0 ? std::strerror(errno) : "write failed";
    if (inPlace) return written;
    if (written) {
        std::filesystem::rename(writeTo, path, ec);
        if (ec) *error = ec.message();
    }
    if (!written || ec) {
        std::filesystem::remove(writeTo, ec);
        return false;
    }
    return true;
}

}  // namespace ewp4host
