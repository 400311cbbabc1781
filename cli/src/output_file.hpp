// Output files that never replace what the user named by something else.
//
//  - "-" is standard output.
//  - A symbolic link is followed to its final target, which is then treated
//    as below (a dangling link gets its target created). A link through
//    /proc, such as /dev/stdout, names an open file: it is written in place.
//  - A regular file with one link, or a name that does not exist yet, is
//    written to a hidden temporary file in the target's own directory and
//    renamed over it at the end: the file appears whole or not at all. A
//    replaced file keeps its mode and, when the tool runs as root, its owner.
//  - A regular file with more than one hard link, a FIFO, a character or
//    block device and a socket are opened and written in place, never
//    replaced: the other links, the reader, the device stay what they are.
//    An in-place regular file is checked for room (file size limit, disk
//    space) before its first byte is overwritten, then cut to the new length.
//
// Temporary files are removed when the run fails and, once
// InstallSignalCleanup() has run, when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace falvoret_cli {

// Handlers that remove the tool's temporary files and then exit with 128 +
// the signal's number (130 for SIGINT, 143 for SIGTERM). SIGXFSZ is ignored,
// so that a file size limit fails a write (reported) instead of ending the
// process. Call once, early in main().
void InstallSignalCleanup();

class OutputFile {
public:
    // Opens where `path` leads (see above); nothing visible changes before
    // Commit(). Throws CliError (kExitOutputFailed) naming the path.
    explicit OutputFile(const std::string& path);
    // Without Commit(): the temporary file is removed; an in-place target
    // keeps whatever was written to it.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    const std::string& Path() const { return path_; }
    // Written in place (standard output included) rather than replaced.
    bool InPlace() const { return temporary_.empty(); }

    // Fails now, before anything is written, when an in-place regular file
    // has no room for `size` bytes. Does nothing for the other kinds.
    void Reserve(std::size_t size);
    void Write(std::string_view bytes);
    // Makes what was written the file's content: flushed and renamed over
    // the target, or cut to its length in place.
    void Commit();

private:
    void Abandon();  // closes, and removes an uncommitted temporary file

    std::string path_;       // as the user gave it, for reports
    std::string target_;     // the final target, links followed
    std::string temporary_;  // empty: written in place
    int fd_ = -1;
    int slot_ = -1;          // in the signal cleanup's list
    bool regular_ = false;   // an in-place regular file (cut to length at the end)
    bool committed_ = false;
    unsigned long long written_ = 0;
};

// Writes each output's bytes: every output or none as far as the targets
// allow. Temporary files are filled and flushed first, in-place targets are
// checked for room and written next, the renames come last; a failure at any
// step before the renames leaves every replaced target as it was.
struct PendingOutput {
    OutputFile* file;
    std::string_view bytes;
};
void WriteAll(const std::vector<PendingOutput>& outputs);

// Whether two output paths lead to the same file (links followed).
bool SameOutput(const std::string& a, const std::string& b);

// One output written whole: opened, written and committed in one call.
void WriteFileWhole(const std::string& path, std::string_view bytes);

}  // namespace falvoret_cli
