// The progress bar batch and geojson redraw in place on standard error:
// "[#####-----]" as wide as the terminal leaves room for, then the counts.
#pragma once

#include <chrono>
#include <cstddef>

namespace falvoret_cli {

class ByteSource;

// `share` from 0 to 1; `counts` follows the bar (starting with its blanks).
void DrawProgressBar(double share, const char* counts);

// The bar of a command reading `input`, its share that of the input read
// when the input's size is known. Tick redraws it at most every 100 ms;
// Finish draws it full and ends its line.
class InputProgressBar {
public:
    // Writes the counts after the bar into `text` (`size` bytes): `done`
    // items in `seconds`, `percent` of the input read (-1 while its size is
    // unknown, 100 once finished).
    using Counts = void (*)(char* text, std::size_t size, std::size_t done, int percent, double seconds,
                            bool finished);

    InputProgressBar(const ByteSource& input, Counts counts);

    void Tick(std::size_t done);
    void Finish(std::size_t done) const;

private:
    using Clock = std::chrono::steady_clock;

    void Draw(std::size_t done, bool finished) const;

    const ByteSource& input_;
    Counts counts_;
    Clock::time_point start_;
    Clock::time_point last_;
};

}  // namespace falvoret_cli
