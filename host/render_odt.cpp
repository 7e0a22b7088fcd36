#include "host/office_package.h"
#include "host/render.h"
namespace ewp4host {
std::unique_ptr<FormatWriter> MakeOdtWriter(ByteSink*, const RenderOptions&) { return nullptr; }
}  // namespace ewp4host
