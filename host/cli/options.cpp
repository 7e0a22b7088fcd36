/*
 * Turns the command line into a filled-in Options, or answers it here and returns an exit code.
 * ParseCommandLine builds a CLI11 parser whose options write straight into Options, or into Texts
 * where the value needs a second look, so both must outlive the parse. A few checks on the raw
 * words run before the parser, and Check runs after it for rules that span several options. The
 * command list in help, completion and the usage line comes from CommandNames, which reads the
 * format table. An empty optional means that Options is ready to act on.
 */
#include "host/cli/options.h"

#include <CLI/CLI.hpp>
#include <charconv>
#include <cstdio>
#include <limits>

#include "host/cli/standard_output.h"
#include "host/output_safety.h"
#include "host/paragraph_range.h"
#include "host/up_to_date.h"

namespace ewp4cli {
namespace {

// The message is rewritten only on failure, with the option's name put before whatever the range
// parser said.
bool Range(std::string_view text, ewp4host::ParagraphRange* range, std::string* error) {
    if (ewp4host::ParseParagraphRange(text, range, error)) return true;
    *error = "--paragraphs " + *error;
    return false;
}

// An option given an empty value (--output=, -o ""), as a script with an
// unset variable writes it: a usage error, never the next word.
std::optional<std::string> EmptyOptionValue(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Words after "--" are file names, so one that looks like "--output=" is left alone there.
        if (arg == "--") break;
        // More than three characters means that a name stands between the dashes and the equals
        // sign. "--output=" is reported as "--output has an empty value". The separate form, -o
        // "", is caught by NotEmpty.
        if (arg.size() > 3 && arg.substr(0, 2) == "--" && arg.back() == '=')
            return std::string(arg.substr(0, arg.size() - 1)) + " has an empty value";
    }
    return std::nullopt;
}

// In CLI11 a validator returns an error text, and an empty string means that the value passed. The
// lambda keeps the pointer and not a copy of the name, so the argument must outlive the parser;
// the callers here pass string literals.
CLI::Validator NotEmpty(const char* option) {
    return CLI::Validator(
        [option](std::string& value) {
            return value.empty() ? std::string(option) + " has an empty value" : std::string();
        },
        "");
}

// Option values kept as typed until Check interprets them. The parser holds pointers into this
// object, so it must stay in place until the parse is over.
struct Texts {
    std::string paragraphs;
    // Tells a --paragraphs that was typed from the empty text that paragraphs starts with.
    bool paragraphsGiven = false;
    std::string fields = "now";
    std::string helpTopic;
};

// The version flag is one bool shared by the program and its commands, so "ewp4 -V" and "ewp4 info
// -V" end in the same branch of ParseCommandLine.
void AddCommonOptions(CLI::App* command, Options* options, bool* version) {
    command
        ->add_option("--module", options->modulePath,
                     "the module library; default: $EWP4_MODULE, then beside the ewp4 "
                     "executable, then the installed library directory")
        ->type_name("PATH")
        ->check(NotEmpty("--module"));
    command->add_flag("-V,--version", *version, "print the version and exit");
}

// FILE is not marked as required. Check reports a missing one later, which lets "ewp4 info -V"
// through without a file.
void AddInputs(CLI::App* command, Options* options) {
    command
        ->add_option("FILE", options->inputs,
                     "documents; with -r also folders; '-' reads standard input")
        ->type_name("");
}

// The parser keeps the pointers passed here and a reference to the format, so all of them must
// live until parsing ends. The format is an entry of the host's table, not a local copy.
CLI::App* AddConversion(CLI::App& app, const ewp4host::FormatEntry& format, Options* options,
                        Texts* texts, bool* version) {
    CLI::App* command = app.add_subcommand(std::string(format.name), std::string(format.summary));
    // Runs only when this command is the one parsed. It is the one place that sets the format, and
    // Check takes a null format to mean info.
    command->callback([options, &format] { options->format = &format; });
    command
        ->add_option("-o,--output", options->output,
                     "write to PATH: a file for one input; a directory (made if missing) "
                     "for several inputs, -r, or a PATH ending in / or naming a directory. "
                     "Default: standard output ('-', /dev/stdout and /dev/stderr are the "
                     "streams themselves)")
        ->type_name("PATH")
        ->check(NotEmpty("--output"));
    // The parser itself rejects 0 and anything above 256, so Check does not look at the number
    // again.
    command->add_option("-j,--jobs", options->jobs, "convert N files at once, in threads (1-256)")
        ->type_name("N")
        ->check(CLI::Range(1u, 256u));
    // Stored as text here and turned into numbers by Check, through Range, so that a bad range is
    // reported in the same form as other usage errors.
    command
        ->add_option("--paragraphs", texts->paragraphs,
                     "only paragraphs A-B, A- (to the end) or A, counted from 1")
        ->type_name("RANGE")
        ->each([texts](const std::string&) { texts->paragraphsGiven = true; });
    command
        ->add_option("--index", options->indexPath,
                     "keep the reading points of the one input in FILE, so later "
                     "--paragraphs reads start near the range")
        ->type_name("FILE")
        ->check(NotEmpty("--index"));
    // Only these two words get past the parser, so Check can compare with "placeholder" alone and
    // take the rest as "now".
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
                      "skip outputs an earlier -n run made cleanly from this same input");
    command->add_flag("-f,--force", options->force, "replace an output even when it is read-only");
    command->add_flag("-q,--quiet", options->quiet, "no progress bar and no summary");
    // Options starts this at 0, a value the range does not let anyone type, so 0 later means that
    // the option was not given.
    command
        ->add_option("--buffer-kb", options->bufferKb,
                     "stream buffer size the module is offered (1-65536, default 2)")
        ->type_name("N")
        ->check(CLI::Range(1u, 65536u));
    AddCommonOptions(command, options, version);
    AddInputs(command, options);
    return command;
}

// What the parser cannot say: how the options fit together.
bool Check(Options* options, const Texts& texts, std::string* error) {
    const bool conversion = options->format != nullptr;
    // These values belong to options that info does not have, so they are carried over for
    // conversions only.
    if (conversion) {
        options->placeholders = texts.fields == "placeholder";
        options->rangeGiven = texts.paragraphsGiven;
        if (texts.paragraphsGiven && !Range(texts.paragraphs, &options->range, error)) return false;
    }
    if (options->inputs.empty()) {
        *error = "no input file";
        return false;
    }
    // An empty word is typically a quoted shell variable that was not set. Naming it here gives a
    // clearer message than a failed open would.
    for (const std::string& input : options->inputs) {
        if (input.empty()) {
            *error = "an empty argument is no file name";
            return false;
        }
        // Standard input cannot be combined with other inputs, nor with -r, which works on
        // folders. A file really called "-" can be given as "./-".
        if (input == "-" && (options->inputs.size() > 1 || options->recursive)) {
            *error = "'-' (standard input) is the one input when given (./- names a file)";
            return false;
        }
    }
    // The remaining rules concern the output and the index, which info has no options for.
    if (!conversion) return true;
    // With -r even a single FILE counts as several, because one folder may hold many documents.
    const bool several = options->inputs.size() > 1 || options->recursive;
    // The first input exists, since an empty list was refused above.
    if (!options->indexPath.empty() && (several || options->inputs[0] == "-")) {
        *error = "--index serves one input file, named (not standard input)";
        return false;
    }
    // Several results need a directory to go into, so neither a missing -o nor one that names a
    // standard stream will do.
    if (several && (options->output.empty() || ewp4host::StandardStreamOf(options->output))) {
        *error = "several input files (or -r) need -o DIR";
        return false;
    }
    // Only a missing -o is refused. With "-o -" the option passes here, and PlanOutputs then keeps
    // no record for it.
    if (options->noClobber && options->output.empty()) {
        *error = "-n skips existing outputs: it needs -o";
        return false;
    }
    return true;
}

constexpr const char* kInfoSummary =
    "whether each file is an Enable 4.x document, its text start, font table, record "
    "counts, paragraphs, pages and damage";
constexpr const char* kHelpSummary = "this help, or the options of one command";

// The commands this ewp4 has: a conversion for every format the table
// makes available here, then info and help.
std::vector<std::string> CommandNames() {
    // The order is the one users see: the formats as the table lists them, then info and help.
    // HelpText and "help --commands" both follow it.
    std::vector<std::string> names;
    for (const ewp4host::FormatEntry& format : ewp4host::Formats())
        if (ewp4host::FormatAvailable(format)) names.emplace_back(format.name);
    names.emplace_back("info");
    names.emplace_back("help");
    return names;
}

// info and help are answered first because they are not formats. A name that is unknown gives an
// empty summary, not an error.
std::string_view SummaryOf(const std::string& command) {
    if (command == "info") return kInfoSummary;
    if (command == "help") return kHelpSummary;
    const ewp4host::FormatEntry* format = ewp4host::FormatNamed(command);
    return format != nullptr ? format->summary : "";
}

// The last separator, when there is one, replaces the usual one before the final word: a, b, c
// with ", " and " and " gives "a, b and c". One word gets no separator, and no words give an empty
// string.
std::string Joined(const std::vector<std::string>& words, const std::string& between,
                   const std::string& last = "") {
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0) out += !last.empty() && i + 1 == words.size() ? last : between;
        out += words[i];
    }
    return out;
}

// "  NAME FILE...     summary", the summary wrapped at 79 columns.
std::string CommandLine(const std::string& usage, std::string_view summary) {
    constexpr size_t kColumn = 19, kWidth = 79;
    std::string out = "  " + usage;
    // "info FILE..." with its indent takes 14 columns, so 5 spaces bring the summary to column 19.
    // A usage that reaches column 19 or beyond puts its summary on the next line instead.
    out += out.size() < kColumn ? std::string(kColumn - out.size(), ' ')
                                : "\n" + std::string(kColumn, ' ');
    // Counts the columns already used on the current line. A value equal to kColumn means that the
    // line has no word yet, so no space goes before the next one.
    size_t column = kColumn;
    size_t at = 0;
    while (at < summary.size()) {
        size_t end = summary.find(' ', at);
        if (end == std::string_view::npos) end = summary.size();
        const std::string_view word = summary.substr(at, end - at);
        // At column 75 a word of three letters ends at 79 and stays, while one of four would end
        // at 80 and moves down. The first condition lets an overlong word stand on a fresh line
        // instead of leaving an empty line before it.
        if (column > kColumn && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(kColumn, ' ');
            column = kColumn;
        } else if (column > kColumn) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        // Steps over the space. After the last word this lands past the end of the summary, which
        // stops the loop.
        at = end + 1;
    }
    return out + "\n";
}

// The filter matters: with one, CLI11 goes through the commands that were added, and without one
// it returns those found on the command line. A command that ParseCommandLine did not build is
// therefore not found.
CLI::App* CommandNamed(CLI::App& app, const std::string& name) {
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        if (command->get_name() == name) return command;
    return nullptr;
}

// For info the hint reads "try 'ewp4 help info'". An empty command gives plain "ewp4:" and "ewp4
// help", and help itself also points to the general help, not to "help help".
void PrintUsageError(const std::string& command, const std::string& message) {
    const std::string name = command.empty() ? "" : " " + command;
    const std::string topic = command == "help" ? "" : name;
    std::fprintf(stderr, "ewp4%s: %s (try 'ewp4 help%s')\n", name.c_str(), message.c_str(),
                 topic.c_str());
}

}  // namespace

// The order of the steps counts: the version and help are answered before Check, so they need no
// input file, while Check relies on a command having been chosen.
std::optional<int> ParseCommandLine(int argc, char** argv, Options* options) {
    // Everything below reads argv[1], so a bare "ewp4" has to be answered here.
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: ewp4 COMMAND [OPTIONS] FILE...  (commands: %s; 'ewp4 help' says "
                     "more)\n",
                     Joined(CommandNames(), ", ").c_str());
        return kUsage;
    }
    CLI::App app("Converts Enable Word Processor 4.x documents.", "ewp4");
    // Set before any command is added, because CLI11 copies the help flag to a subcommand when it
    // is created.
    app.set_help_flag("-h,--help", "print this help and exit");
    bool version = false;
    app.add_flag("-V,--version", version, "print the version and exit");
    Texts texts;
    // A conversion named first is the only one the line can choose: the
    // others are not built (each costs as much as reading a short document).
    const ewp4host::FormatEntry* named = ewp4host::FormatNamed(argv[1]);
    // When the first word is no format, as in "ewp4 help NAME", every available format is built,
    // so that the topic can be looked up among the commands. The address comparison needs
    // FormatNamed to return entries of the same table that Formats lists.
    for (const ewp4host::FormatEntry& format : ewp4host::Formats())
        if (ewp4host::FormatAvailable(format) && (named == nullptr || named == &format))
            AddConversion(app, format, options, &texts, &version);
    CLI::App* info = app.add_subcommand("info", kInfoSummary);
    info->add_flag("--json", options->json, "one JSON object per file, one per line");
    info->add_flag("-r,--recursive", options->recursive, "every document under the given folders");
    AddCommonOptions(info, options, &version);
    AddInputs(info, options);
    CLI::App* help = app.add_subcommand("help", "the help of ewp4 or of one command");
    help->add_option("COMMAND", texts.helpTopic, "a command")->type_name("");
    bool listCommands = false;
    help->add_flag("--commands", listCommands, "the commands, one a line (for completion)");
    // At most one command may be given. None is allowed too, so that "ewp4 -V" parses; a line that
    // still lacks a command is refused further down.
    app.require_subcommand(0, 1);

    const std::string first = argv[1];
    if (first == "--") {
        PrintUsageError("", "the command comes first: ewp4 COMMAND [OPTIONS] [--] FILE...");
        return kUsage;
    }
    // Checked before parsing so that the message names the mistyped word. Words that start with a
    // dash are left to the parser, and the lookup needs the commands to have been added already.
    if (!first.empty() && first[0] != '-' && CommandNamed(app, first) == nullptr) {
        PrintUsageError("", "unknown command '" + first + "'");
        return kUsage;
    }
    // When the line starts with an option, that word is not taken for a command name, and the
    // message begins with plain "ewp4:".
    if (std::optional<std::string> empty = EmptyOptionValue(argc, argv)) {
        PrintUsageError(first[0] == '-' ? "" : first, *empty);
        return kUsage;
    }
    // CLI11 reports a help request by an exception too, and its type derives from ParseError. Its
    // handler must stay first, or --help would end as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // Holds the command reached before the help flag: "ewp4 info --help" prints the options of
        // info, while "ewp4 --help" prints the general text.
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        WriteStandardOutput(chosen.empty() ? HelpText() : chosen[0]->help("ewp4"));
        return kOk;
    } catch (const CLI::ParseError& e) {
        const std::vector<CLI::App*> chosen = app.get_subcommands();
        PrintUsageError(chosen.empty() ? "" : chosen[0]->get_name(), e.what());
        return kUsage;
    }
    // Comes before the other answers, so -V wins even when the command lacks its files.
    if (version) {
        WriteStandardOutput("ewp4 " EWP4_VERSION "\n");
        return kOk;
    }
    if (help->parsed()) {
        if (listCommands) {
            std::string lines;
            // One name, a tab and its summary on each line, which a completion script can split at
            // the tab.
            for (const std::string& name : CommandNames())
                lines += name + "\t" + std::string(SummaryOf(name)) + "\n";
            WriteStandardOutput(lines);
            return kOk;
        }
        if (texts.helpTopic.empty() || texts.helpTopic == "help") {
            WriteStandardOutput(HelpText());
            return kOk;
        }
        // Searches the commands built above, so a format that is not available here is an unknown
        // topic.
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
    // A command is known to exist by now, so the first entry can be read for the message.
    if (!Check(options, texts, &error)) {
        PrintUsageError(app.get_subcommands()[0]->get_name(), error);
        return kUsage;
    }
    return std::nullopt;
}

// The command list and the heading over the conversion options are put together at run time, so
// they name only the formats available here. The descriptions of the options are fixed text,
// separate from those given to the parser, and a change to an option has to be made in both
// places.
std::string HelpText() {
    std::string commands;
    std::vector<std::string> conversions;
    for (const std::string& name : CommandNames()) {
        const bool conversion = name != "info" && name != "help";
        if (conversion) conversions.push_back(name);
        commands +=
            CommandLine(name + (name == "help" ? " [COMMAND]" : " FILE..."), SummaryOf(name));
    }
#if defined(EWP4_SERVICE)
    // Added to the text alone: CommandNames does not have it, so "help --commands" leaves it out.
    commands += CommandLine("serve [OPTIONS]", "an HTTP conversion service (ewp4 serve --help)");
#endif
    // The fixed text is broken where a computed part goes in. The record's file name comes from
    // the same constant that PlanOutputs uses, so the help cannot name a different file.
    return "Usage: ewp4 COMMAND [OPTIONS] FILE...\n\n"
           "Converts Enable Word Processor 4.x documents through the filter module.\n\n"
           "Commands:\n" +
           commands + R"(
Options of info:
  --json               one JSON object per file, one per line
  -r, --recursive      every document under the given folders
  --module PATH        the module library (as below)

)" + "Options of " +
           Joined(conversions, ", ", " and ") + R"(:
  -o, --output PATH    a file for one input; a directory (made if missing) for
                       several inputs, -r, or a PATH ending in / or naming a
                       directory. Default: standard output ('-', /dev/stdout
                       and /dev/stderr write the streams, whatever they are)
  -j, --jobs N         convert N files at once, in threads (default 1)
  --paragraphs RANGE   only paragraphs A-B, A- (to the end) or A; from 1
  --index FILE         keep the reading points of the (one) input in FILE, so
                       later --paragraphs reads start near the range
  --fields MODE        date and time fields: 'now' (the default: the date and
                       time of the conversion, or of $SOURCE_DATE_EPOCH) or
                       'placeholder' ([date], [time])
  -r, --recursive      every document under the given folders (recognised by
                       the module, not by name), written under -o DIR with the
                       same relative paths. Two inputs that would write one
                       output (NOTE.WP, NOTE.WPF) keep their extensions in its
                       name (NOTE.WP.txt, NOTE.WPF.txt)
  -n, --no-clobber     skip an output that an earlier -n run made cleanly from
                       this same input (its size, modification and change
                       times, noted in DIR/)" +
           std::string(ewp4host::kRecordFileName) + R"(); a damaged one is
                       converted again
  -f, --force          replace an output even when it is read-only
  -q, --quiet          no progress bar and no summary
  --buffer-kb N        stream buffer size the module is offered (default 2)
  --module PATH        the module library; default: $EWP4_MODULE, then beside
                       the ewp4 executable, then the installed library directory
  -h, --help           this help;  -V, --version  the version

A FILE of '-' is standard input (the output goes to standard output unless
-o names a file). '--' ends the options: every word after it is a FILE.

Text: document bytes are code page 437 (the DOS character set); bytes above
127 and the graphic characters below 32 are mapped from it to Unicode.

No input is ever written: an output, index or standard output that is one
of the inputs is refused. An existing output keeps its mode and links; a read-only one is
replaced only with --force.

Environment:
  EWP4_MODULE          the module library, when --module is not given
  SOURCE_DATE_EPOCH    seconds since 1970 (digits only): the date and time
                       (UTC) that date and time fields show, for reproducible
                       output; any other value is an error

Exit status (for several files: the code of the first file that failed):
  0  every file converted      6  an output cannot be written
  2  bad command line, or an   7  --paragraphs starts after the last paragraph
     output would overwrite    8  out of memory
     an input                  9  converted, but damaged (cut off, a read
  3  a file or folder is          failed): what the file gives
     missing or cannot be read 130, 143  stopped by SIGINT or SIGTERM
  4  a file is not an Enable 4.x document (refused)
  5  the module cannot be loaded
)";
}

}  // namespace ewp4cli
