// Output files that never replace what the user named by something else.
//
//  - "-" is standard output.
//  - A symbolic link is followed to its final target, which is then treated
//    as below (a dangling link gets its target created). A link through
//    /proc, such as /dev/stdout, names an open file: it is written in place.
//  - A regular file the user could not write is refused, as cp refuses it,
//    even in a directory they can write.
//  - A regular file with one link, or a name that does not exist yet, is
//    written to a hidden temporary file (a short name of its own) in the
//    target's own directory and renamed over it at the end: the file appears
//    whole or not at all. A replaced file keeps its mode and its owner; one
//    whose owner the user cannot give the new file (another user's file
//    they may write) is written in place instead, as below.
//  - A regular file with more than one hard link, a FIFO, a character or
//    block device and a socket are opened and written in place, never
//    replaced: the other links, the reader, the device stay what they are.
//    An in-place regular file is checked for room (file size limit, disk
//    space) before its first byte is overwritten, then cut to the new length.
//
// Temporary files are removed when the run fails and, once
// InstallSignalCleanup() has run, when SIGINT, SIGTERM, SIGHUP or SIGPIPE
// ends it, or an uncaught exception ends it in std::terminate.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace falvoret_cli {

// Handlers that remove the tool's temporary files and then exit with 128 +
// the signal's number (130 for SIGINT, 143 for SIGTERM). SIGXFSZ is ignored,
// so that a file size limit fails a write (reported) instead of ending the
// process; std::terminate removes them too before it aborts. Call once,
// early in main().
void InstallSignalCleanup();

// Where bytes go, piece by piece, as they are made.
class ByteSink {
public:
    virtual void Put(std::string_view bytes) = 0;

protected:
    ~ByteSink() = default;
};

// Counts what it is given and keeps nothing.
class ByteCounter final : public ByteSink {
public:
    void Put(std::string_view bytes) override { count_ += bytes.size(); }
    std::size_t Count() const { return count_; }

private:
    std::size_t count_ = 0;
};

class OutputFile final : public ByteSink {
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

    // Whether this output writes `file` (the same device and inode): the
    // file written in place, or the one a temporary file will replace.
    bool Writes(const struct stat& file) const;

    // An in-place regular file, whose room Reserve() checks.
    bool ChecksRoom() const { return regular_; }
    // Fails now, before anything is written, when an in-place regular file
    // has no room for `size` bytes. Does nothing for the other kinds.
    void Reserve(std::size_t size);
    void Write(std::string_view bytes);
    void Put(std::string_view bytes) override { Write(bytes); }
    // Makes what was written the file's content: flushed and renamed over
    // the target, or cut to its length in place.
    void Commit();

private:
    void Abandon();  // closes, and removes an uncommitted temporary file
    void OpenInPlace(const struct stat& st);

    struct Identity {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
    };

    std::string path_;       // as the user gave it, for reports
    std::string target_;     // the final target, links followed
    std::string temporary_;  // empty: written in place
    int fd_ = -1;
    int slot_ = -1;          // in the signal cleanup's list
    bool regular_ = false;   // an in-place regular file (cut to length at the end)
    bool committed_ = false;
    unsigned long long written_ = 0;
    Identity identity_;  // the target as it was when opened
};

// Writes each output's bytes: every output or none as far as the targets
// allow. Temporary files are filled and flushed first, in-place targets are
// checked for room and written next, the renames come last; a failure at any
// step before the renames leaves every replaced target as it was.
//
// An output whose bytes are made as they are written (an answer formatted
// point by point) gives `produce` instead of `bytes`: it is called with the
// file itself and, for a target written in place, first with a ByteCounter
// to check the room; it must make the same bytes each time.
struct PendingOutput {
    OutputFile* file;
    std::string_view bytes;
    std::function<void(ByteSink&)> produce = nullptr;
};
void WriteAll(const std::vector<PendingOutput>& outputs);

// Throws UsageError when one of `outputs` writes the file that `input`
// ("-": standard input) reads, compared by device and inode: a batch that
// appends to its own input would read its answers back until the disk is
// full, and a replaced input is lost. Terminals, sockets and devices are
// not compared.
void RefuseInputAsOutput(const std::string& input, const std::vector<const OutputFile*>& outputs);

// Whether two output paths lead to the same file (links followed).
bool SameOutput(const std::string& a, const std::string& b);

// One output written whole: opened, written and committed in one call.
void WriteFileWhole(const std::string& path, std::string_view bytes);

}  // namespace falvoret_cli
