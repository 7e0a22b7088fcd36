// Builds without libzip and libxml2 (the Windows cross build) have no office formats.
#include "host/format_writer.h"

namespace ewp4host {

std::unique_ptr<FormatWriter> MakeDocxWriter(ByteSink*, const RenderOptions&) { return nullptr; }
std::unique_ptr<FormatWriter> MakeOdtWriter(ByteSink*, const RenderOptions&) { return nullptr; }

}  // namespace ewp4host
