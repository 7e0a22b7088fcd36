#include "host/cli/convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <new>
#include <thread>

#include "host/cli/field_time.h"
#include "host/cli/interrupt.h"
#include "host/cli/output_plan.h"
#include "host/cli/progress.h"
#include "host/cli/standard_output.h"
#include "host/conversion.h"
#include "host/damage.h"
#include "host/document_info.h"
#include "host/formats.h"
#include "host/host_process.h"
#include "host/output_file.h"
#include "host/reading_index.h"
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

FileResult Damaged(const Damage& damage) { return {kDamaged, DamageWarning(damage), true}; }

Format FormatOf(Command command) {
    switch (command) {
        case Command::Html: return Format::Html;
        case Command::Markdown: return Format::Markdown;
        case Command::Docx: return Format::Docx;
        case Command::Odt: return Format::Odt;
        default: return Format::Text;
    }
}

FileResult ConvertDocument(const Module& module, const Options& options,
                           const RenderOptions& render, const Input& file, ByteSink* output) {
    const std::string& input = file.path;
    Session session(module, nullptr);
    std::string why;
    OpenStatus status = session.Open(input, &why);
    if (status != OpenStatus::Ok) return FromOpen(status, why);

    // Points serve a range or an index file; a whole conversion needs none.
    const bool pointsUsed = !options.indexPath.empty() || options.rangeGiven;
    ReadingIndex index = pointsUsed ? ReadingIndex() : ReadingIndex::CountOnly();
    bool indexLoaded = !options.indexPath.empty() && index.Load(options.indexPath, input, module);
    size_t pointsBefore = index.size();
    bool completeBefore = index.complete();

    RenderOptions pageOptions = render;
    pageOptions.title = Utf8Of(PathOf(file.name).filename());
    ConversionResult converted;
    if (options.command == Command::Raw) {
        converted = Trace(session, index, options.range, *output);
    } else {
        std::unique_ptr<FormatWriter> writer =
            MakeWriter(FormatOf(options.command), output, pageOptions, &why);
        if (!writer) return {kUsage, why};
        converted = Convert(session, index, options.range, *writer, *output);
    }
    if (converted.status == ConversionResult::OutOfRange) return {kOutOfRange, converted.error};
    if (converted.status == ConversionResult::WriteFailed) return {kWriteFailed, converted.error};

    // Points read from a damaged document are not kept for the next run.
    if (session.damaged()) return Damaged(session.damage());
    if (!options.indexPath.empty() &&
        (!indexLoaded || index.size() != pointsBefore || index.complete() != completeBefore)) {
        if (!index.Save(options.indexPath, input, module, &why))
            return {kWriteFailed,
                    "converted, but the index " + options.indexPath + " cannot be written: " + why,
                    true};
    }
    return {kOk, "", true};
}

}  // namespace

void Report(const std::string& file, const FileResult& result) {
    std::fprintf(stderr, "ewp4: %s: %s\n", file.c_str(), result.message.c_str());
}

FileResult ConvertFile(const Module& module, const Options& options, const RenderOptions& render,
                       const Input& input, ByteSink* output) {
    try {
        return ConvertDocument(module, options, render, input, output);
    } catch (const std::bad_alloc&) {
        return {kOutOfMemory, "out of memory"};
    }
}

namespace {

// What a batch has done so far, readable from the signal watcher while the
// workers run: a result counts once its file is done.
class BatchResults {
public:
    explicit BatchResults(size_t count) : results_(count), done_(count) {}
    void Set(size_t i, FileResult result) {
        results_[i] = std::move(result);
        done_[i].store(true, std::memory_order_release);
    }
    const FileResult& operator[](size_t i) const { return results_[i]; }

    // "3 converted, 1 damaged, 0 refused, 0 failed" and, when interrupted,
    // how many were not converted.
    std::string Summary() const {
        size_t converted = 0, damaged = 0, refused = 0, failed = 0, notDone = 0, skipped = 0;
        for (size_t i = 0; i < results_.size(); ++i) {
            if (!done_[i].load(std::memory_order_acquire)) {
                ++notDone;
                continue;
            }
            const int code = results_[i].code;
            if (results_[i].skipped)
                ++skipped;
            else if (code == kOk)
                ++converted;
            else if (code == kDamaged)
                ++damaged;
            else if (code == kRefused)
                ++refused;
            else
                ++failed;
        }
        std::string line = std::to_string(converted) + " converted, " + std::to_string(damaged) +
                           " damaged, " + std::to_string(refused) + " refused, " +
                           std::to_string(failed) + " failed";
        if (skipped > 0) line += ", " + std::to_string(skipped) + " skipped (up to date)";
        if (notDone > 0) line += ", " + std::to_string(notDone) + " not converted";
        return line;
    }
    // The code of the first file, in input order, that did not convert cleanly.
    int ExitCode() const {
        for (const FileResult& r : results_)
            if (r.code != kOk) return r.code;
        return kOk;
    }

private:
    std::vector<FileResult> results_;
    std::vector<std::atomic<bool>> done_;
};

// -n: the output is there and newer than its input.
bool UpToDate(const std::string& target, const std::string& input) {
    std::error_code ec, inputEc;
    const auto written = fs::last_write_time(PathOf(target), ec);
    const auto changed = fs::last_write_time(PathOf(input), inputEc);
    return !ec && !inputEc && written > changed;
}

// Standard output as a writer's sink: checked, with the first failure kept.
class StandardOutputSink : public ByteSink {
public:
    void Write(std::string_view bytes) override { ok_ = PutStandardOutput(bytes) && ok_; }
    bool ok() const override { return ok_; }

private:
    bool ok_ = true;
};

FileResult StandardOutputFailure() {
    std::string reason;
    FinishStandardOutput(&reason);
    return {kWriteFailed, "cannot write to standard output: " + reason};
}

// Converts input i to where the plan sends it. Nothing reaches a file that
// was not delivered; standard output gets each paragraph as it is read.
FileResult ConvertAndDeliver(const Module& module, const Options& options,
                             const RenderOptions& render, const OutputPlan& plan,
                             const Input& input, size_t i) {
    if (plan.toStdout) {
        StandardOutputSink out;
        FileResult result = ConvertFile(module, options, render, input, &out);
        if (!out.ok() || !FlushStandardOutput()) return StandardOutputFailure();
        return result;
    }
    WriteOptions write;
    write.replaceReadOnly = options.force;
    OutputFile out(plan.targets[i], write);
    FileResult result = ConvertFile(module, options, render, input, &out);
    if (out.ok() && !result.delivered) return result;
    if (!out.Commit())
        return {kWriteFailed, "cannot write " + plan.targets[i] + ": " + out.error()};
    return result;
}

}  // namespace

int RunConversions(const Module& module, const Options& options, const std::vector<Input>& inputs) {
    RenderOptions render;
    if (!options.placeholders) FieldDateAndTime(&render.date, &render.time);

    OutputPlan plan;
    int code = kOk;
    std::string error;
    if (!PlanOutputs(options, inputs, &plan, &code, &error)) {
        std::fprintf(stderr, "ewp4: %s\n", error.c_str());
        return code;
    }

    const bool summarise = plan.toDirectory && !options.quiet;
    Progress progress(inputs.size(), summarise && IsTerminal(stderr));
    BatchResults results(inputs.size());
    SetSummaryOnSignal([&, summarise] {
        if (summarise) std::fprintf(stderr, "\newp4: interrupted: %s\n", results.Summary().c_str());
    });
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            FileResult result;
            try {
                if (options.noClobber && UpToDate(plan.targets[i], inputs[i].path)) {
                    result = {kOk, "", false};
                    result.skipped = true;
                } else {
                    result = ConvertAndDeliver(module, options, render, plan, inputs[i], i);
                }
            } catch (const std::bad_alloc&) {
                result = {kOutOfMemory, "out of memory"};
            }
            if (result.code != kOk)
                progress.Print("ewp4: " + inputs[i].name + ": " + result.message);
            results.Set(i, std::move(result));
            progress.Step();
        }
    };
    unsigned threads = std::min<size_t>(options.jobs, inputs.size());
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            pool.emplace_back(work);
        } catch (const std::exception&) {
            break;  // fewer threads than asked: the ones there do the work
        }
    }
    work();
    for (std::thread& t : pool) t.join();

    SetSummaryOnSignal(nullptr);  // the summary is printed once
    progress.Finish();
    if (summarise) std::fprintf(stderr, "ewp4: %s\n", results.Summary().c_str());
    return results.ExitCode();
}

namespace {

void PrintInfo(const DocumentInfo& info) {
    const char* file = info.file.c_str();
    if (info.status == DocumentInfo::Status::Refused) {
        std::printf("%s: refused: %s (open result %d)\n", file, info.reason.c_str(),
                    info.openResult.value_or(-1));
        return;
    }
    std::printf("%s: %s document (open result %d)\n", file, info.format.c_str(), *info.openResult);
    std::printf("  text start: %u\n", *info.textStart);
    if (!info.fontTableRows) {
        std::printf("  font table: none\n");
    } else {
        std::printf("  font table: %d row%s\n", *info.fontTableRows,
                    *info.fontTableRows == 1 ? "" : "s");
        for (const FontRowInfo& f : info.fonts)
            std::printf("    row %d: font %u, size %d\n", f.row, f.font, f.size);
    }
    const RecordCensus& r = *info.records;
    std::printf("  records: %u text, %u empty, %u ruler, %u format, %u font table, %u other\n",
                r.text, r.empty, r.ruler, r.format, r.fontTable, r.other);
    std::printf("  paragraphs: %u, pages: %u\n", *info.paragraphs, *info.pages);
    std::printf("  end marker: %s\n", r.endMarker ? "yes" : "missing");
    if (info.damage) std::printf("  %s\n", DamagedAt(*info.damage).c_str());
}

int InfoExitCode(const DocumentInfo& info) {
    switch (info.status) {
        case DocumentInfo::Status::Document: return kOk;
        case DocumentInfo::Status::Damaged: return kDamaged;
        case DocumentInfo::Status::Refused: return kRefused;
        case DocumentInfo::Status::Error: return kUnreadable;
    }
    return kUnreadable;
}

}  // namespace

int RunInfo(const Module& module, const Options& options, const std::vector<Input>& inputs) {
    int exitCode = kOk;
    for (const Input& file : inputs) {
        const std::string& input = file.name;
        DocumentInfo info;
        try {
            info = GatherDocumentInfo(module, file.path);
            info.file = file.name;
        } catch (const std::bad_alloc&) {
            Report(input, {kOutOfMemory, "out of memory"});
            if (exitCode == kOk) exitCode = kOutOfMemory;
            continue;
        }
        const int code = InfoExitCode(info);
        if (exitCode == kOk) exitCode = code;
        if (info.status == DocumentInfo::Status::Error) Report(input, {code, info.reason});
        if (options.json) {
            WriteStandardOutput(DocumentInfoJson(info) + "\n");
        } else if (info.status != DocumentInfo::Status::Error) {
            PrintInfo(info);
            FlushStandardOutput();
        }
    }
    return exitCode;
}

}  // namespace ewp4cli
