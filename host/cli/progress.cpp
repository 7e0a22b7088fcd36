/*
 * Draws a one-line progress bar on standard error that several threads can advance. One mutex
 * covers the counter and the drawing, so an error line and the bar do not mix. The bar first
 * appears with the first Step, and Finish ends it for good.
 */
#include "host/cli/progress.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace ewp4cli {

int TerminalWidth() {
#if defined(_WIN32)
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size{};
    // A terminal may report zero columns, and then the environment is asked instead.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    if (const char* columns = std::getenv("COLUMNS")) {
        const int width = std::atoi(columns);
        if (width > 0) return width;
    }
    return 80;
}

// With a total of 0 nothing is shown, which also keeps Draw from dividing by zero.
Progress::Progress(size_t total, bool show)
    : total_(total), show_(show && total > 0), width_(show ? TerminalWidth() : 0) {}

void Progress::Step() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (show_) Draw();
}

void Progress::Print(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (show_ && done_ > 0) Clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    if (show_ && done_ > 0) Draw();
}

void Progress::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (show_ && done_ > 0) std::fputc('\n', stderr);
    show_ = false;
}

// "[#####.....] 12/60", one column short of the width: a line that fills
// the last column wraps on some terminals.
void Progress::Draw() {
    char count[48];
    const int countWidth = std::snprintf(count, sizeof count, " %zu/%zu", done_, total_);
    // At width 80, " 12/60" takes 6 columns and the brackets 2, which leaves 71. Of these 12 * 71
    // / 60 = 14 are filled.
    const int room = width_ - 1 - countWidth - 2;
    std::string line;
    if (room >= 4) {
        const int filled = static_cast<int>(done_ * room / total_);
        line.push_back('[');
        line.append(filled, '#');
        line.append(room - filled, '.');
        line.push_back(']');
    }
    line += count;
    // On a very narrow terminal even the count is cut, so that it does not wrap.
    if (static_cast<int>(line.size()) > width_ - 1) line.resize(width_ > 1 ? width_ - 1 : 0);
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
}

void Progress::Clear() {
    std::fputc('\r', stderr);
    // Blanks the same width - 1 columns that Draw may fill.
    for (int column = 1; column < width_; ++column) std::fputc(' ', stderr);
    std::fputc('\r', stderr);
}

}  // namespace ewp4cli
