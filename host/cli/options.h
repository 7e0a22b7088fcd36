// The command line of ewp4.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/reading_index.h"

namespace ewp4cli {

// Exit codes; also the per-file result codes of a batch.
enum ExitCode : int {
    kOk = 0,
    kUsage = 2,
    kUnreadable = 3,   // an input file is missing or cannot be read
    kRefused = 4,      // an input file is not an Enable 4.x document
    kNoModule = 5,     // the module cannot be loaded
    kWriteFailed = 6,  // an output file cannot be written
    kOutOfRange = 7,   // --paragraphs starts after the document's last paragraph
    kOutOfMemory = 8,  // the module could not get memory for a document
};

enum class Command { Text, Html, Raw, Info, Help, Version, Markdown, Docx, Odt };

struct Options {
    Command command = Command::Help;
    std::vector<std::string> inputs;
    std::string output;      // -o: file (one input) or directory
    std::string modulePath;  // --module
    std::string indexPath;   // --index
    ewp4host::ParagraphRange range;
    bool rangeGiven = false;
    unsigned jobs = 1;          // -j
    bool placeholders = false;  // --fields placeholder
    bool quiet = false;         // -q: no progress bar, no summary
    uint32_t bufferKb = 0;      // --buffer-kb
};

// False with a message for a command line that cannot be used.
bool ParseOptions(int argc, char** argv, Options* options, std::string* error);
const char* HelpText();

}  // namespace ewp4cli
