// The DOCX and ODT writers as a library of their own: they need libzip and
// libxml2, whose loading costs every run of a program that links them
// (about 3 ms at start-up) although only those two formats use them. The
// converter loads the library when a command needs it.
#pragma once

#include "host/format_writer.h"

// The library's one entry: a writer of Format::Docx or Format::Odt, or null.
// The caller owns the writer.
using Ewp4MakeOfficeWriterFn = ewp4host::FormatWriter* (*)(ewp4host::Format format,
                                                           ewp4host::ByteSink* out,
                                                           const ewp4host::RenderOptions* options);
inline constexpr const char* kOfficeWriterEntry = "Ewp4MakeOfficeWriter";
// The library's file name, beside the converter or in the installed library folder.
inline constexpr const char* kOfficeWritersFileName = "libewp4_office.so";
