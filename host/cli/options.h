// The command line of ewp4.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

enum class Command { Text, Html, Markdown, Docx, Odt, Raw, Info };

// The conversion commands: one entry each.
struct ConversionCommand {
    const char* name;
    Command command;
    const char* extension;  // of the output files in a directory
    const char* summary;
};
inline constexpr ConversionCommand kConversions[] = {
    {"text", Command::Text, ".txt",
     "plain UTF-8 text: one line per paragraph, tabs as tabs, a form feed before a paragraph "
     "that starts a new page"},
    {"html", Command::Html, ".html", "one self-contained HTML5 page per document"},
    {"md", Command::Markdown, ".md", "CommonMark, with ~~strike-through~~"},
    {"docx", Command::Docx, ".docx", "a Word document (Office Open XML)"},
    {"odt", Command::Odt, ".odt", "an OpenDocument text"},
    {"raw", Command::Raw, ".trace", "the module's output calls, one line each, in call order"},
};

// The output file extension of a conversion command.
const char* Extension(Command command);

struct Options {
    Command command = Command::Text;
    std::vector<std::string> inputs;  // "-": standard input
    std::string output;               // -o: file (one input) or directory
    std::string modulePath;           // --module
    std::string indexPath;            // --index
    ewp4host::ParagraphRange range;
    bool rangeGiven = false;
    unsigned jobs = 1;          // -j
    bool placeholders = false;  // --fields placeholder
    bool quiet = false;         // -q: no progress bar, no summary
    bool force = false;         // --force: replace read-only outputs
    bool recursive = false;     // -r: the documents under folders
    bool noClobber = false;     // -n: skip outputs newer than their input
    bool json = false;          // info --json
    uint32_t bufferKb = 0;      // --buffer-kb
};

// Parses the command line. Prints help, the version, or a usage error
// itself and returns the exit code when there is nothing more to do.
std::optional<int> ParseCommandLine(int argc, char** argv, Options* options);

// The general help, as --help prints it.
std::string HelpText();

}  // namespace ewp4cli
