#include "output_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "errors.hpp"

namespace falvoret_cli {

namespace {

CliError WriteFailed(const std::string& path, int error) {
    return CliError(kExitOutputFailed, path + ": cannot write: " + std::strerror(error));
}

}  // namespace

void WriteFileWhole(const std::string& path, const void* data, std::size_t size) {
    const auto slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string pattern = (slash == std::string::npos ? std::string() : directory) + "." + base + ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');

    const int fd = mkstemp(name.data());
    if (fd < 0) throw WriteFailed(path, errno);
    const auto fail = [&](int error) {
        close(fd);
        unlink(name.data());
        return WriteFailed(path, error);
    };
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) throw fail(errno);

    const char* bytes = static_cast<const char*>(data);
    std::size_t left = size;
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw fail(errno);
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    if (fsync(fd) != 0) throw fail(errno);
    if (close(fd) != 0) {
        const int error = errno;
        unlink(name.data());
        throw WriteFailed(path, error);
    }
    if (std::rename(name.data(), path.c_str()) != 0) {
        const int error = errno;
        unlink(name.data());
        throw WriteFailed(path, error);
    }
}

}  // namespace falvoret_cli
