#include "progress_bar.hpp"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace falvoret_cli {

void DrawProgressBar(double share, const char* counts) {
    winsize size{};
    int columns = 80;
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) columns = size.ws_col;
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

}  // namespace falvoret_cli
