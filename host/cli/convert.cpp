#include "host/cli/convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

#include "host/census.h"
#include "host/conversion.h"
#include "host/host_process.h"
#include "host/output_file.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"

namespace ewp4cli {
namespace fs = std::filesystem;
using namespace ewp4host;

namespace {

FileResult FromOpen(OpenStatus status, const std::string& why) {
    switch (status) {
        case OpenStatus::Ok: return {};
        case OpenStatus::Unreadable: return {kUnreadable, why};
        case OpenStatus::Refused: return {kRefused, why};
        case OpenStatus::NoMemory: return {kOutOfMemory, why};
    }
    return {kUnreadable, why};
}

const char* Extension(Command command) {
    switch (command) {
        case Command::Html: return ".html";
        case Command::Markdown: return ".md";
        case Command::Docx: return ".docx";
        case Command::Odt: return ".odt";
        case Command::Raw: return ".trace";
        default: return ".txt";
    }
}

Format FormatOf(Command command) {
    switch (command) {
        case Command::Html: return Format::Html;
        case Command::Markdown: return Format::Markdown;
        case Command::Docx: return Format::Docx;
        case Command::Odt: return Format::Odt;
        default: return Format::Text;
    }
}

void Report(const std::string& file, const FileResult& result) {
    std::fprintf(stderr, "ewp4: %s: %s\n", file.c_str(), result.message.c_str());
}

}  // namespace

FileResult ConvertFile(const Module& module, const Options& options, const RenderOptions& render,
                       const std::string& input, ByteSink* output) {
    Session session(module, nullptr);
    std::string why;
    OpenStatus status = session.Open(input, &why);
    if (status != OpenStatus::Ok) return FromOpen(status, why);

    ReadingIndex index;
    bool indexLoaded = !options.indexPath.empty() && index.Load(options.indexPath, input);
    size_t pointsBefore = index.size();
    bool completeBefore = index.complete();

    RenderOptions pageOptions = render;
    pageOptions.title = fs::path(input).filename().string();
    ConversionResult converted;
    if (options.command == Command::Raw) {
        converted = Trace(session, index, options.range, *output);
    } else {
        std::unique_ptr<FormatWriter> writer =
            MakeWriter(FormatOf(options.command), output, pageOptions);
        if (!writer) return {kUsage, "this ewp4 was built without that output format"};
        converted = Convert(session, index, options.range, *writer, *output);
    }
    if (converted.status == ConversionResult::OutOfRange) return {kOutOfRange, converted.error};
    if (converted.status == ConversionResult::WriteFailed) return {kWriteFailed, converted.error};
    if (!options.indexPath.empty() &&
        (!indexLoaded || index.size() != pointsBefore || index.complete() != completeBefore)) {
        if (!index.Save(options.indexPath, input, &why))
            return {kWriteFailed, "cannot write the index " + options.indexPath + ": " + why};
    }
    return {};
}

namespace {

class Progress {
public:
    Progress(size_t total, bool show) : total_(total), show_(show) {}
    void Step() {
        std::lock_guard<std::mutex> lock(mutex_);
        ++done_;
        if (!show_) return;
        constexpr int kWidth = 30;
        int filled = static_cast<int>(done_ * kWidth / total_);
        std::fprintf(stderr, "\r[%s%s] %zu/%zu", std::string(filled, '#').c_str(),
                     std::string(kWidth - filled, '.').c_str(), done_, total_);
        if (done_ == total_) std::fputc('\n', stderr);
        std::fflush(stderr);
    }
    // Error lines start on a fresh line while the bar is drawn.
    void Print(const std::string& file, const FileResult& result) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (show_ && done_ > 0 && done_ < total_) std::fputc('\n', stderr);
        Report(file, result);
    }

private:
    std::mutex mutex_;
    size_t done_ = 0;
    size_t total_;
    bool show_;
};

}  // namespace

int RunConversions(const Module& module, const Options& options) {
    RenderOptions render;
    if (!options.placeholders) CurrentDateAndTime(&render.date, &render.time);

    // Where each input goes: standard output, a file, or a file in a directory.
    const bool toStdout = options.output.empty();
    std::error_code ec;
    const bool toDirectory =
        !toStdout && (options.inputs.size() > 1 || fs::is_directory(options.output, ec) ||
                      options.output.back() == '/');
    std::vector<std::string> targets(options.inputs.size());
    if (toDirectory) {
        std::map<std::string, std::string> seen;
        for (size_t i = 0; i < options.inputs.size(); ++i) {
            fs::path name = fs::path(options.inputs[i]).filename();
            name.replace_extension(Extension(options.command));
            targets[i] = (fs::path(options.output) / name).string();
            auto [it, added] = seen.emplace(targets[i], options.inputs[i]);
            if (!added) {
                std::fprintf(stderr, "ewp4: %s and %s would both write %s\n", it->second.c_str(),
                             options.inputs[i].c_str(), targets[i].c_str());
                return kUsage;
            }
        }
        // Made only once the command line is known to be usable.
        fs::create_directories(options.output, ec);
        std::error_code notADirectory;
        if (!fs::is_directory(options.output, notADirectory)) {
            std::fprintf(stderr, "ewp4: %s: cannot create the output directory: %s\n",
                         options.output.c_str(),
                         ec ? ec.message().c_str() : "a file is in the way");
            return kWriteFailed;
        }
    } else if (!toStdout) {
        targets[0] = options.output;
    }

    Progress progress(options.inputs.size(), toDirectory && !options.quiet && IsTerminal(stderr));
    std::vector<FileResult> results(options.inputs.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < options.inputs.size();) {
            FileResult result;
            if (toStdout) {
                FileSink out(stdout);
                result = ConvertFile(module, options, render, options.inputs[i], &out);
                if ((result.code == kOk || result.code == kWriteFailed) &&
                    (!out.ok() || std::fflush(stdout) != 0))
                    result = {kWriteFailed, "cannot write to standard output"};
            } else {
                OutputFile out(targets[i]);
                result = ConvertFile(module, options, render, options.inputs[i], &out);
                if (result.code == kOk) out.Commit();
                if (!out.ok())
                    result = {kWriteFailed, "cannot write " + targets[i] + ": " + out.error()};
            }
            if (result.code != kOk) progress.Print(options.inputs[i], result);
            results[i] = result;
            progress.Step();
        }
    };
    unsigned threads = std::min<size_t>(options.jobs, options.inputs.size());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) pool.emplace_back(work);
    work();
    for (std::thread& t : pool) t.join();

    int exitCode = kOk;
    size_t converted = 0, refused = 0, failed = 0;
    for (const FileResult& r : results) {
        if (r.code == kOk)
            ++converted;
        else if (r.code == kRefused)
            ++refused;
        else
            ++failed;
        if (exitCode == kOk) exitCode = r.code;
    }
    if (toDirectory && !options.quiet)
        std::fprintf(stderr, "ewp4: %zu converted, %zu refused, %zu failed\n", converted, refused,
                     failed);
    return exitCode;
}

int RunInfo(const Module& module, const Options& options) {
    int exitCode = kOk;
    for (const std::string& input : options.inputs) {
        Session session(module, nullptr);
        std::string why;
        OpenStatus status = session.Open(input, &why);
        if (status == OpenStatus::Refused) {
            std::printf("%s: refused: not an Enable Word Processor 4.x document (open result %d)\n",
                        input.c_str(), session.openResult());
            if (exitCode == kOk) exitCode = kRefused;
            continue;
        }
        if (status != OpenStatus::Ok) {
            FileResult result = FromOpen(status, why);
            Report(input, result);
            if (exitCode == kOk) exitCode = result.code;
            continue;
        }
        session.Section();
        RecordCensus census;
        if (!TakeCensus(input, session.textStart(), &census, &why)) {
            Report(input, {kUnreadable, why});
            if (exitCode == kOk) exitCode = kUnreadable;
            continue;
        }
        std::printf("%s: %s document (open result %d)\n", input.c_str(),
                    session.fileId().formatName, session.openResult());
        std::printf("  text start: %u\n", session.textStart());
        if (census.fontRows < 0) {
            std::printf("  font table: none\n");
        } else {
            std::printf("  font table: %d row%s\n", census.fontRows,
                        census.fontRows == 1 ? "" : "s");
            for (int row = 0; row < std::min(census.fontRows, EWP4_FONT_ROWS_READ); ++row) {
                uint16_t id;
                int16_t size;
                session.FontRow(row, &id, &size);
                std::printf("    row %d: font %u, size %d\n", row, id, size);
            }
        }
        std::printf("  records: %u text, %u empty, %u ruler, %u format, %u font table, %u other\n",
                    census.text, census.empty, census.ruler, census.format, census.fontTable,
                    census.other);
        std::printf("  end marker: %s\n", census.endMarker ? "yes" : "missing");
    }
    return exitCode;
}

}  // namespace ewp4cli
