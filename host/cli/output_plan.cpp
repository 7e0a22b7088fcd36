#include "host/cli/output_plan.h"

#include <filesystem>
#include <map>

#include "host/reading_index.h"

namespace ewp4cli {
namespace fs = std::filesystem;

namespace {

// The same file: the same device and inode (after following links), not the
// same name. A path that does not exist is no input.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

// The input that `path` would overwrite, or null.
const std::string* InputAt(const Options& options, const std::string& path) {
    for (const std::string& input : options.inputs)
        if (SameFile(input, path)) return &input;
    return nullptr;
}

}  // namespace

bool PlanOutputs(const Options& options, OutputPlan* plan, int* code, std::string* error) {
    *code = kUsage;
    plan->toStdout = options.output.empty();
    std::error_code ec;
    plan->toDirectory =
        !plan->toStdout && (options.inputs.size() > 1 || fs::is_directory(options.output, ec) ||
                            options.output.back() == '/');
    plan->targets.assign(options.inputs.size(), "");
    if (plan->toDirectory) {
        std::map<std::string, std::string> seen;
        for (size_t i = 0; i < options.inputs.size(); ++i) {
            fs::path name = fs::path(options.inputs[i]).filename();
            name.replace_extension(Extension(options.command));
            plan->targets[i] = (fs::path(options.output) / name).string();
            auto [it, added] = seen.emplace(plan->targets[i], options.inputs[i]);
            if (!added) {
                *error = it->second + " and " + options.inputs[i] + " would both write " +
                         plan->targets[i];
                return false;
            }
        }
    } else if (!plan->toStdout) {
        plan->targets[0] = options.output;
    }
    for (const std::string& target : plan->targets) {
        if (target.empty()) continue;
        if (const std::string* input = InputAt(options, target)) {
            *error = target + ": the output would overwrite the input " + *input;
            return false;
        }
    }
    if (!options.indexPath.empty()) {
        if (const std::string* input = InputAt(options, options.indexPath)) {
            *error = options.indexPath + ": the index would overwrite the input " + *input;
            return false;
        }
        for (const std::string& target : plan->targets) {
            if (!target.empty() &&
                (target == options.indexPath || SameFile(target, options.indexPath))) {
                *error = options.indexPath + ": the index and the output are the same file";
                return false;
            }
        }
        if (fs::exists(options.indexPath, ec) &&
            !ewp4host::ReadingIndex::IsIndexFile(options.indexPath)) {
            *error = options.indexPath +
                     ": is not an index file; --index writes only a new file or an index";
            return false;
        }
    }
    if (plan->toDirectory) {
        // Made only once the command line is known to be usable.
        fs::create_directories(options.output, ec);
        std::error_code notADirectory;
        if (!fs::is_directory(options.output, notADirectory)) {
            *code = kWriteFailed;
            *error = options.output + ": cannot create the output directory: " +
                     (ec ? ec.message() : "a file is in the way");
            return false;
        }
    }
    return true;
}

}  // namespace ewp4cli
