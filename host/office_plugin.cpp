// The entry of the office writers' library (office_writers.h).
#include "host/office_linked.h"

extern "C" __attribute__((visibility("default"))) void Ewp4RegisterOfficeWriters(
    Ewp4RegisterWriterFn registerWriter) {
    ewp4host::RegisterOfficeWritersWith(registerWriter);
}
