// The office writers' registration where they are linked in: the office
// library's entry and a program that links ewp4_host_office.
#pragma once

#include "host/office_writers.h"

namespace ewp4host {

// Registers DOCX and ODT through `registerWriter`.
void RegisterOfficeWritersWith(Ewp4RegisterWriterFn registerWriter);

}  // namespace ewp4host
