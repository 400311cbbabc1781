#include "answer_sink.hpp"

namespace falvoret_cli {

AnswerFile::AnswerFile(const std::string& path) : file_(path) { buffer_.reserve(kBuffer); }

AnswerFile::~AnswerFile() {
    if (!file_.InPlace()) return;
    try {
        file_.Write(buffer_);
    } catch (...) {
        // The run already fails for its own reason, which is reported; a
        // destructor lets nothing out (not even bad_alloc from the report
        // of this write), or the process would abort.
    }
}

void AnswerFile::WritePiece(std::string_view piece) {
    if (buffer_.size() + piece.size() > kBuffer) Flush();
    if (piece.size() >= kBuffer) return file_.Write(piece);
    buffer_ += piece;
}

void AnswerFile::Flush() {
    if (buffer_.empty()) return;
    file_.Write(buffer_);
    buffer_.clear();
}

void AnswerFile::Commit() {
    Flush();
    file_.Commit();
}

}  // namespace falvoret_cli
