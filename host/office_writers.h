// The DOCX and ODT writers as a library of their own: they need libzip and
// libxml2, whose loading costs every run of a program that links them
// (about 3 ms at start-up) although only those two formats use them. The
// library registers its writers in the table of formats (host/formats.h)
// of the program that loads it; a program linked with the office code
// registers them itself.
#pragma once

#include <string>

#include "host/formats.h"

// The library's one entry: it registers its writers through the function
// it is given, the loading program's RegisterWriter.
using Ewp4RegisterWriterFn = void (*)(ewp4host::Format format, ewp4host::WriterFactory factory);
using Ewp4RegisterOfficeWritersFn = void (*)(Ewp4RegisterWriterFn registerWriter);
inline constexpr const char* kOfficeWriterEntry = "Ewp4RegisterOfficeWriters";
// The library's file name, beside the program or in the installed library folder.
inline constexpr const char* kOfficeWritersFileName = "libewp4_office.so";

namespace ewp4host {

// Loads the library from `path` (empty: beside the executable, then in
// the installed library folder) and registers its writers; false with
// the reason.
bool LoadOfficeWriters(const std::string& path, std::string* error);
// Registers DOCX and ODT writers that load the library on their first use,
// so a program pays for it only when it writes those formats. Only in
// builds that make the library.
void RegisterOfficeWritersOnDemand();
// Registers the office writers linked into this program (ewp4_host_office).
void RegisterLinkedOfficeWriters();

}  // namespace ewp4host
