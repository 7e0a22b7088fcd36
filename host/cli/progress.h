// The progress bar of a batch on a terminal: one line, as wide as the
// terminal, redrawn in place; error lines go above it.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>

namespace ewp4cli {

class Progress {
public:
    Progress(size_t total, bool show);
    // One more file done.
    void Step();
    // A line on standard error, with the bar drawn again below it.
    void Print(const std::string& line);
    // Ends the bar's line, so what follows starts on its own.
    void Finish();

private:
    void Draw();
    void Clear();

    std::mutex mutex_;
    size_t done_ = 0;
    size_t total_;
    bool show_;
    int width_;
};

// The width of the terminal on standard error; $COLUMNS, else 80, when it
// cannot be asked.
int TerminalWidth();

}  // namespace ewp4cli
