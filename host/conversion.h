// A range of a document read into an output format, paragraph by paragraph:
// what the converter and any other front end call to turn a document into a
// file. Each paragraph is written at its break, so memory does not grow with
// the document.
//
//   Session session(module, nullptr);
//   session.Open(path, &error);
//   FileSink out(file);
//   auto writer = MakeWriter(Format::Docx, &out, options);
//   ReadingIndex index;
//   ConversionResult r = Convert(session, index, {}, *writer, out);
#pragma once

#include <string>

#include "host/format_writer.h"
#include "host/reading_index.h"
#include "host/session.h"

namespace ewp4host {

struct ConversionResult {
    enum Status { Ok, OutOfRange, WriteFailed };
    Status status = Ok;
    std::string error;  // the reason, when not Ok
};

// Reads paragraphs `range` of the opened session (the index gives and keeps
// reading points) into the writer; `out`, the writer's sink, tells whether
// every byte was written.
ConversionResult Convert(Session& session, ReadingIndex& index, ParagraphRange range,
                         FormatWriter& writer, const ByteSink& out);

// The module's output calls for the range, one line each (host/raw_trace.h).
ConversionResult Trace(Session& session, ReadingIndex& index, ParagraphRange range, ByteSink& out);

// The fonts of the session's font table (after its section was read).
std::vector<int32_t> FontTableFonts(const Session& session);

}  // namespace ewp4host
