#include "host/cli/options.h"

#include <charconv>
#include <cstring>

namespace ewp4cli {
namespace {

bool Number(std::string_view text, uint32_t* out) {
    if (text.empty()) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return ec == std::errc() && end == text.data() + text.size();
}

// "A-B", "A-" (to the end) or "A" (one paragraph), counted from 1.
bool Range(std::string_view text, ewp4host::ParagraphRange* range) {
    size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!Number(text, &range->first)) return false;
        range->last = range->first;
    } else {
        if (!Number(text.substr(0, dash), &range->first)) return false;
        std::string_view last = text.substr(dash + 1);
        range->last = 0;
        if (!last.empty() && !Number(last, &range->last)) return false;
    }
    return range->first >= 1 && (range->last == 0 || range->last >= range->first);
}

}  // namespace

bool ParseOptions(int argc, char** argv, Options* options, std::string* error) {
    if (argc < 2) {
        options->command = Command::Help;
        return true;
    }
    std::string_view command = argv[1];
    if (command == "text")
        options->command = Command::Text;
    else if (command == "html")
        options->command = Command::Html;
    else if (command == "raw")
        options->command = Command::Raw;
    else if (command == "md")
        options->command = Command::Markdown;
    else if (command == "docx")
        options->command = Command::Docx;
    else if (command == "odt")
        options->command = Command::Odt;
    else if (command == "info")
        options->command = Command::Info;
    else if (command == "help" || command == "--help" || command == "-h")
        options->command = Command::Help;
    else if (command == "--version")
        options->command = Command::Version;
    else {
        *error = "unknown command '" + std::string(command) + "' (try ewp4 --help)";
        return false;
    }
    bool onlyFiles = false;
    for (int i = 2; i < argc; ++i) {
        std::string_view arg = argv[i];
        // The option's value, the next argument.
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) {
                *error = std::string(arg) + " needs a value";
                return false;
            }
            *out = argv[++i];
            return true;
        };
        std::string text;
        if (arg.empty() || (arg == "-" && !onlyFiles)) {
            // The module seeks in its input, so a document is always a file.
            *error = arg.empty() ? "an empty argument is no file name"
                                 : "'-': standard input is not read; name a file (./- for one "
                                   "called '-')";
            return false;
        } else if (onlyFiles || arg[0] != '-') {
            options->inputs.emplace_back(arg);
        } else if (arg == "--") {
            onlyFiles = true;
        } else if (arg == "-h" || arg == "--help") {
            options->command = Command::Help;
            return true;
        } else if (arg == "-o" || arg == "--output") {
            if (!value(&options->output)) return false;
        } else if (arg == "--module") {
            if (!value(&options->modulePath)) return false;
        } else if (arg == "--index") {
            if (!value(&options->indexPath)) return false;
        } else if (arg == "--paragraphs") {
            if (!value(&text)) return false;
            if (!Range(text, &options->range)) {
                *error = "--paragraphs takes A-B, A- or A, counted from 1 (got '" + text + "')";
                return false;
            }
            options->rangeGiven = true;
        } else if (arg == "-j" || arg == "--jobs") {
            uint32_t jobs = 0;
            if (!value(&text)) return false;
            if (!Number(text, &jobs) || jobs == 0 || jobs > 256) {
                *error = "-j takes a number of threads from 1 to 256";
                return false;
            }
            options->jobs = jobs;
        } else if (arg == "--fields") {
            if (!value(&text)) return false;
            if (text != "now" && text != "placeholder") {
                *error = "--fields takes 'now' or 'placeholder'";
                return false;
            }
            options->placeholders = text == "placeholder";
        } else if (arg == "--buffer-kb") {
            if (!value(&text)) return false;
            if (!Number(text, &options->bufferKb) || options->bufferKb == 0 ||
                options->bufferKb > 65536) {
                *error = "--buffer-kb takes a size from 1 to 65536";
                return false;
            }
        } else if (arg == "-q" || arg == "--quiet") {
            options->quiet = true;
        } else {
            *error = "unknown option '" + std::string(arg) + "' (try ewp4 --help)";
            return false;
        }
    }
    if (options->command == Command::Help || options->command == Command::Version) return true;
    if (options->inputs.empty()) {
        *error = "no input file (try ewp4 --help)";
        return false;
    }
    if (options->command == Command::Info &&
        (options->rangeGiven || !options->output.empty() || !options->indexPath.empty())) {
        *error = "info takes only files (and --module)";
        return false;
    }
    if (!options->indexPath.empty() && options->inputs.size() != 1) {
        *error = "--index serves one input file";
        return false;
    }
    if (options->inputs.size() > 1 && options->command != Command::Info &&
        options->output.empty()) {
        *error = "several input files need -o DIR";
        return false;
    }
    return true;
}

const char* HelpText() {
    return R"(usage: ewp4 COMMAND [OPTIONS] FILE...

Converts Enable Word Processor 4.x documents through the filter module.

Commands:
  text FILE...   plain UTF-8 text: one line per paragraph, tabs as tabs, a form
                 feed before a paragraph that starts a new page
  html FILE...   one self-contained HTML5 page per document
  md FILE...     Markdown (CommonMark, ~~strike-through~~)
  docx FILE...   a Word document (Office Open XML)
  odt FILE...    an OpenDocument text document
  raw FILE...    the module's output calls, one line each, in call order
  info FILE...   whether each file is an Enable 4.x document, its text start,
                 font table and record counts

Options:
  -o PATH          output file (one input) or directory (created if missing);
                   several inputs need a directory. Default: standard output
  -j N             convert N files at once, in threads (default 1)
  --paragraphs R   only paragraphs R: A-B, A- (to the end) or A; from 1
  --index FILE     keep the reading-point index of the (one) input in FILE, so
                   later --paragraphs reads start near the range
  --fields MODE    date and time fields: 'now' (the conversion's date and time,
                   the default) or 'placeholder' ([date], [time])
  --module PATH    the module library; default: $EWP4_MODULE, then beside the
                   ewp4 executable, then the installed library directory
  --buffer-kb N    stream buffer size the module is offered (default 2)
  -q, --quiet      no progress bar and no summary
  -h, --help       this text;  --version  the version

Text: document bytes are code page 437 (the DOS character set); bytes above
127 and the graphic characters below 32 are mapped from it to Unicode.

Exit status (for several files: the code of the first file that failed):
  0  every file converted      5  the module cannot be loaded
  2  bad command line          6  an output file cannot be written
  3  a file is missing or      7  --paragraphs starts after the last paragraph
     cannot be read            8  the module ran out of memory
  4  a file is not an Enable 4.x document (refused)
)";
}

}  // namespace ewp4cli
