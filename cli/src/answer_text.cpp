/*
 * Formats job results as JSON by appending text member by member, with no document tree built
 * first. One writer does the punctuation, compact or readable, and sends the text either to a
 * string or through a bounded buffer to a sink. The answer functions share one routine that writes
 * a job's members and leaves the object open, so a caller can add members before End closes it.
 * Each value must follow its Key, since Key writes the opening brace or the comma.
 */
#include "answer_text.hpp"

#include <charconv>
#include <optional>

namespace falvoret_cli {

namespace {

// Writes into a string, or through a buffer of about kPiece bytes into a
// sink, so that a long outline is never whole in memory as text.
class Writer {
public:
    explicit Writer(std::string* out, bool readable = false) : out_(*out), readable_(readable) {}
    // The 64 spare bytes take the overrun before a spill: Points checks the size after each point,
    // and a comma with two 32-bit coordinates needs at most 26 characters.
    Writer(ByteSink* sink, bool readable) : out_(own_), sink_(sink), readable_(readable) { own_.reserve(kPiece + 64); }

    // The key goes out unescaped, so it must need no JSON escaping. The first call opens the
    // object and later ones put a comma before the key.
    void Key(const char* key) {
        if (readable_) {
            out_ += first_ ? "{\n  \"" : ",\n  \"";
        } else {
            out_ += first_ ? "{\"" : ",\"";
        }
        out_ += key;
        out_ += readable_ ? "\": " : "\":";
        first_ = false;
    }
    void Raw(const std::string& text) { out_ += text; }
    void String(const std::string& text) {
        // With the replace handler, invalid UTF-8 becomes the replacement character; the default
        // handler would throw in the middle of an answer.
        out_ += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    void Integer(int64_t value) {
        // The longest int64_t takes 20 characters with its sign, so to_chars can't run out of room
        // and its error code needs no check.
        char digits[24];
        const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
        out_.append(digits, end);
    }
    // Json prints a NaN or an infinity as null, which keeps the answer valid JSON.
    void Real(double value) { out_ += Json(value).dump(); }
    void Point(const ::Point& point) {
        out_ += '[';
        Integer(point.x);
        out_ += ',';
        Integer(point.y);
        out_ += ']';
    }
    void Points(const std::vector<::Point>& points) {
        // 16 characters a point cover six-digit coordinates, as in "[123456,123456],"; longer ones
        // just make the string grow. A sink's buffer is not enlarged, as it is emptied along the
        // way.
        if (sink_ == nullptr) out_.reserve(out_.size() + points.size() * 16 + 2);
        out_ += '[';
        for (std::size_t i = 0; i < points.size(); ++i) {
            if (i) out_ += ',';
            Point(points[i]);
            if (sink_ != nullptr && out_.size() >= kPiece) Spill();
        }
        out_ += ']';
    }
    void Matrix(const std::array<double, 6>& matrix) {
        out_ += '[';
        for (std::size_t i = 0; i < 6; ++i) {
            if (i) out_ += ',';
            Real(matrix[i]);
        }
        out_ += ']';
    }
    void Crossing(std::optional<int32_t> index, const std::vector<::Point>& points) {
        // A missing or out-of-range index gives null, so the lookup below stays within the points.
        if (!index || *index < 0 || static_cast<std::size_t>(*index) >= points.size()) {
            out_ += "null";
            return;
        }
        out_ += "{\"index\":";
        Integer(*index);
        out_ += ",\"point\":";
        Point(points[static_cast<std::size_t>(*index)]);
        out_ += '}';
    }
    void End() {
        // If no key was written, the opening brace is still due here. The readable form ends its
        // own line; the compact one leaves that to the caller.
        if (readable_) {
            out_ += first_ ? "{\n}\n" : "\n}\n";
        } else {
            out_ += first_ ? "{}" : "}";
        }
        Flush();
    }
    // Hands what is buffered to the sink (nothing to do for a string).
    void Flush() {
        if (sink_ != nullptr) Spill();
    }

private:
    static constexpr std::size_t kPiece = std::size_t{1} << 16;

    // The sink gets a view of the buffer, which is overwritten after Put returns. clear keeps the
    // reserved capacity for the next piece.
    void Spill() {
        sink_->Put(out_);
        out_.clear();
    }

    std::string own_;  // the buffer when writing into a sink
    // Bound to the caller's string or to own_. A copied Writer would still append to the first
    // one's target, so pass it by reference.
    std::string& out_;
    ByteSink* sink_ = nullptr;
    bool readable_;
    bool first_ = true;
};

}  // namespace

namespace {

// idText is inserted as it stands and must already be JSON, quotes included for a string; empty
// means no id.
void WriteAnswer(Writer& out, const Job& job, const JobResult& result, const std::string& idText) {
    if (!idText.empty()) {
        out.Key("id");
        out.Raw(idText);
    }
    out.Key("job");
    out.String(JobName(job.kind));
    if (job.kind == JobKind::Rebuild) {
        out.Key("mode");
        out.String(ModeName(job.mode));
    }
    // A refused job has an error in place of its results; the object stays open here too.
    if (result.refused != RefusalKind::None) {
        out.Key("error");
        out.String(result.refusal);
        return;
    }
    switch (job.kind) {
        case JobKind::Rebuild:
            out.Key("found");
            out.Raw(result.found ? "true" : "false");
            out.Key("count");
            out.Integer(static_cast<int64_t>(result.outline.size()));
            out.Key("area");
            // Without a pixel count the area is null and a note says why, so the key is present
            // either way.
            if (result.outlineArea.pixels) {
                out.Integer(*result.outlineArea.pixels);
            } else {
                out.Raw("null");
                out.Key("area_note");
                out.String(result.outlineArea.note);
            }
            out.Key("points");
            out.Points(result.outline);
            break;
        case JobKind::Area:
            out.Key("area");
            out.Integer(result.area);
            break;
        case JobKind::Rotate:
            out.Key("points");
            out.Points(result.moved);
            break;
        case JobKind::Transform:
            out.Key("matrix");
            out.Matrix(result.matrix);
            out.Key("points");
            out.Points(result.moved);
            break;
        case JobKind::Matrix:
            out.Key("matrix");
            out.Matrix(result.matrix);
            break;
        case JobKind::Angle:
            out.Key("angle");
            out.Real(result.angle);
            break;
        case JobKind::Intersect: {
            const falvoret::Crossings& c = result.crossing;
            out.Key("crossings");
            out.Integer((c.start ? 1 : 0) + (c.end ? 1 : 0));
            out.Key("start");
            // The indexes refer to the job's input points, not to anything in the result.
            out.Crossing(c.start, job.points);
            out.Key("end");
            out.Crossing(c.end, job.points);
            break;
        }
    }
}

}  // namespace

std::string AnswerText(const Job& job, const JobResult& result, const std::string& idText) {
    std::string text;
    Writer out(&text);
    WriteAnswer(out, job, result, idText);
    out.End();
    return text;
}

void WriteAnswerLine(const Job& job, const JobResult& result, const std::string& idText, ByteSink& sink) {
    Writer out(&sink, false);
    WriteAnswer(out, job, result, idText);
    out.End();
    // End has already emptied the buffer, so the newline needs a Flush of its own to reach the
    // sink.
    out.Raw("\n");
    out.Flush();
}

void WriteReadableAnswer(const Job& job, const JobResult& result, const std::string& pngText, ByteSink& sink) {
    Writer out(&sink, true);
    WriteAnswer(out, job, result, {});
    // Like the id, pngText must be finished JSON, such as the object PictureText returns. It
    // follows the error as well when the job was refused.
    if (!pngText.empty()) {
        out.Key("png");
        out.Raw(pngText);
    }
    out.End();
}

std::string ReadableAnswerText(const Job& job, const JobResult& result, const std::string& pngText) {
    struct Gather final : ByteSink {
        std::string text;
        void Put(std::string_view bytes) override { text += bytes; }
    } gather;
    WriteReadableAnswer(job, result, pngText, gather);
    // A member of a local is not moved on return by itself; without std::move the whole text would
    // be copied.
    return std::move(gather.text);
}

std::string PictureText(const std::string& file, int width, int height, double scale) {
    std::string text;
    Writer out(&text);
    out.Key("file");
    out.String(file);
    out.Key("width");
    out.Integer(width);
    out.Key("height");
    out.Integer(height);
    out.Key("scale");
    out.Real(scale);
    out.End();
    return text;
}

std::string MalformedAnswerText(const std::string& idText, int line, const std::string* field,
                                const std::string& reason) {
    std::string text;
    Writer out(&text);
    if (!idText.empty()) {
        out.Key("id");
        out.Raw(idText);
    }
    out.Key("line");
    out.Integer(line);
    out.Key("field");
    // A null pointer means no field is to blame and prints null, while an empty name prints as "".
    if (field) {
        out.String(*field);
    } else {
        out.Raw("null");
    }
    out.Key("error");
    out.String(reason);
    out.End();
    return text;
}

}  // namespace falvoret_cli
