#include "host/tree.h"

#include <algorithm>
#include <filesystem>

#include "host/file_io.h"
#include "host/session.h"

namespace ewp4host {
namespace fs = std::filesystem;
namespace {

struct Walk {
    const Module& module;
    const fs::path& root;
    std::vector<Input>* found;

    void Add(const fs::path& path, std::string unreadable) {
        Input input =
            Input::FileIn(Utf8Of(path), Utf8Of(path), Utf8Of(path.lexically_relative(root)));
        input.unreadable = std::move(unreadable);
        found->push_back(std::move(input));
    }

    // A file the module opens is a document; one it cannot read is named.
    void File(const fs::path& path) {
        Session session(module, nullptr);
        std::string why;
        switch (session.Open(Utf8Of(path), &why)) {
            case OpenStatus::Ok: Add(path, ""); break;
            case OpenStatus::Unreadable:
            case OpenStatus::NoMemory: Add(path, why); break;
            case OpenStatus::Refused: break;
        }
    }

    void Folder(const fs::path& folder) {
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) {
            Add(folder, "cannot be entered: " + ec.message());
            return;
        }
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            std::error_code statusError;
            const fs::file_status status = entry.symlink_status(statusError);
            if (statusError) {
                Add(entry.path(), statusError.message());
            } else if (fs::is_directory(status)) {
                Folder(entry.path());
            } else if (fs::is_symlink(status)) {
                std::error_code targetError;
                const fs::file_status target = fs::status(entry.path(), targetError);
                if (fs::is_regular_file(target)) File(entry.path());
            } else if (fs::is_regular_file(status)) {
                File(entry.path());
            }
        }
    }
};

}  // namespace

std::vector<Input> DocumentsUnder(const Module& module, const std::string& folder) {
    std::vector<Input> found;
    const fs::path root = PathOf(folder);
    Walk{module, root, &found}.Folder(root);
    return found;
}

}  // namespace ewp4host
