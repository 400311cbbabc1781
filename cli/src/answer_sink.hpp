// Where a subcommand's answers go, in the order they are written: batch's
// lines and geojson's features with the document around them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "output_file.hpp"

namespace falvoret_cli {

class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void Write(const std::string& text) = 0;  // a whole answer (ending its line), or framing
    virtual void Flush() = 0;                          // called when no answer is ready
    // A long answer in pieces as it is formatted, its line ended by the
    // last. Gathered into one line for Write unless a sink takes pieces.
    virtual void WritePiece(std::string_view piece) {
        pending_ += piece;
        if (!pending_.empty() && pending_.back() == '\n') {
            Write(pending_);
            std::string().swap(pending_);
        }
    }

private:
    std::string pending_;
};

// The answers into an output file as -o names it (standard output for "-"),
// gathered into large writes; what is ready goes out whenever no further
// answer is, so that a reader of a pipe sees each answer at once.
class AnswerFile final : public AnswerSink {
public:
    explicit AnswerFile(const std::string& path);
    // A run that ends early (--fail-fast, an input that stops being JSON)
    // leaves the answers before its end in a target written in place,
    // standard output among them; a replaced file is dropped whole.
    ~AnswerFile() override;
    AnswerFile(const AnswerFile&) = delete;
    AnswerFile& operator=(const AnswerFile&) = delete;

    void Write(const std::string& text) override { WritePiece(text); }
    void WritePiece(std::string_view piece) override;
    void Flush() override;
    // Everything written, and the target in place.
    void Commit();
    const OutputFile& File() const { return file_; }

private:
    static constexpr std::size_t kBuffer = 1 << 16;
    OutputFile file_;
    std::string buffer_;
};

}  // namespace falvoret_cli
