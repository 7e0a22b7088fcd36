/*
 * Runs a command's inputs through the conversion core and turns what happened into messages and
 * one exit code. RunConversions builds one request and one output plan, then lets threads draw
 * input numbers from a shared counter; each number goes through Batch::Convert, and its outcome
 * lands in BatchResults, which the signal callback may read while the work is still going on.
 * RunInfo instead takes the inputs one after another on the calling thread and prints what it
 * gathers. In both, the exit code comes from the first input, in input order, whose code is not
 * kOk.
 */
#include "host/cli/convert.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "host/cli/interrupt.h"
#include "host/cli/output_plan.h"
#include "host/cli/progress.h"
#include "host/cli/standard_output.h"
#include "host/convert_document.h"
#include "host/damage.h"
#include "host/document_info.h"
#include "host/field_time.h"
#include "host/file_io.h"
#include "host/host_process.h"
#include "host/up_to_date.h"

namespace ewp4cli {
namespace fs = std::filesystem;
using namespace ewp4host;

void Report(const std::string& file, const std::string& message) {
    std::fprintf(stderr, "ewp4: %s: %s\n", file.c_str(), message.c_str());
}

namespace {

// What a batch has done so far, readable from the signal watcher while the
// workers run: an outcome counts once its file is done.
class BatchResults {
public:
    // Both vectors get their full size here and are not resized later, so workers can fill
    // different slots without a lock.
    explicit BatchResults(size_t count) : results_(count), done_(count) {}
    void Set(size_t i, Outcome outcome) {
        results_[i] = std::move(outcome);
        // The release store comes after the outcome is written and pairs with the acquire load in
        // Summary: whoever sees the flag set also sees the whole outcome. In the other order the
        // signal watcher could read a half-written one.
        done_[i].store(true, std::memory_order_release);
    }

    // "3 converted, 1 damaged, 0 refused, 0 failed" and, when interrupted,
    // how many were not converted.
    std::string Summary() const {
        // Indexed by the value of Outcome::Kind, so the array must stay as long as the list of
        // kinds.
        size_t counts[5] = {}, notDone = 0;
        for (size_t i = 0; i < results_.size(); ++i) {
            if (done_[i].load(std::memory_order_acquire))
                ++counts[static_cast<size_t>(results_[i].kind)];
            else
                ++notDone;
        }
        const auto count = [&](Outcome::Kind kind) {
            return std::to_string(counts[static_cast<size_t>(kind)]) + " " + KindName(kind);
        };
        std::string line = count(Outcome::Kind::Converted) + ", " + count(Outcome::Kind::Damaged) +
                           ", " + count(Outcome::Kind::Refused) + ", " +
                           count(Outcome::Kind::Failed);
        if (counts[static_cast<size_t>(Outcome::Kind::Skipped)] > 0)
            line += ", " + count(Outcome::Kind::Skipped) + " (up to date)";
        if (notDone > 0) line += ", " + std::to_string(notDone) + " not converted";
        return line;
    }
    // The code of the first file, in input order, that did not convert cleanly.
    int ExitCode() const {
        // Reads the outcomes without looking at the done flags, so it may be called only after the
        // workers are joined. Input order decides, not finishing order: if files 2 and 5 both went
        // wrong, file 2's code is returned even when file 5 finished first.
        for (const Outcome& outcome : results_)
            if (const int code = ExitCodeOf(outcome); code != kOk) return code;
        return kOk;
    }

private:
    std::vector<Outcome> results_;
    std::vector<std::atomic<bool>> done_;
};

// Standard output as a writer's sink: checked, with the first failure kept.
class StandardOutputSink : public ByteSink {
public:
    // The write stands before ok_ in the condition, so later bytes are still attempted after a
    // failure, while ok_ once false stays false.
    void Write(std::string_view bytes) override { ok_ = PutStandardOutput(bytes) && ok_; }
    bool ok() const override { return ok_; }

private:
    bool ok_ = true;
};

Outcome StandardOutputFailure() {
    std::string reason;
    FinishStandardOutput(&reason);
    return Outcome::Failed(Outcome::Failure::WriteFailed,
                           "cannot write to standard output: " + reason);
}

// "; 2 named with their input's extension: out/NOTE.WP.txt, out/NOTE.WPF.txt"
std::string KeptExtensions(const std::vector<std::string>& kept) {
    if (kept.empty()) return "";
    // Limits the summary line: with 8 kept names the count says 8, six names follow, and the line
    // ends in ", ...".
    constexpr size_t kNamed = 6;
    std::string line = "; " + std::to_string(kept.size()) + " named with their input's extension: ";
    for (size_t i = 0; i < std::min(kept.size(), kNamed); ++i)
        line += (i > 0 ? ", " : "") + kept[i];
    return kept.size() > kNamed ? line + ", ..." : line;
}

// One object shared by all the workers. It keeps references to the module, options, plan and
// inputs, which must outlive it, and its own constant copy of the request. Convert may run on
// several threads at once, each with a different i.
class Batch {
public:
    Batch(const Module& module, const Options& options, const OutputPlan& plan,
          const std::vector<Input>& inputs, ConversionRequest request)
        : module_(module),
          options_(options),
          plan_(plan),
          inputs_(inputs),
          request_(std::move(request)) {
        // Without a record folder record_ stays null, and Convert then neither skips a file as up
        // to date nor notes its outcome.
        if (!plan.recordFolder.empty())
            record_ = std::make_unique<OutcomeRecord>(plan.recordFolder);
    }

    // Converts input i to where the plan sends it. Nothing reaches a file
    // that was not delivered; standard output gets each paragraph as it is
    // read.
    Outcome Convert(size_t i) {
        const Input& input = inputs_[i];
        // An input already known to be unreadable becomes a failed outcome of its own, so the rest
        // of the batch still runs.
        if (!input.unreadable.empty())
            return Outcome::Failed(Outcome::Failure::Unreadable, input.unreadable);
        if (plan_.toStdout) {
            StandardOutputSink out;
            Outcome outcome = ConvertInput(module_, input, request_, out);
            // Flushing is part of the test because buffered bytes can still fail to get out. A
            // failed write replaces the conversion's own outcome, even a good one.
            if (!out.ok() || !FlushStandardOutput()) return StandardOutputFailure();
            return outcome;
        }
        const std::string& target = plan_.targets[i];
        if (plan_.toDirectory) {
            std::error_code ec;
            const fs::path folder = PathOf(target).parent_path();
            fs::create_directories(folder, ec);
            std::error_code notADirectory;
            // Asks whether the folder is there now, not whether create_directories succeeded: it
            // may have existed before or been made by another worker in the meantime.
            if (!fs::is_directory(folder, notADirectory))
                return Outcome::Failed(Outcome::Failure::WriteFailed,
                                       "cannot create the output folder " + Utf8Of(folder) + ": " +
                                           (ec ? ec.message() : "a file is in the way"));
        }
        // Taken before the conversion, so an input changed while it is being converted is noted
        // with its earlier stamp. Standard input has no stamp and is therefore neither skipped
        // here nor noted.
        const std::optional<InputStamp> stamp =
            input.kind == Input::Kind::File ? StampOf(input.path) : std::nullopt;
        if (options_.noClobber && record_ && stamp && record_->UpToDate(target, *stamp))
            return Outcome::Skipped();
        WriteOptions write;
        write.replaceReadOnly = options_.force;
        Outcome outcome = ConvertToFile(module_, input, request_, target, write);
        std::string why;
        // Only a delivered result is noted. A note that cannot be written leaves the outcome as it
        // is, since the output itself is in place; the reason is kept under the lock because
        // several workers may fail here.
        if (record_ && stamp && outcome.delivered &&
            !record_->Note(target, *stamp, outcome, &why)) {
            std::lock_guard<std::mutex> lock(mutex_);
            noteFailure_ = why;
        }
        return outcome;
    }

    // After the workers are done.
    const std::string& noteFailure() const { return noteFailure_; }

private:
    const Module& module_;
    const Options& options_;
    const OutputPlan& plan_;
    const std::vector<Input>& inputs_;
    const ConversionRequest request_;
    std::unique_ptr<OutcomeRecord> record_;
    std::mutex mutex_;
    std::string noteFailure_;  // the last note that could not be written
};

}  // namespace

int RunConversions(const Module& module, const Options& options, const std::vector<Input>& inputs) {
    ConversionRequest request;
    request.format = options.format;
    request.range = options.range;
    request.indexPath = options.indexPath;
    request.keepPoints = options.rangeGiven;
    std::string error;
    // Done once, before any thread starts, and stored in the request that every file of the batch
    // is converted with.
    if (!SetFieldTimeFromEnvironment(options.placeholders ? FieldMode::Placeholder : FieldMode::Now,
                                     &request.render, &error)) {
        std::fprintf(stderr, "ewp4: %s\n", error.c_str());
        return kUsage;
    }

    OutputPlan plan;
    int code = kOk;
    if (!PlanOutputs(options, inputs, &plan, &code, &error)) {
        std::fprintf(stderr, "ewp4: %s\n", error.c_str());
        return code;
    }

    const bool summarise = plan.toDirectory && !options.quiet;
    Progress progress(inputs.size(), summarise && IsTerminal(stderr));
    BatchResults results(inputs.size());
    // The callback may run on another thread while the workers are busy, which is why Summary
    // relies on the done flags.
    SetSummaryOnSignal([&, summarise] {
        if (summarise) std::fprintf(stderr, "\newp4: interrupted: %s\n", results.Summary().c_str());
    });
    Batch batch(module, options, plan, inputs, request);
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands each number to one worker. With 3 inputs and 2 threads the numbers 0, 1
        // and 2 are worked on, and the calls that return 3 and 4 end the two loops.
        for (size_t i; (i = next.fetch_add(1)) < inputs.size();) {
            Outcome outcome;
            // An exception that left a thread's function would end the process; caught here,
            // running out of memory costs one file and the worker takes the next.
            try {
                outcome = batch.Convert(i);
            } catch (const std::bad_alloc&) {
                outcome = Outcome::Failed(Outcome::Failure::NoMemory, "out of memory");
            }
            // The reason is printed before Set, which moves the outcome away.
            if (outcome.kind != Outcome::Kind::Converted && outcome.kind != Outcome::Kind::Skipped)
                progress.Print("ewp4: " + inputs[i].name + ": " + outcome.reason);
            results.Set(i, std::move(outcome));
            progress.Step();
        }
    };
    // The calling thread is one of the workers, so the loop below starts at 1: with 8 jobs and 3
    // inputs, two threads are added.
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
    // The note failure and the exit code are read without a lock below, so every worker must have
    // ended first.
    for (std::thread& t : pool) t.join();

    // The callback refers to locals of this function and must be gone before they are.
    SetSummaryOnSignal(nullptr);  // the summary is printed once
    progress.Finish();
    if (!batch.noteFailure().empty())
        std::fprintf(stderr, "ewp4: -n will convert again: %s\n", batch.noteFailure().c_str());
    if (summarise)
        std::fprintf(stderr, "ewp4: %s%s\n", results.Summary().c_str(),
                     KeptExtensions(plan.keptExtension).c_str());
    return results.ExitCode();
}

namespace {

// Must not be given an Error status. For a status other than Refused it dereferences the open
// result, text start, records, paragraphs and pages without a test, so these have to be filled in.
void PrintInfo(const DocumentInfo& info) {
    const char* file = info.file.c_str();
    if (info.status == DocumentInfo::Status::Refused) {
        std::printf("%s: refused: %s (open result %d)\n", file, info.reason.c_str(),
                    info.openResult.value_or(-1));
        return;
    }
    std::printf("%s: %s document (open result %d)\n", file, info.format.c_str(), *info.openResult);
    std::printf("  text start: %u\n", *info.textStart);
    // No value means no table; a table that claims 0 rows prints "0 rows".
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
    // Checked before anything is printed, because output redirected into one of the inputs would
    // damage it.
    if (std::optional<std::string> unsafe =
            CheckStandardOutputNotAnInput(InputIdentities(inputs))) {
        std::fprintf(stderr, "ewp4: %s\n", unsafe->c_str());
        return kUsage;
    }
    int exitCode = kOk;
    for (const Input& input : inputs) {
        DocumentInfo info;
        try {
            info = GatherDocumentInfo(module, input);
        } catch (const std::bad_alloc&) {
            Report(input.name, "out of memory");
            if (exitCode == kOk) exitCode = kOutOfMemory;
            continue;
        }
        const int code = InfoExitCode(info);
        // The first code other than kOk stays: a damaged file followed by a refused one returns
        // kDamaged.
        if (exitCode == kOk) exitCode = code;
        if (info.status == DocumentInfo::Status::Error) Report(input.name, info.reason);
        // JSON gets an object for an Error status too; the plain form leaves such a file to the
        // message on standard error.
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
