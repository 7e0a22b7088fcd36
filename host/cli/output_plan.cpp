#include "host/cli/output_plan.h"

#include <filesystem>
#include <map>
#include <set>

#include "host/file_io.h"
#include "host/reading_index.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace ewp4cli {
namespace fs = std::filesystem;
using ewp4host::PathOf;
using ewp4host::Utf8Of;
namespace {

// The inputs by file identity: the same device and inode (after following
// links), not the same name. A path that does not exist is no input.
class InputFilesByIdentity {
public:
    explicit InputFilesByIdentity(const std::vector<Input>& inputs) {
#if defined(_WIN32)
        inputs_ = &inputs;
#else
        for (const Input& input : inputs) {
            struct stat info;
            if (stat(input.path.c_str(), &info) == 0)
                byId_.emplace(Id{info.st_dev, info.st_ino}, &input);
        }
#endif
    }

    // The input that `path` names, or null.
    const Input* At(const std::string& path) const {
#if defined(_WIN32)
        for (const Input& input : *inputs_) {
            std::error_code ec;
            if (fs::equivalent(PathOf(input.path), PathOf(path), ec) && !ec) return &input;
        }
        return nullptr;
#else
        struct stat info;
        if (stat(path.c_str(), &info) != 0) return nullptr;
        auto it = byId_.find(Id{info.st_dev, info.st_ino});
        return it == byId_.end() ? nullptr : it->second;
#endif
    }

private:
#if defined(_WIN32)
    const std::vector<Input>* inputs_ = nullptr;
#else
    using Id = std::pair<dev_t, ino_t>;
    std::map<Id, const Input*> byId_;
#endif
};

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return a == b || (fs::equivalent(PathOf(a), PathOf(b), ec) && !ec);
}

}  // namespace

bool PlanOutputs(const Options& options, const std::vector<Input>& inputs, OutputPlan* plan,
                 int* code, std::string* error) {
    *code = kUsage;
    plan->toStdout = options.output.empty();
    std::error_code ec;
    plan->toDirectory = !plan->toStdout && (options.inputs.size() > 1 || options.recursive ||
                                            fs::is_directory(PathOf(options.output), ec) ||
                                            options.output.back() == '/');
    plan->targets.assign(inputs.size(), "");
    if (plan->toDirectory) {
        std::map<std::string, std::string> seen;
        for (size_t i = 0; i < inputs.size(); ++i) {
            fs::path name = PathOf(inputs[i].outputName);
            name.replace_extension(Extension(options.command));
            plan->targets[i] = Utf8Of((PathOf(options.output) / name).lexically_normal());
            auto [it, added] = seen.emplace(plan->targets[i], inputs[i].name);
            if (!added) {
                *error =
                    it->second + " and " + inputs[i].name + " would both write " + plan->targets[i];
                return false;
            }
        }
    } else if (!plan->toStdout) {
        plan->targets[0] = options.output;
    }
    const InputFilesByIdentity byIdentity(inputs);
    for (const std::string& target : plan->targets) {
        if (target.empty()) continue;
        if (const Input* input = byIdentity.At(target)) {
            *error = target + ": the output would overwrite the input " + input->name;
            return false;
        }
    }
    if (!options.indexPath.empty()) {
        if (const Input* input = byIdentity.At(options.indexPath)) {
            *error = options.indexPath + ": the index would overwrite the input " + input->name;
            return false;
        }
        for (const std::string& target : plan->targets) {
            if (!target.empty() && SameFile(target, options.indexPath)) {
                *error = options.indexPath + ": the index and the output are the same file";
                return false;
            }
        }
        if (fs::exists(PathOf(options.indexPath), ec) &&
            !ewp4host::ReadingIndex::IsIndexFile(options.indexPath)) {
            *error = options.indexPath +
                     ": is not an index file; --index writes only a new file or an index";
            return false;
        }
    }
    if (plan->toDirectory) {
        // Made only once the command line is known to be usable; with -r the
        // folders below too.
        std::set<fs::path> folders{PathOf(options.output)};
        for (const std::string& target : plan->targets)
            folders.insert(PathOf(target).parent_path());
        for (const fs::path& folder : folders) {
            fs::create_directories(folder, ec);
            std::error_code notADirectory;
            if (!fs::is_directory(folder, notADirectory)) {
                *code = kWriteFailed;
                *error = Utf8Of(folder) + ": cannot create the output directory: " +
                         (ec ? ec.message() : "a file is in the way");
                return false;
            }
        }
    }
    return true;
}

}  // namespace ewp4cli
