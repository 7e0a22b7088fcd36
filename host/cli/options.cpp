#include "host/cli/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <limits>

#include "host/cli/standard_output.h"

namespace ewp4cli {
namespace {

// A paragraph number: digits, at most 2^32 - 1.
std::optional<uint32_t> Number(std::string_view text, std::string* error) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        *error =
            "--paragraphs takes A-B, A- or A, counted from 1 (got '" + std::string(text) + "')";
        return std::nullopt;
    }
    if (ec == std::errc::result_out_of_range || value > std::numeric_limits<uint32_t>::max()) {
        *error = "--paragraphs: " + std::string(text) + " is too large (at most 4294967295)";
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

// "A-B", "A-" (to the end) or "A" (one paragraph), counted from 1.
bool Range(std::string_view text, ewp4host::ParagraphRange* range, std::string* error) {
    const size_t dash = text.find('-');
    auto first = Number(text.substr(0, dash), error);
    if (!first) return false;
    range->first = *first;
    range->last = *first;
    if (dash != std::string_view::npos) {
        std::string_view last = text.substr(dash + 1);
        range->last = 0;
        if (!last.empty()) {
            auto number = Number(last, error);
            if (!number) return false;
            range->last = *number;
        }
    }
    if (range->first == 0 || (range->last != 0 && range->last < range->first)) {
        *error = "--paragraphs takes A-B, A- or A, counted from 1, with A <= B (got '" +
                 std::string(text) + "')";
        return false;
    }
    return true;
}

struct Texts {
    std::string paragraphs;
    std::string fields = "now";
    std::string helpTopic;
};

void AddModuleOptions(CLI::App* command, Options* options) {
    command
        ->add_option("--module", options->modulePath,
                     "the module library; default: $EWP4_MODULE, then beside the ewp4 "
                     "executable, then the installed library directory")
        ->type_name("PATH");
}

void AddInputs(CLI::App* command, Options* options) {
    command
        ->add_option("FILE", options->inputs,
                     "documents; with -r also folders; '-' reads standard input")
        ->type_name("");
}

CLI::App* AddConversion(CLI::App& app, const ConversionCommand& conversion, Options* options,
                        Texts* texts) {
    CLI::App* command = app.add_subcommand(conversion.name, conversion.summary);
    command->callback([options, conversion] { options->command = conversion.command; });
    command
        ->add_option("-o,--output", options->output,
                     "write to PATH: a file for one input; a directory (made if missing) "
                     "for several inputs, -r, or a PATH ending in / or naming a directory. "
                     "Default: standard output")
        ->type_name("PATH");
    command->add_option("-j,--jobs", options->jobs, "convert N files at once, in threads (1-256)")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    command
        ->add_option("--paragraphs", texts->paragraphs,
                     "only paragraphs A-B, A- (to the end) or A, counted from 1")
        ->type_name("RANGE");
    command
        ->add_option("--index", options->indexPath,
                     "keep the reading points of the one input in FILE, so later "
                     "--paragraphs reads start near the range")
        ->type_name("FILE");
    command
        ->add_option("--fields", texts->fields,
                     "date and time fields: 'now' (the conversion's date and time, or "
                     "$SOURCE_DATE_EPOCH) or 'placeholder' ([date], [time])")
        ->type_name("MODE")
        ->check(CLI::IsMember({"now", "placeholder"}));
    command->add_flag("-r,--recursive", options->recursive,
                      "convert every document under the given folders into -o DIR, with "
                      "the same relative paths");
    command->add_flag("-n,--no-clobber", options->noClobber,
                      "skip outputs that exist and are newer than their input");
    command->add_flag("-f,--force", options->force, "replace an output even when it is read-only");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar and no summary");
    command
        ->add_option("--buffer-kb", options->bufferKb,
                     "stream buffer size the module is offered (1-65536, default 2)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u));
    AddModuleOptions(command, options);
    AddInputs(command, options);
    return command;
}

// What the parser cannot say: how the options fit together.
bool Check(Options* options, const Texts& texts, std::string* error) {
    const bool conversion = options->command != Command::Info;
    if (conversion) {
        options->placeholders = texts.fields == "placeholder";
        if (!texts.paragraphs.empty()) {
            if (!Range(texts.paragraphs, &options->range, error)) return false;
            options->rangeGiven = true;
        }
    }
    if (options->inputs.empty()) {
        *error = "no input file";
        return false;
    }
    for (const std::string& input : options->inputs) {
        if (input.empty()) {
            *error = "an empty argument is no file name";
            return false;
        }
        if (input == "-" && (options->inputs.size() > 1 || options->recursive)) {
            *error = "'-' (standard input) is the one input when given (./- names a file)";
            return false;
        }
    }
    if (!conversion) return true;
    const bool several = options->inputs.size() > 1 || options->recursive;
    if (!options->indexPath.empty() && (several || options->inputs[0] == "-")) {
        *error = "--index serves one input file, named (not standard input)";
        return false;
    }
    if (several && options->output.empty()) {
        *error = "several input files (or -r) need -o DIR";
        return false;
    }
    if (options->noClobber && options->output.empty()) {
        *error = "-n skips existing outputs: it needs -o";
        return false;
    }
    return true;
}

CLI::App* CommandNamed(CLI::App& app, const std::string& name) {
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        if (command->get_name() == name) return command;
    return nullptr;
}

void PrintUsageError(const std::string& command, const std::string& message) {
    const std::string name = command.empty() ? "" : " " + command;
    const std::string topic = command == "help" ? "" : name;
    std::fprintf(stderr, "ewp4%s: %s (try 'ewp4 help%s')\n", name.c_str(), message.c_str(),
                 topic.c_str());
}

}  // namespace

const char* Extension(Command command) {
    for (const ConversionCommand& conversion : kConversions)
        if (conversion.command == command) return conversion.extension;
    return ".txt";
}

std::optional<int> ParseCommandLine(int argc, char** argv, Options* options) {
    if (argc < 2) {
        std::fputs(
            "usage: ewp4 COMMAND [OPTIONS] FILE...  (commands: text, html, md, docx, odt, raw, "
            "info, help; 'ewp4 help' says more)\n",
            stderr);
        return kUsage;
    }
    CLI::App app("Converts Enable Word Processor 4.x documents.", "ewp4");
    app.set_help_flag("-h,--help", "print this help and exit");
    bool version = false;
    app.add_flag("-V,--version", version, "print the version and exit");
    Texts texts;
    for (const ConversionCommand& conversion : kConversions)
        AddConversion(app, conversion, options, &texts);
    CLI::App* info = app.add_subcommand("info", "what each file is; --json for scripts");
    info->callback([options] { options->command = Command::Info; });
    info->add_flag("--json", options->json, "one JSON object per file, one per line");
    info->add_flag("-r,--recursive", options->recursive, "every document under the given folders");
    AddModuleOptions(info, options);
    AddInputs(info, options);
    CLI::App* help = app.add_subcommand("help", "the help of ewp4 or of one command");
    help->add_option("COMMAND", texts.helpTopic, "a command")->type_name("");
    app.require_subcommand(0, 1);

    const std::string first = argv[1];
    if (!first.empty() && first[0] != '-' && CommandNamed(app, first) == nullptr) {
        PrintUsageError("", "unknown command '" + first + "'");
        return kUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        WriteStandardOutput(chosen.empty() ? HelpText() : chosen[0]->help("ewp4"));
        return kOk;
    } catch (const CLI::ParseError& e) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        PrintUsageError(chosen.empty() ? "" : chosen[0]->get_name(), e.what());
        return kUsage;
    }
    if (version) {
        WriteStandardOutput("ewp4 " EWP4_VERSION "\n");
        return kOk;
    }
    if (help->parsed()) {
        if (texts.helpTopic.empty() || texts.helpTopic == "help") {
            WriteStandardOutput(HelpText());
            return kOk;
        }
        CLI::App* topic = CommandNamed(app, texts.helpTopic);
        if (topic == nullptr) {
            PrintUsageError("help", "unknown command '" + texts.helpTopic + "'");
            return kUsage;
        }
        WriteStandardOutput(topic->help("ewp4"));
        return kOk;
    }
    if (app.get_subcommands().empty()) {
        PrintUsageError("", "no command");
        return kUsage;
    }
    std::string error;
    if (!Check(options, texts, &error)) {
        PrintUsageError(app.get_subcommands()[0]->get_name(), error);
        return kUsage;
    }
    return std::nullopt;
}

std::string HelpText() {
    return R"(Usage: ewp4 COMMAND [OPTIONS] FILE...

Converts Enable Word Processor 4.x documents through the filter module.

Commands:
  text FILE...     plain UTF-8 text: one line per paragraph, tabs as tabs, a
                   form feed before a paragraph that starts a new page
  html FILE...     one self-contained HTML5 page per document
  md FILE...       Markdown (CommonMark, with ~~strike-through~~)
  docx FILE...     a Word document (Office Open XML)
  odt FILE...      an OpenDocument text
  raw FILE...      the module's output calls, one line each, in call order
  info FILE...     whether each file is an Enable 4.x document, its text start,
                   font table, record counts, paragraphs, pages and damage
  help [COMMAND]   this help, or the options of one command

Options of info:
  --json               one JSON object per file, one per line
  -r, --recursive      every document under the given folders
  --module PATH        the module library (as below)

Options of text, html, md, docx, odt and raw:
  -o, --output PATH    a file for one input; a directory (made if missing) for
                       several inputs, -r, or a PATH ending in / or naming a
                       directory. Default: standard output
  -j, --jobs N         convert N files at once, in threads (default 1)
  --paragraphs RANGE   only paragraphs A-B, A- (to the end) or A; from 1
  --index FILE         keep the reading points of the (one) input in FILE, so
                       later --paragraphs reads start near the range
  --fields MODE        date and time fields: 'now' (the default: the date and
                       time of the conversion, or of $SOURCE_DATE_EPOCH) or
                       'placeholder' ([date], [time])
  -r, --recursive      every document under the given folders (recognised by
                       the module, not by name), written under -o DIR with the
                       same relative paths
  -n, --no-clobber     skip outputs that exist and are newer than their input
  -f, --force          replace an output even when it is read-only
  -q, --quiet          no progress bar and no summary
  --buffer-kb N        stream buffer size the module is offered (default 2)
  --module PATH        the module library; default: $EWP4_MODULE, then beside
                       the ewp4 executable, then the installed library directory
  -h, --help           this help;  -V, --version  the version

A FILE of '-' is standard input (the output goes to standard output unless
-o names a file).

Text: document bytes are code page 437 (the DOS character set); bytes above
127 and the graphic characters below 32 are mapped from it to Unicode.

No input is ever written: an output or index that is one of the inputs is
refused. An existing output keeps its mode and links; a read-only one is
replaced only with --force.

Environment:
  EWP4_MODULE          the module library, when --module is not given
  SOURCE_DATE_EPOCH    seconds since 1970: the date and time (UTC) that date
                       and time fields show, for reproducible output

Exit status (for several files: the code of the first file that failed):
  0  every file converted      6  an output cannot be written
  2  bad command line, or an   7  --paragraphs starts after the last paragraph
     output would overwrite    8  out of memory
     an input                  9  converted, but damaged (cut off, a read
  3  a file is missing or         failed): what the file gives
     cannot be read            130, 143  stopped by SIGINT or SIGTERM
  4  a file is not an Enable 4.x document (refused)
  5  the module cannot be loaded
)";
}

}  // namespace ewp4cli
