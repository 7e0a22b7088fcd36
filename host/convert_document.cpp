/*
 * Runs one conversion from input to delivered result and reports how it ended as an Outcome.
 * ConvertToFile checks the names, opens the output and calls ConvertInput, which wraps the inner
 * Convert so that running out of memory comes back as a value. Convert opens the session, picks an
 * index, reads the range into a writer or the trace, and saves the index last. A failing step
 * returns at once, so later steps can rely on the earlier ones.
 */
#include "host/convert_document.h"

#include <new>

#include "host/conversion.h"
#include "host/file_io.h"
#include "host/open_input.h"
#include "host/session.h"

namespace ewp4host {
namespace {

// Unreadable leaves the switch with a break, so a value outside the enumerators also ends as that
// failure.
Outcome FromOpen(OpenStatus status, const std::string& why) {
    switch (status) {
        case OpenStatus::Ok: return Outcome::Converted();
        case OpenStatus::Refused: return Outcome::Refused(why);
        case OpenStatus::NoMemory: return Outcome::Failed(Outcome::Failure::NoMemory, why);
        case OpenStatus::Unreadable: break;
    }
    return Outcome::Failed(Outcome::Failure::Unreadable, why);
}

Outcome FromConversion(const ConversionResult& result) {
    switch (result.status) {
        case ConversionResult::Ok: return Outcome::Converted();
        case ConversionResult::OutOfRange:
            return Outcome::Failed(Outcome::Failure::OutOfRange, result.error);
        case ConversionResult::WriteFailed: break;
    }
    return Outcome::Failed(Outcome::Failure::WriteFailed, result.error);
}

// A last of 0 means no upper end: 1 to 0 is the whole document, while 2 to 0 and 1 to 5 are not.
bool WholeDocument(const ParagraphRange& range) { return range.first <= 1 && range.last == 0; }

Outcome Convert(const Module& module, const Input& input, const ConversionRequest& request,
                ByteSink& out) {
    MemoryHostIo memory;  // outlives the session
    Session session(module, nullptr);
    std::string why;
    const OpenStatus status = OpenInput(session, input, &memory, &why);
    if (status != OpenStatus::Ok) return FromOpen(status, why);

    // Points serve a range or an index file; a whole conversion needs none.
    const bool keepsIndex = !request.indexPath.empty() && input.kind != Input::Kind::Memory;
    // Bytes in memory have no path to tie an index file to, but can still note points. A range of
    // 5 to 9 gets a full index; 1 to 0 without an index file or keepPoints gets the counting one.
    ReadingIndex index = keepsIndex || request.keepPoints || !WholeDocument(request.range)
                             ? ReadingIndex()
                             : ReadingIndex::CountOnly();
    if (keepsIndex) index.Load(request.indexPath, input.path, module);

    // Null takes the first entry of Formats(), so the order of that table decides the default.
    const FormatEntry& format = request.format != nullptr ? *request.format : Formats()[0];
    ConversionResult converted;
    if (format.trace) {
        converted = Trace(session, index, request.range, out);
    } else {
        RenderOptions options = request.render;
        // Only the file name is used: an input named "dir/a.ewp" gets the title "a.ewp".
        if (options.title.empty()) options.title = Utf8Of(PathOf(input.name).filename());
        std::unique_ptr<FormatWriter> writer = MakeWriter(format.format, &out, options, &why);
        if (!writer) return Outcome::Failed(Outcome::Failure::NoWriter, why);
        converted = Convert(session, index, request.range, *writer, out);
    }
    // A failed range or write is reported ahead of damage, since the output is then not usable as
    // far as it goes.
    if (converted.status != ConversionResult::Ok) return FromConversion(converted);

    // Points read from a damaged document are not kept for the next run.
    if (session.damaged()) return Outcome::DamagedAt(session.damage());
    if (keepsIndex && index.changed() && !index.Save(request.indexPath, input.path, module, &why)) {
        Outcome outcome = Outcome::Failed(
            Outcome::Failure::WriteFailed,
            "converted, but the index " + request.indexPath + " cannot be written: " + why);
        // The document itself is complete, so ConvertToFile must still commit it although the
        // outcome is a failure.
        outcome.delivered = true;
        return outcome;
    }
    return Outcome::Converted();
}

}  // namespace

Outcome ConvertInput(const Module& module, const Input& input, const ConversionRequest& request,
                     ByteSink& out) {
    try {
        return Convert(module, input, request, out);
    } catch (const std::bad_alloc&) {
        return Outcome::Failed(Outcome::Failure::NoMemory, "out of memory");
    }
}

Outcome ConvertToFile(const Module& module, const Input& input, const ConversionRequest& request,
                      const std::string& output, const WriteOptions& options) {
    // This has to come before OutputFile is constructed, so that a refusal leaves the files
    // untouched.
    if (std::optional<std::string> unsafe =
            CheckOutputs(InputIdentities({input}), {output}, request.indexPath))
        return Outcome::Failed(Outcome::Failure::UnsafeInput, *unsafe);
    // ConvertInput catches only its own exhaustion; opening and committing the output can run out
    // of memory too.
    try {
        OutputFile out(output, options);
        Outcome outcome = ConvertInput(module, input, request, out);
        // An undelivered outcome leaves without Commit, so nothing is put in place. If the output
        // stream itself failed, control goes on to Commit, so that its failure is reported with
        // the output's name and out.error().
        if (out.ok() && !outcome.delivered) return outcome;
        if (!out.Commit())
            return Outcome::Failed(Outcome::Failure::WriteFailed,
                                   "cannot write " + output + ": " + out.error());
        return outcome;
    } catch (const std::bad_alloc&) {
        return Outcome::Failed(Outcome::Failure::NoMemory, "out of memory");
    }
}

std::optional<std::string> CheckOutputs(const InputIdentities& inputs,
                                        const std::vector<std::string>& outputs,
                                        const std::string& indexPath) {
    for (const std::string& output : outputs) {
        std::optional<std::string> unsafe = output.empty()
                                                ? CheckStandardOutputNotAnInput(inputs)
                                                : CheckNotAnInput(inputs, output, "output");
        if (unsafe) return unsafe;
    }
    if (indexPath.empty()) return std::nullopt;
    if (std::optional<std::string> unsafe = CheckNotAnInput(inputs, indexPath, "index"))
        return unsafe;
    // Without an identity for the index, only equal spelling can show that it is also an output.
    const std::optional<FileIdentity> index = IdentityOf(indexPath);
    for (const std::string& output : outputs) {
        // Three ways to be the same file: the same spelling, another name with the same identity,
        // or a standard stream redirected to the index. The last is compared by descriptor, with
        // an empty name standing for descriptor 1.
        const bool same = output == indexPath ||
                          (index && !output.empty() && !StandardStreamOf(output) &&
                           IdentityOf(output) == index) ||
                          (index && (output.empty() || StandardStreamOf(output)) &&
                           IdentityOfDescriptor(StandardStreamOf(output).value_or(1)) == index);
        if (same) return indexPath + ": the index and the output are the same file";
    }
    // A file that already exists is overwritten only if it holds an index; without an identity the
    // path counts as new.
    if (index && !ReadingIndex::IsIndexFile(indexPath))
        return indexPath + ": is not an index file; --index writes only a new file or an index";
    return std::nullopt;
}

}  // namespace ewp4host
