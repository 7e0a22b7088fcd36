/*
 * Guards inputs by comparing file identities rather than paths, gives outputs their names and
 * creates their temporaries. An InputIdentities is filled first; the two checks then look an
 * output up in it and return a refusal text or nullopt, writing nothing themselves. NameOutputsIn
 * compares only names and never looks at the disk, so it does not replace those checks.
 * CreateTemporaryBeside and TargetOfTemporary build and parse the same name form and must change
 * together.
 */
#include "host/output_safety.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <random>

#include "host/file_io.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

namespace ewp4host {
namespace fs = std::filesystem;
namespace {

// Where two output names meet: on Windows names differ only in case too.
std::string Collation(const std::string& path) {
#if defined(_WIN32)
    std::string key = path;
    // The parameter is unsigned char because tolower is undefined for the negative values that
    // bytes of non-ASCII names can have as plain char.
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return key;
#else
    return path;
#endif
}

// With ".txt", NOTE.WP becomes NOTE.txt, or NOTE.WP.txt when keepExtension is set. That second
// form appends the extension as given, so it must bring its own dot. Normalizing makes a/./x and
// a/x one key when names are compared.
std::string OutputPath(const std::string& directory, const std::string& outputName,
                       std::string_view extension, bool keepExtension) {
    fs::path name = PathOf(outputName);
    if (keepExtension)
        name += PathOf(std::string(extension));
    else
        name.replace_extension(PathOf(std::string(extension)));
    return Utf8Of((PathOf(directory) / name).lexically_normal());
}

int OpenExclusive(const std::string& path) {
#if defined(_WIN32)
    int fd = -1;
    _wsopen_s(&fd, PathOf(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY, _SH_DENYNO,
              _S_IREAD | _S_IWRITE);
    return fd;
#else
    // O_EXCL with O_CREAT also fails on an existing symbolic link, even a dangling one. The umask
    // narrows 0666.
    return open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0666);
#endif
}

// "PID-N", N drawn at random: the form TARGET.PID-N.partial front ends
// know a stopped process's temporaries by, with an N no one can foretell.
std::string RandomSuffix() {
    thread_local std::mt19937_64 generator{std::random_device{}()};
#if defined(_WIN32)
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    return std::to_string(pid) + "-" + std::to_string(generator());
}

constexpr std::string_view kTemporaryEnd = ".partial";

bool AllDigits(std::string_view s) {
    // all_of is true for an empty range, so emptiness is tested apart; otherwise "12-" would pass
    // as PID-N.
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

InputIdentities::InputIdentities(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) Add(input);
}

void InputIdentities::Add(const Input& input) {
    // An input without an identity is left out and can never match. When two inputs are the same
    // file, emplace keeps the first name.
    if (input.identity) names_.emplace(*input.identity, input.name);
}

const std::string* InputIdentities::Find(const std::optional<FileIdentity>& identity) const {
    if (!identity) return nullptr;
    auto it = names_.find(*identity);
    return it == names_.end() ? nullptr : &it->second;
}

std::optional<int> StandardStreamOf(std::string_view path) {
    if (path == "-" || path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    constexpr std::string_view kFd = "/dev/fd/";
    if (path.substr(0, kFd.size()) == kFd && path.size() > kFd.size()) {
        int fd = -1;
        const char* end = path.data() + path.size();
        // The whole rest must be a number: "/dev/fd/3x" stops early and is no stream. On overflow
        // from_chars leaves fd at -1, so fd >= 1 refuses that as well as descriptor 0.
        if (std::from_chars(path.data() + kFd.size(), end, fd).ptr == end && fd >= 1) return fd;
    }
    return std::nullopt;
}

std::optional<std::string> CheckNotAnInput(const InputIdentities& inputs, const std::string& path,
                                           std::string_view role) {
    const std::optional<int> stream = StandardStreamOf(path);
    // A stream is identified by what its descriptor is open on, which catches a redirection onto
    // an input. Without an identity nothing matches and the output passes.
    const std::optional<FileIdentity> identity =
        stream ? IdentityOfDescriptor(*stream) : IdentityOf(path);
    if (const std::string* input = inputs.Find(identity))
        return path + ": the " + std::string(role) + " would overwrite the input " + *input;
    return std::nullopt;
}

std::optional<std::string> CheckStandardOutputNotAnInput(const InputIdentities& inputs) {
    if (const std::string* input = inputs.Find(IdentityOfDescriptor(1)))
        return "standard output: the output would overwrite the input " + *input;
    return std::nullopt;
}

bool NameOutputsIn(const std::string& directory, const std::vector<Input>& inputs,
                   std::string_view extension, std::vector<NamedOutput>* named,
                   std::string* error) {
    named->assign(inputs.size(), {});
    // Outputs that meet keep their input's extension; that may make them
    // meet others, which then keep theirs too.
    for (bool changed = true; changed;) {
        // Each pass renames everything from the flags so far. NOTE.WP, NOTE.WPF and NOTE.WP.OLD
        // first give NOTE.txt twice and NOTE.WP.txt; the first two then keep their extensions,
        // NOTE.WP.txt meets the third, and that becomes NOTE.WP.OLD.txt. Flags only turn on, so
        // the loop ends.
        changed = false;
        std::map<std::string, std::vector<size_t>> byPath;
        for (size_t i = 0; i < inputs.size(); ++i) {
            (*named)[i].path =
                OutputPath(directory, inputs[i].outputName, extension, (*named)[i].keptExtension);
            byPath[Collation((*named)[i].path)].push_back(i);
        }
        for (const auto& [path, users] : byPath) {
            if (users.size() < 2) continue;
            for (size_t i : users) {
                // A name without an extension has none to keep.
                const bool hasExtension = PathOf(inputs[i].outputName).has_extension();
                if (!(*named)[i].keptExtension && hasExtension) {
                    (*named)[i].keptExtension = true;
                    changed = true;
                }
            }
        }
        if (changed) continue;
        // Reached only when a pass changed nothing: names that still meet have already kept their
        // extension or have none. The error names the first two of one group.
        for (const auto& [path, users] : byPath) {
            if (users.size() < 2) continue;
            // Named as they would be without the extensions they keep.
            *error = inputs[users[0]].name + " and " + inputs[users[1]].name +
                     " would both write " +
                     OutputPath(directory, inputs[users[0]].outputName, extension, false);
            return false;
        }
    }
    return true;
}

std::FILE* CreateTemporaryBeside(const std::string& target, std::string* name, std::string* error) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = target;
        name->append(".").append(RandomSuffix()).append(kTemporaryEnd);
        const int fd = OpenExclusive(*name);
        if (fd < 0) {
            // Only a taken name is worth another draw; any other failure, such as a missing
            // folder, would repeat and is reported at once.
            if (errno == EEXIST) continue;
            *error = std::strerror(errno);
            return nullptr;
        }
#if defined(_WIN32)
        std::FILE* file = _fdopen(fd, "wb");
#else
        std::FILE* file = fdopen(fd, "wb");
#endif
        // The reason is saved before the cleanup, whose calls may change errno. The empty file is
        // removed here because the caller gets null and has no stream to close.
        if (file == nullptr) {
            *error = std::strerror(errno);
#if defined(_WIN32)
            _close(fd);
            _wremove(PathOf(*name).c_str());
#else
            close(fd);
            unlink(name->c_str());
#endif
        }
        return file;
    }
    *error = "no free temporary name beside it";
    return nullptr;
}

void IgnoreFileSizeSignal() {
#if defined(SIGXFSZ)
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

std::string TargetOfTemporary(std::string_view fileName) {
    if (!fileName.ends_with(kTemporaryEnd)) return {};
    fileName.remove_suffix(kTemporaryEnd.size());
    // For "NOTE.txt.4711-99.partial" the last dot left after the ending is cut splits off
    // "4711-99" and leaves "NOTE.txt". A dot at position 0 would leave an empty target name. Only
    // the form is judged, not whether the file or process exists.
    const size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const std::string_view suffix = fileName.substr(dot + 1);
    const size_t dash = suffix.find('-');
    if (dash == std::string_view::npos || !AllDigits(suffix.substr(0, dash)) ||
        !AllDigits(suffix.substr(dash + 1)))
        return {};
    return std::string(fileName.substr(0, dot));
}

}  // namespace ewp4host
