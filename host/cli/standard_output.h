// Standard output, checked: the first failure's reason is kept, so the
// command fails with it even when the failure shows only at the last flush.
#pragma once

#include <string>
#include <string_view>

namespace ewp4cli {

// Writes and flushes; false once any write to standard output has failed.
bool WriteStandardOutput(std::string_view text);
// Writes without flushing, for output that comes in many pieces; false once
// any write to standard output has failed.
bool PutStandardOutput(std::string_view text);
// Flushes what printf wrote, keeping the reason of a failure.
bool FlushStandardOutput();
// Flushes what printf left; false with the reason when anything written to
// standard output was lost.
bool FinishStandardOutput(std::string* reason);
// "ewp4: standard output: REASON" on standard error.
void ReportStandardOutputFailure(const std::string& reason);

}  // namespace ewp4cli
