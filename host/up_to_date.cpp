/*
 * Remembers in a text file, for each output, the size and times of its input and of itself and
 * whether the conversion was clean, so that unchanged work can be recognised. The constructor
 * loads the lines into `entries_`, UpToDate compares an entry with the present stamps, and Note
 * updates the map and appends a line. Note stamps the output itself, so it must be called once the
 * output is finished. `mutex_` guards the map and the appending.
 */
#include "host/up_to_date.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "host/file_io.h"

namespace ewp4host {
namespace {

// Opens each line. Lines with another word here are ignored on loading, so changing it makes
// earlier outputs count as not up to date.
constexpr const char* kVersion = "ewp4-outcomes-1";

// File names may hold tabs and line breaks: those, and '%', as %XX.
std::string Escaped(const std::string& key) {
    std::string out;
    for (unsigned char c : key) {
        // A tab becomes %09 and '%' becomes %25, so a literal '%' is not read back as a code. The
        // unsigned type keeps UTF-8 bytes above 0x7F out of the first test.
        if (c < 0x20 || c == '%') {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", c);
            out += code;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            // Throws when no hex digit follows, as in "%zz"; the constructor catches it and drops
            // the line.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Whether the file is empty or missing, or its last byte ends a line.
bool EndsLine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return true;
    // Seeking one byte back fails in an empty file, which then counts as ended.
    const bool ends = std::fseek(file, -1, SEEK_END) != 0 || std::fgetc(file) == '\n';
    std::fclose(file);
    return ends;
}

std::string RecordPath(const std::string& folder) {
    return Utf8Of(PathOf(folder) / kRecordFileName);
}

}  // namespace

OutcomeRecord::OutcomeRecord(std::string folder) : folder_(std::move(folder)) {
    std::ifstream in(PathOf(RecordPath(folder_)), std::ios::binary);
    std::string line;
    // A line cut short by a stopped run does not parse, and is left out.
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string version, key;
        Entry entry;
        int clean = 0;
        // The tab is taken explicitly so that spaces at the start of a key survive.
        if (!(fields >> version >> entry.input.size >> entry.input.modified >>
              entry.input.changed >> entry.output.size >> entry.output.modified >>
              entry.output.changed >> clean) ||
            version != kVersion || fields.get() != '\t' || !std::getline(fields, key) ||
            key.empty())
            continue;
        try {
            entry.clean = clean == 1;
            // A later line for the same key replaces the earlier one, as the file is only appended
            // to. A bad escape throws before anything is inserted.
            entries_[Unescaped(key)] = entry;
        } catch (const std::exception&) {
            continue;  // a malformed escape
        }
    }
}

std::string OutcomeRecord::Key(const std::string& output) const {
    const std::filesystem::path relative = PathOf(output).lexically_relative(PathOf(folder_));
    // With folder "out", "out/a/b.txt" gives "a/b.txt". Where no relative path exists, the
    // output's full name is the key.
    return relative.empty() ? output : Utf8Of(relative);
}

bool OutcomeRecord::UpToDate(const std::string& output, const InputStamp& input) const {
    const std::optional<InputStamp> now = StampOf(output);
    if (!now) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = entries_.find(Key(output));
    // An output whose conversion was not clean is never up to date, even with both stamps
    // unchanged.
    return it != entries_.end() && it->second.clean && it->second.input == input &&
           it->second.output == *now;
}

bool OutcomeRecord::Note(const std::string& output, const InputStamp& input, const Outcome& outcome,
                         std::string* error) {
    const std::optional<InputStamp> written = StampOf(output);
    if (!written) {
        *error = output + ": cannot be asked for its size and times";
        return false;
    }
    Entry entry{input, *written, outcome.clean()};
    const std::string key = Key(output);
    // Enough room: the version, six numbers of at most 20 characters, the flag, separators and the
    // terminator take 145 bytes.
    char numbers[200];
    std::snprintf(numbers, sizeof numbers, "%s %llu %lld %lld %llu %lld %lld %d\t", kVersion,
                  static_cast<unsigned long long>(input.size),
                  static_cast<long long>(input.modified), static_cast<long long>(input.changed),
                  static_cast<unsigned long long>(written->size),
                  static_cast<long long>(written->modified),
                  static_cast<long long>(written->changed), entry.clean ? 1 : 0);
    std::string line = numbers + Escaped(key) + "\n";
    // Held from the look at the last byte through the append, so that lines from two threads do
    // not mix.
    std::lock_guard<std::mutex> lock(mutex_);
    // After a line a stopped run left unfinished, on a line of its own.
    if (!EndsLine(RecordPath(folder_))) line.insert(line.begin(), '\n');
    // Set before the write, so this run knows the outcome even if the file cannot be written.
    entries_[key] = entry;
    std::FILE* file = std::fopen(RecordPath(folder_).c_str(), "ab");
    bool ok = file != nullptr && std::fputs(line.c_str(), file) >= 0;
    // Closing flushes the buffer, so a full disk may show only here. It comes first in the
    // expression so that the file is closed even after a failed write.
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    if (!ok) *error = RecordPath(folder_) + ": cannot be written";
    return ok;
}

}  // namespace ewp4host
