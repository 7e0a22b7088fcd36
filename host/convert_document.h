// One document converted by the rules of docs/rules.md, for every front
// end: the input opened (a file or bytes), the range read through the one
// paragraph reader into the format's writer or the raw trace, the index
// loaded and kept, and the outcome returned. The front end chooses the
// inputs and where the bytes go; the rules are all here.
//
//   ConversionRequest request;
//   request.format = FormatNamed("md");
//   SetFieldTimeFromEnvironment(FieldMode::Now, &request.render, &error);
//   Outcome o = ConvertToFile(module, Input::File("a.ewp"), request, "a.md", {});
#pragma once

#include <string>

#include "host/format_writer.h"
#include "host/formats.h"
#include "host/input.h"
#include "host/module.h"
#include "host/outcome.h"
#include "host/output_file.h"
#include "host/output_safety.h"
#include "host/reading_index.h"

namespace ewp4host {

struct ConversionRequest {
    const FormatEntry* format = nullptr;  // from Formats(); null is Text
    ParagraphRange range;                 // the whole document by default
    // Date, time and title; an empty title becomes the input's file name.
    RenderOptions render;
    // Reading points kept in this file between runs (one named input).
    std::string indexPath;
    // Note reading points even without an index file (a whole document
    // read once needs none; a range the caller may read again does).
    bool keepPoints = false;
};

// Converts `input` into `out`, a paragraph at a time. Running out of memory
// is an outcome, not an exception. The caller has checked that `out` is no
// input (ConvertToFile does).
Outcome ConvertInput(const Module& module, const Input& input, const ConversionRequest& request,
                     ByteSink& out);

// Converts `input` into the file `output` (a standard stream's name writes
// that descriptor), which is put in place only when the conversion is
// delivered. Refused first, and nothing written, when the output or the
// index is the input (or the output is the index).
Outcome ConvertToFile(const Module& module, const Input& input, const ConversionRequest& request,
                      const std::string& output, const WriteOptions& options);

// The checks of ConvertToFile for a run of several inputs: null, or the
// refusal naming what would be overwritten. `outputs` may hold standard
// stream names; an empty one stands for standard output.
std::optional<std::string> CheckOutputs(const InputIdentities& inputs,
                                        const std::vector<std::string>& outputs,
                                        const std::string& indexPath);

}  // namespace ewp4host
