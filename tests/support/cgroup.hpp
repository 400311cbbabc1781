// Child memory control groups for tests: made under the test process's own
// memory cgroup (v1 or v2), a forked child moved into them, removed again.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.hpp"

namespace falvoret_test {

enum class CgroupVersion { kV1, kV2 };

inline const char* Name(CgroupVersion v) { return v == CgroupVersion::kV1 ? "v1" : "v2"; }

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline bool WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path);
    out << text;
    out.flush();
    return bool(out);
}

// The directory of this process's memory cgroup in `version`'s hierarchy
// (from /proc/self/cgroup and /proc/self/mountinfo), or "" with `why` set.
inline std::string OwnMemoryCgroup(CgroupVersion version, std::string* why) {
    std::string path;
    {
        std::istringstream lines(ReadText("/proc/self/cgroup"));
        for (std::string line; std::getline(lines, line);) {
            const size_t a = line.find(':'), b = line.find(':', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            const std::string controllers = "," + line.substr(a + 1, b - a - 1) + ",";
            const bool match = version == CgroupVersion::kV2 ? (line.compare(0, 3, "0::") == 0)
                                                             : controllers.find(",memory,") != std::string::npos;
            if (match) path = line.substr(b + 1);
        }
    }
    if (path.empty()) {
        *why = std::string("no ") + Name(version) + " memory hierarchy in /proc/self/cgroup";
        return "";
    }
    std::istringstream lines(ReadText("/proc/self/mountinfo"));
    for (std::string line; std::getline(lines, line);) {
        const size_t dash = line.find(" - ");
        if (dash == std::string::npos) continue;
        std::istringstream head(line.substr(0, dash)), tail(line.substr(dash + 3));
        std::string id, parent, dev, root, mountPoint, type, source, options;
        head >> id >> parent >> dev >> root >> mountPoint;
        tail >> type >> source >> options;
        const bool match = version == CgroupVersion::kV2
                               ? type == "cgroup2"
                               : type == "cgroup" && ("," + options + ",").find(",memory,") != std::string::npos;
        if (!match || root != "/") continue;
        const std::string dir = mountPoint + path;
        if (version == CgroupVersion::kV2) {
            // A child gets memory files only when the controller is enabled
            // for this group's children.
            if (ReadText(dir + "/cgroup.subtree_control").find("memory") == std::string::npos) {
                *why = "the v2 hierarchy does not enable the memory controller for children of " + dir;
                return "";
            }
        }
        return dir;
    }
    *why = std::string("no ") + Name(version) + " memory hierarchy mounted at its root";
    return "";
}

// A chain of child cgroups under this process's own memory cgroup, each with
// its memory limit (0: none), innermost last; removed when destroyed. Empty
// (with the reason) where the machine refuses.
class ChildCgroups {
public:
    ChildCgroups(CgroupVersion version, const std::vector<uint64_t>& limits) {
        std::string dir = OwnMemoryCgroup(version, &why_);
        if (dir.empty()) return;
        for (size_t i = 0; i < limits.size(); ++i) {
            dir += "/falvoret_test_" + std::to_string(::getpid()) + "_" + std::to_string(i);
            if (::mkdir(dir.c_str(), 0755) != 0) {
                why_ = "cannot make " + dir + ": " + std::strerror(errno);
                return;
            }
            dirs_.push_back(dir);
            if (limits[i] == 0) continue;
            const char* file = version == CgroupVersion::kV1 ? "/memory.limit_in_bytes" : "/memory.max";
            if (!WriteText(dir + file, std::to_string(limits[i]))) {
                why_ = "cannot set " + dir + file;
                return;
            }
            if (version == CgroupVersion::kV1) {
                // No swap on top of the limit, where swap is accounted.
                WriteText(dir + "/memory.memsw.limit_in_bytes", std::to_string(limits[i]));
            }
        }
        ok_ = true;
    }
    ~ChildCgroups() {
        for (auto it = dirs_.rbegin(); it != dirs_.rend(); ++it) ::rmdir(it->c_str());
    }
    ChildCgroups(const ChildCgroups&) = delete;
    ChildCgroups& operator=(const ChildCgroups&) = delete;

    bool ok() const { return ok_; }
    const std::string& why() const { return why_; }
    const std::string& innermost() const { return dirs_.back(); }

    // Runs `body` in a forked child moved into the innermost group: what
    // InChild answers, or -1 when the child could not be moved there.
    int Run(const std::function<int()>& body) const {
        const int code = InChild([&] {
            return WriteText(innermost() + "/cgroup.procs", std::to_string(::getpid())) ? body() : 125;
        });
        return code == 125 ? -1 : code;
    }

private:
    bool ok_ = false;
    std::string why_;
    std::vector<std::string> dirs_;
};

}  // namespace falvoret_test
