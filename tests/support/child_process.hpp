// Forked children for tests that must not change the test process: memory
// limits, cgroups, thread counts.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace falvoret_test {

// Runs `body` in a forked child that exits with body's value: that exit
// code, 128 + the signal when one ended the child, -1 when none started.
inline int InChild(const std::function<int()>& body) {
    // Output still buffered here would otherwise be written twice.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "exit N" or "killed by signal N" for what InChild answered.
inline std::string Describe(int code) {
    if (code > 128) return "killed by signal " + std::to_string(code - 128);
    if (code < 0) return "no child";
    return "exit " + std::to_string(code);
}

}  // namespace falvoret_test
