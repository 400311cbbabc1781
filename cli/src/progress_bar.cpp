/*
 * Keeps one line on standard error up to date by overwriting it. Ticks and the final call share
 * one drawing path: the input's offset over its size gives the share, the caller's callback
 * formats the counts, and both go to the bar. Elapsed time runs from construction.
 */
#include "progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "json_stream.hpp"

namespace falvoret_cli {

void DrawProgressBar(double share, const char* counts) {
    winsize size{};
    int columns = 80;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
    // With 80 columns and 30 bytes of counts the bar gets 46, and the brackets and counts bring
    // the line to 78. It never shrinks below 10, so a very narrow terminal may wrap the line.
    const int barWidth = std::max(10, columns - 3 - static_cast<int>(std::strlen(counts)) - 1);
    const int filled = std::clamp(static_cast<int>(barWidth * share), 0, barWidth);
    std::string line = "\r[";
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(barWidth - filled), '-');
    line += ']';
    line += counts;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

InputProgressBar::InputProgressBar(const ByteSource& input, Counts counts)
    : input_(input), counts_(counts), start_(Clock::now()), last_(start_) {}

void InputProgressBar::Tick(std::size_t done) {
    const auto now = Clock::now();
    if (now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    Draw(done, false);
}

void InputProgressBar::Finish(std::size_t done) const {
    Draw(done, true);
    std::fputc('\n', stderr);
}

void InputProgressBar::Draw(std::size_t done, bool finished) const {
    // A size of 0 means unknown: the bar stays empty until finished, and nothing is divided by
    // zero.
    const uint64_t total = input_.Size();
    const double share = finished ? 1.0
                         : total == 0
                             ? 0.0
                             : std::min(1.0, static_cast<double>(input_.Offset()) / static_cast<double>(total));
    const int percent = finished || total > 0 ? static_cast<int>(100 * share) : -1;
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    char counts[96];
    counts_(counts, sizeof counts, done, percent, seconds, finished);
    DrawProgressBar(share, counts);
}

}  // namespace falvoret_cli
