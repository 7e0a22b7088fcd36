/*
 * Walks a folder depth first and gathers an Input for each document, and one with a reason for
 * each entry that cannot be read. Folder sorts a directory's entries and sends each, by its own
 * status, to Folder, Link, File or straight to Add. They share one result vector, and a non-empty
 * `unreadable` marks an entry as failed.
 */
#include "host/tree.h"

#include <algorithm>
#include <filesystem>

#include "host/file_io.h"
#include "host/session.h"

namespace ewp4host {
namespace fs = std::filesystem;
namespace {

// Why a file that is no regular file is not read: it has no end to read to.
std::string NotRegular(const fs::file_status& status) {
    // The last case takes whatever is left, so callers rule out regular files, folders and links
    // first.
    const char* kind = fs::is_fifo(status)     ? "a named pipe (FIFO)"
                       : fs::is_socket(status) ? "a socket"
                                               : "a device";
    return std::string("not a regular file: ") + kind;
}

// Holds references and a pointer only, so the module, root, options and vector must outlive it.
struct Walk {
    const Module& module;
    const fs::path& root;
    const TreeWalk& options;
    std::vector<Input>* found;

    void Add(const fs::path& path, std::string unreadable) {
        Input input =
            Input::FileIn(Utf8Of(path), Utf8Of(path), Utf8Of(path.lexically_relative(root)));
        input.unreadable = std::move(unreadable);
        found->push_back(std::move(input));
    }

    bool Skipped(const fs::path& path) const {
        if (options.skip.empty()) return false;
        // Compares identities, not names. An entry whose identity cannot be had is not skipped, so
        // the walk still reports it.
        const std::optional<FileIdentity> identity = IdentityOf(Utf8Of(path));
        return identity &&
               std::find(options.skip.begin(), options.skip.end(), *identity) != options.skip.end();
    }

    // A file the module opens is a document; one it cannot read is named.
    void File(const fs::path& path) {
        if (options.everyFile) return Add(path, "");
        Session session(module, nullptr);
        std::string why;
        switch (session.Open(Utf8Of(path), &why)) {
            case OpenStatus::Ok: Add(path, ""); break;
            case OpenStatus::Unreadable:
            case OpenStatus::NoMemory: Add(path, why); break;
            case OpenStatus::Refused: break;
        }
    }

    // What a link reaches: a file is read, a folder is not followed.
    void Link(const fs::path& path) {
        // Follows the link. A target that exists but cannot be reached, or a loop of links, leaves
        // its error in `ec`.
        std::error_code ec;
        const fs::file_status target = fs::status(path, ec);
        if (!fs::exists(target))
            Add(path, ec && ec != std::errc::no_such_file_or_directory
                          ? ec.message()
                          : "a link to nothing (dangling)");
        else if (fs::is_regular_file(target))
            File(path);
        else if (!fs::is_directory(target))
            Add(path, NotRegular(target));
    }

    void Folder(const fs::path& folder) {
        std::error_code ec;
        std::vector<fs::directory_entry> entries;
        // A failed increment also ends the loop. The entries gathered so far are then dropped and
        // the folder stands as one failure.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(*it);
        if (ec) {
            Add(folder, "cannot be entered: " + ec.message());
            return;
        }
        // Directory order is unspecified; sorting makes the result repeatable.
        std::sort(entries.begin(), entries.end());
        for (const fs::directory_entry& entry : entries) {
            if (Skipped(entry.path())) continue;
            std::error_code statusError;
            // The entry's own status: following links here would take a link to a folder for a
            // folder, and could recurse without end.
            const fs::file_status status = entry.symlink_status(statusError);
            if (statusError)
                Add(entry.path(), statusError.message());
            else if (fs::is_directory(status))
                Folder(entry.path());
            else if (fs::is_symlink(status))
                Link(entry.path());
            else if (fs::is_regular_file(status))
                File(entry.path());
            else
                Add(entry.path(), NotRegular(status));
        }
    }
};

}  // namespace

std::vector<Input> DocumentsUnder(const Module& module, const std::string& folder,
                                  const TreeWalk& walk) {
    std::vector<Input> found;
    const fs::path root = PathOf(folder);
    // The root gets neither the link test nor the skip test, so a link to a folder is entered when
    // it is the root.
    Walk{module, root, walk, &found}.Folder(root);
    return found;
}

}  // namespace ewp4host
