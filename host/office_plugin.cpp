// The entry of the office writers' library (office_writers.h).
#include "host/office_writers.h"

extern "C" __attribute__((visibility("default"))) ewp4host::FormatWriter* Ewp4MakeOfficeWriter(
    ewp4host::Format format, ewp4host::ByteSink* out, const ewp4host::RenderOptions* options) {
    switch (format) {
        case ewp4host::Format::Docx: return ewp4host::MakeDocxWriter(out, *options).release();
        case ewp4host::Format::Odt: return ewp4host::MakeOdtWriter(out, *options).release();
        default: return nullptr;
    }
}
