/*
 * Collects written pieces in a 64 KiB memory buffer and passes them to a temporary file in
 * batches. Commit empties the buffer, syncs, closes and renames, in that order. An open descriptor
 * marks the temporary file as still the destructor's to remove.
 */
#include "output_stream.hpp"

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

constexpr std::size_t kBuffer = 1 << 16;

CliError WriteFailed(const std::string& path, int error) {
    return CliError(kExitOutputFailed, path + ": cannot write: " + std::strerror(error));
}

}  // namespace

StreamedOutputFile::StreamedOutputFile(std::string path) : path_(std::move(path)) {
    const auto slash = path_.rfind('/');
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    // Sharing the target's directory keeps the rename within one filesystem: "out/a.csv" gives
    // "out/.a.csv.XXXXXX".
    std::string pattern = (slash == std::string::npos ? std::string() : path_.substr(0, slash + 1)) + "." + base +
                          ".XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd_ = mkstemp(name.data());
    if (fd_ < 0) throw WriteFailed(path_, errno);
    temporary_ = name.data();
    // mkstemp makes the file private; give it the mode a plain create would.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd_, 0666 & ~mask) != 0) {
        // The destructor does not run when a constructor throws, so cleanup happens here, with
        // errno saved before close and unlink can change it.
        const int error = errno;
        close(fd_);
        unlink(temporary_.c_str());
        fd_ = -1;
        throw WriteFailed(path_, error);
    }
    buffer_.reserve(kBuffer);
}

StreamedOutputFile::~StreamedOutputFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temporary_.c_str());
    }
}

void StreamedOutputFile::Drain() {
    WriteAll(buffer_.data(), buffer_.size());
    buffer_.clear();
}

void StreamedOutputFile::WriteAll(const char* bytes, std::size_t left) {
    while (left > 0) {
        const ssize_t written = write(fd_, bytes, left);
        if (written < 0) {
            if (errno == EINTR) continue;
            throw WriteFailed(path_, errno);
        }
        // A write may take only part of the bytes; the loop continues with the rest.
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
}

void StreamedOutputFile::Write(const std::string& bytes) {
    if (buffer_.size() + bytes.size() > kBuffer) Drain();
    // Order holds: with 10 bytes buffered, a 65536-byte piece exceeds the limit, so Drain has
    // already run.
    if (bytes.size() >= kBuffer) return WriteAll(bytes.data(), bytes.size());
    buffer_ += bytes;
}

void StreamedOutputFile::Commit() {
    Drain();
    if (fsync(fd_) != 0) throw WriteFailed(path_, errno);
    const int fd = fd_;
    // From here the destructor does nothing, so each failure below removes the temporary file
    // itself.
    fd_ = -1;
    if (close(fd) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        throw WriteFailed(path_, error);
    }
    if (std::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        unlink(temporary_.c_str());
        throw WriteFailed(path_, error);
    }
}

}  // namespace falvoret_cli
