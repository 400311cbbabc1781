// An output that grows while the tool works (batch answers), yet appears
// whole or not at all: written to a hidden temporary file beside the target
// and renamed over it by Commit(); dropped if Commit() is never reached.
#pragma once

#include <string>

namespace falvoret_cli {

class StreamedOutputFile {
public:
    // Throws CliError (kExitOutputFailed) when the temporary file cannot be made.
    explicit StreamedOutputFile(std::string path);
    ~StreamedOutputFile();  // removes the temporary file unless committed
    StreamedOutputFile(const StreamedOutputFile&) = delete;
    StreamedOutputFile& operator=(const StreamedOutputFile&) = delete;

    // Both throw CliError (kExitOutputFailed) on a write error.
    void Write(const std::string& bytes);
    void Commit();

private:
    void Drain();
    void WriteAll(const char* bytes, std::size_t size);

    std::string path_;
    std::string temporary_;
    std::string buffer_;
    int fd_ = -1;
};

}  // namespace falvoret_cli
