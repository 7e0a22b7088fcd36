/*
 * Decides where each input's result goes, and refuses the whole run before the output directory is
 * made if a path is unusable. The choice between standard output, a directory and one file comes
 * first, and the targets follow from it. Those targets, together with the record file that -n
 * needs, are then checked against the inputs. Failures count as usage errors until the directory
 * is created, when the code becomes a write failure.
 */
#include "host/cli/output_plan.h"

#include <filesystem>

#include "host/convert_document.h"
#include "host/file_io.h"
#include "host/output_safety.h"
#include "host/up_to_date.h"

namespace ewp4cli {
namespace fs = std::filesystem;
using ewp4host::PathOf;
using ewp4host::Utf8Of;

bool PlanOutputs(const Options& options, const std::vector<Input>& inputs, OutputPlan* plan,
                 int* code, std::string* error) {
    *code = kUsage;
    // '-' and /dev/stdout are standard output itself.
    plan->toStdout = options.output.empty() || ewp4host::StandardStreamOf(options.output) == 1;
    std::error_code ec;
    // An empty output has already counted as standard output, so back() has a character to read. A
    // path that does not exist is no directory unless it ends in a slash.
    plan->toDirectory = !plan->toStdout && (options.inputs.size() > 1 || options.recursive ||
                                            fs::is_directory(PathOf(options.output), ec) ||
                                            options.output.back() == '/');
    plan->targets.assign(inputs.size(), "");
    if (plan->toDirectory) {
        std::vector<ewp4host::NamedOutput> named;
        if (!ewp4host::NameOutputsIn(options.output, inputs, options.format->extension, &named,
                                     error))
            return false;
        for (size_t i = 0; i < inputs.size(); ++i) {
            plan->targets[i] = named[i].path;
            if (named[i].keptExtension) plan->keptExtension.push_back(named[i].path);
        }
    } else if (!plan->toStdout) {
        // Relies on there being at least one input.
        plan->targets[0] = options.output;
    }
    std::vector<std::string> written = plan->targets;
    // Noted only when asked: -n both trusts and keeps the record.
    if (options.noClobber && plan->toDirectory) {
        plan->recordFolder = options.output;
    } else if (options.noClobber && !plan->toStdout &&
               !ewp4host::StandardStreamOf(options.output)) {
        // Beside a file, not a device's folder.
        const fs::file_status status = fs::status(PathOf(options.output), ec);
        // A new or regular file gets a record in its folder, while something like /dev/null gets
        // none.
        if (!fs::exists(status) || fs::is_regular_file(status)) {
            // A bare name such as "out.txt" has no parent path, so the current folder is used.
            const fs::path folder = PathOf(options.output).parent_path();
            plan->recordFolder = Utf8Of(folder.empty() ? fs::path(".") : folder);
        }
    }
    // The record is written as well, so it must not be one of the inputs either.
    if (!plan->recordFolder.empty())
        written.push_back(Utf8Of(PathOf(plan->recordFolder) / ewp4host::kRecordFileName));
    if (std::optional<std::string> unsafe =
            ewp4host::CheckOutputs(ewp4host::InputIdentities(inputs), written, options.indexPath)) {
        *error = *unsafe;
        return false;
    }
    if (plan->toDirectory) {
        // Made only once the command line is known to be usable; the folders
        // below it are made as their files are converted.
        const fs::path folder = PathOf(options.output);
        // The result is judged by whether the folder exists afterwards; the error code only
        // supplies the message.
        fs::create_directories(folder, ec);
        std::error_code notADirectory;
        if (!fs::is_directory(folder, notADirectory)) {
            *code = kWriteFailed;
            *error = Utf8Of(folder) + ": cannot create the output directory: " +
                     (ec ? ec.message() : "a file is in the way");
            return false;
        }
    }
    return true;
}

}  // namespace ewp4cli
