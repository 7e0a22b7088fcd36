// The command line of ewp4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/formats.h"
#include "host/outcome.h"
#include "host/reading_index.h"

namespace ewp4cli {

// Exit codes (host/outcome.h); also the per-file result codes of a batch.
using ewp4host::ExitCode;
using ewp4host::kDamaged;
using ewp4host::kNoModule;
using ewp4host::kOk;
using ewp4host::kOutOfMemory;
using ewp4host::kOutOfRange;
using ewp4host::kRefused;
using ewp4host::kUnreadable;
using ewp4host::kUsage;
using ewp4host::kWriteFailed;

struct Options {
    // The conversion command's format (host/formats.h); null for info.
    const ewp4host::FormatEntry* format = nullptr;
    std::vector<std::string> inputs;  // "-": standard input
    std::string output;               // -o: file (one input) or directory
    std::string modulePath;           // --module
    std::string indexPath;            // --index
    ewp4host::ParagraphRange range;
    bool rangeGiven = false;    // --paragraphs: its reading points are kept
    unsigned jobs = 1;          // -j
    bool placeholders = false;  // --fields placeholder
    bool quiet = false;         // -q: no progress bar, no summary
    bool force = false;         // --force: replace read-only outputs
    bool recursive = false;     // -r: the documents under folders
    bool noClobber = false;     // -n: skip outputs made cleanly from this same input
    bool json = false;          // info --json
    uint32_t bufferKb = 0;      // --buffer-kb
};

// Parses the command line. Prints help, the version, or a usage error
// itself and returns the exit code when there is nothing more to do.
std::optional<int> ParseCommandLine(int argc, char** argv, Options* options);

// The general help, as --help prints it.
std::string HelpText();

}  // namespace ewp4cli
