// This process's memory figures, for the benchmarks' peak-memory counters.
#pragma once

#include <cstring>
#include <fstream>
#include <string>

// A figure of /proc/self/status in kB, by its key ("VmRSS:", "VmHWM:"); -1
// when it is not there. Writing "5" to /proc/self/clear_refs first resets
// VmHWM to the current resident size.
inline long StatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    }
    return -1;
}
