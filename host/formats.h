// The one table of output formats. Everything that names, lists or offers a
// format is made from it: the converter's commands, help, man page and
// completions, the Python package's formats, the viewer's downloads.
//
// A writer is registered for a format at run time: the plain formats by the
// host library itself, DOCX and ODT by the library that has them (linked
// in, or loaded: host/office_writers.h). A format whose writer is not
// registered is listed as not available in this build.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "host/format_writer.h"

namespace ewp4host {

// What a format is. `trace` formats are the module's output calls
// (host/raw_trace.h), not a writer's document.
struct FormatEntry {
    std::string_view name;       // "text": the command, Python's name, the viewer's key
    std::string_view label;      // "Text": for menus and download buttons
    std::string_view extension;  // ".txt": of the output files in a directory
    std::string_view mimeType;   // "text/plain;charset=utf-8"
    bool binary;                 // a zip package, not text
    bool trace;                  // the raw trace; `format` is meaningless then
    Format format;               // the writer's format
    std::string_view summary;    // one line for help texts
};

// Every format, in the order help lists them: text, html, md, docx, odt, raw.
std::span<const FormatEntry> Formats();
// The entry named so ("text", "md", "raw"), or null.
const FormatEntry* FormatNamed(std::string_view name);
const FormatEntry& EntryOf(Format format);

// Makes a writer of one format; null with the reason when it cannot.
using WriterFactory = std::unique_ptr<FormatWriter> (*)(ByteSink* out, const RenderOptions& options,
                                                        std::string* error);
// Installs (or replaces) the writer of `format`; safe from any thread.
void RegisterWriter(Format format, WriterFactory factory);
// Whether this process can make the format: a writer is registered, or the
// format is the trace.
bool FormatAvailable(const FormatEntry& entry);

// A writer of `format` to `out`; null with the reason when no writer is
// registered for it or the registered one cannot be made.
std::unique_ptr<FormatWriter> MakeWriter(Format format, ByteSink* out, const RenderOptions& options,
                                         std::string* error);

}  // namespace ewp4host
