/*
 * Turns the names on the command line into the list of inputs, in the order given. Resolve copies
 * "-" to a temporary file, expands a folder into its documents when the recursive option is set,
 * and takes other names as files without opening them. The object owns the copy and deletes it at
 * the end, so it must outlive whatever reads the list.
 */
#include "host/cli/inputs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host/file_io.h"
#include "host/output_file.h"
#include "host/output_safety.h"
#include "host/tree.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

namespace ewp4cli {
namespace fs = std::filesystem;
InputFiles::~InputFiles() {
    if (standardInputCopy_.empty()) return;
    std::error_code ec;
    fs::remove(ewp4host::PathOf(standardInputCopy_), ec);
    // Forgotten only after the removal, so a signal in between still finds the file listed.
    ewp4host::ForgetTemporaryFile(standardInputCopy_);
}

bool InputFiles::CopyStandardInput(Input* input, std::string* error) {
    // What standard input is, for the output checks; not its copy.
    input->identity = ewp4host::IdentityOfDescriptor(0);
#if defined(_WIN32)
    // Text mode would change CR LF pairs and stop at a 0x1A byte.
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
        // An empty path tells the destructor that there is no copy to remove.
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
    // fclose writes out what is still buffered, so its result counts; it stands first so that the
    // file is closed even after an earlier failure.
    ok = std::fclose(copy) == 0 && ok;
    if (!ok) {
        *error = std::string("standard input: cannot copy it: ") + std::strerror(copyError);
        return false;
    }
    input->kind = Input::Kind::StandardInput;
    input->path = standardInputCopy_;
    input->name = "standard input";
    input->outputName = "standard-input";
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
            std::vector<Input> found = ewp4host::DocumentsUnder(module, given);
            for (Input& input : found) inputs_.push_back(std::move(input));
        } else {
            inputs_.push_back(Input::File(given));
        }
    }
    return true;
}

}  // namespace ewp4cli
