#include "host/cli/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/file_io.h"
#include "host/output_file.h"
#include "host/output_safety.h"
#include "host/session.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace ewp4cli {
namespace fs = std::filesystem;
namespace {

bool IsDocument(const ewp4host::Module& module, const fs::path& path) {
    ewp4host::Session session(module, nullptr);
    std::string why;
    return session.Open(ewp4host::Utf8Of(path), &why) == ewp4host::OpenStatus::Ok;
}

// The documents under `folder`, as the module recognises them, in name order.
bool DocumentsUnder(const ewp4host::Module& module, const fs::path& folder,
                    std::vector<Input>* found, std::string* error) {
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator
             it(folder, fs::directory_options::skip_permission_denied, ec),
         end;
         !ec && it != end; it.increment(ec)) {
        std::error_code notRegular;
        if (it->is_regular_file(notRegular)) files.push_back(it->path());
    }
    if (ec) {
        *error = ewp4host::Utf8Of(folder) + ": " + ec.message();
        return false;
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
        if (IsDocument(module, file))
            found->push_back(
                {file.string(), file.string(), file.lexically_relative(folder).string()});
    return true;
}

}  // namespace

InputFiles::~InputFiles() {
    if (standardInputCopy_.empty()) return;
    std::error_code ec;
    fs::remove(ewp4host::PathOf(standardInputCopy_), ec);
    ewp4host::ForgetTemporaryFile(standardInputCopy_);
}

bool InputFiles::CopyStandardInput(Input* input, std::string* error) {
#if defined(_WIN32)
    _setmode(_fileno(stdin), _O_BINARY);
#endif
    std::error_code ec;
    fs::path folder = fs::temp_directory_path(ec);
    if (ec) folder = ".";
    std::string why;
    std::FILE* copy = ewp4host::CreateTemporaryBeside(
        ewp4host::Utf8Of(folder / "ewp4-standard-input"), &standardInputCopy_, &why);
    if (copy == nullptr) {
        *error = "standard input: cannot copy it to " + ewp4host::Utf8Of(folder) + ": " + why;
        standardInputCopy_.clear();
        return false;
    }
    ewp4host::RegisterTemporaryFile(standardInputCopy_);
    char chunk[65536];
    bool ok = true;
    for (size_t got; ok && (got = std::fread(chunk, 1, sizeof chunk, stdin)) > 0;)
        ok = std::fwrite(chunk, 1, got, copy) == got;
    const int copyError = errno;
    ok = !std::ferror(stdin) && ok;
    ok = std::fclose(copy) == 0 && ok;
    if (!ok) {
        *error = std::string("standard input: cannot copy it: ") + std::strerror(copyError);
        return false;
    }
    *input = {standardInputCopy_, "standard input", "standard-input"};
    return true;
}

bool InputFiles::Resolve(const ewp4host::Module& module, const Options& options, int* code,
                         std::string* error) {
    for (const std::string& given : options.inputs) {
        std::error_code ec;
        if (given == "-") {
            Input input;
            *code = kUnreadable;
            if (!CopyStandardInput(&input, error)) return false;
            inputs_.push_back(input);
        } else if (options.recursive && fs::is_directory(ewp4host::PathOf(given), ec)) {
            *code = kUnreadable;
            if (!DocumentsUnder(module, ewp4host::PathOf(given), &inputs_, error)) return false;
        } else {
            inputs_.push_back({given, given, ewp4host::Utf8Of(ewp4host::PathOf(given).filename())});
        }
    }
    return true;
}

}  // namespace ewp4cli
