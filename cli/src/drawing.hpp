// Pictures of a job: the input and the answer drawn in contrasting colours
// on a white canvas sized to the content, for a person to look at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "jobs.hpp"

namespace falvoret_cli {

struct Picture {
    std::vector<unsigned char> png;  // the encoded file
    int width = 0;
    int height = 0;
    double scale = 1.0;  // canvas pixels per trace pixel
};

// Draws the job and its result. Throws CliError when the picture cannot be
// made (nothing to draw, or the encoder fails).
Picture DrawJob(const Job& job, const JobResult& result);

// The lines of the picture's legend, top to bottom.
std::vector<std::string> LegendOf(const Job& job, const JobResult& result);

}  // namespace falvoret_cli
