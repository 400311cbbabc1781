// The answers written as text are the documents the tool describes: for every
// kind of job, found or refused, with and without an id, AnswerText gives
// the compact dump of ResultJson and ReadableAnswerText the same document.
#include <gtest/gtest.h>

#include <algorithm>

#include "answer_text.hpp"
#include "batch.hpp"

namespace falvoret_cli {
namespace {

// The answer document as the tool describes it, built with nlohmann-json:
// {"job": ..., <fields of the result>} or, for a refused job,
// {"job": ..., "error": "..."}; "id" first when the job had one. The tool
// writes the same text without building it.
OrderedJson PointJson(const Point& point) { return OrderedJson::array({point.x, point.y}); }

// Starts from an explicit array so that an empty list dumps as [], where a default document would
// dump as null.
OrderedJson PointsJson(const std::vector<Point>& points) {
    OrderedJson list = OrderedJson::array();
    for (const Point& point : points) list.push_back(PointJson(point));
    return list;
}

OrderedJson CrossingJson(std::optional<int32_t> index, const std::vector<Point>& points) {
    // A missing, negative or too large index gives null, so the lookup below stays within the
    // points.
    if (!index || *index < 0 || static_cast<std::size_t>(*index) >= points.size()) return nullptr;
    return OrderedJson{{"index", *index}, {"point", PointJson(points[static_cast<std::size_t>(*index)])}};
}


// OrderedJson keeps keys in the order they are set, and the tests compare whole dumps as text, so
// the order of the assignments here is part of what is expected.
OrderedJson ResultJson(const Job& job, const JobResult& result) {
    OrderedJson out;
    if (job.id) out["id"] = *job.id;
    out["job"] = JobName(job.kind);
    if (job.kind == JobKind::Rebuild) out["mode"] = ModeName(job.mode);
    // A refusal ends the document: only its error text follows the job's name and, for a rebuild,
    // the mode.
    if (result.refused != RefusalKind::None) {
        out["error"] = result.refusal;
        return out;
    }
    switch (job.kind) {
        case JobKind::Rebuild:
            out["found"] = result.found;
            out["count"] = result.outline.size();
            // An area without a count keeps its key, as null, and the note follows it. Such a
            // document has one key more than a counted one, which the line count of the readable
            // form has to match.
            if (result.outlineArea.pixels) {
                out["area"] = *result.outlineArea.pixels;
            } else {
                out["area"] = nullptr;
                out["area_note"] = result.outlineArea.note;
            }
            out["points"] = PointsJson(result.outline);
            break;
        case JobKind::Area: out["area"] = result.area; break;
        case JobKind::Rotate: out["points"] = PointsJson(result.moved); break;
        case JobKind::Transform:
            out["matrix"] = result.matrix;
            out["points"] = PointsJson(result.moved);
            break;
        case JobKind::Matrix: out["matrix"] = result.matrix; break;
        case JobKind::Angle: out["angle"] = result.angle; break;
        case JobKind::Intersect: {
            const falvoret::Crossings& c = result.crossing;
            // Counts the ends that have an index, so 0, 1 or 2. Both keys below are written either
            // way, null standing for an end without a crossing.
            out["crossings"] = (c.start ? 1 : 0) + (c.end ? 1 : 0);
            out["start"] = CrossingJson(c.start, job.points);
            out["end"] = CrossingJson(c.end, job.points);
            break;
        }
    }
    return out;
}


// Corners are pixels that belong to the shape: 0 to 9 makes ten pixels a side, hence the area of
// 100 in the last test.
const std::vector<Point> kSquare{{0, 0}, {9, 0}, {9, 9}, {0, 9}};
const std::vector<Point> kRing{{0, 0}, {0, 5}, {0, 10}, {5, 10}, {10, 10}, {10, 5}, {10, 0}, {5, 0}};

// The jobs that the first three tests run through, every kind at least once and refusals among
// them. Each starts as a fresh Job, so a field that its filler leaves alone keeps its default.
std::vector<Job> Jobs() {
    std::vector<Job> jobs;
    const auto add = [&](JobKind kind, auto&& fill) {
        Job job;
        job.kind = kind;
        fill(job);
        jobs.push_back(job);
    };
    for (const RebuildMode mode : {RebuildMode::PointByPoint, RebuildMode::LineAA, RebuildMode::EliminateSelfCross}) {
        add(JobKind::Rebuild, [&](Job& j) { j.points = kSquare, j.mode = mode; });
    }
    add(JobKind::Rebuild, [](Job& j) { j.points = {{0, 0}, {INT32_MAX, INT32_MAX}}; });  // refused
    add(JobKind::Area, [](Job& j) { j.points = kSquare; });
    add(JobKind::Rotate, [](Job& j) { j.points = {{10, 0}, {-3, 7}}, j.center = {1, 2}, j.angle = 30.5; });
    add(JobKind::Transform, [](Job& j) { j.points = {{3, 4}}, j.matrix = {{1, 0, 0.5, 0, 1, -0.25}}; });
    // No matrix is given here, unlike in the job before, so it has to come from the three points:
    // taking (10, 0) to (0, 7) about the origin is a quarter turn with a scale of 0.7.
    add(JobKind::Transform, [](Job& j) { j.points = {{1, 2}}, j.center = {0, 0}, j.start = {10, 0}, j.end = {0, 7}; });
    add(JobKind::Matrix, [](Job& j) { j.center = {1, 2}, j.start = {10, 3}, j.end = {-4, 7}; });
    add(JobKind::Matrix, [](Job& j) { j.center = {3, 3}, j.start = {3, 3}, j.end = {5, 5}; });  // refused
    add(JobKind::Angle, [](Job& j) { j.vertex = {1, 1}, j.end1 = {4, 9}, j.end2 = {-3, 2}; });
    // Three segments against one ring whose box runs from 0 to 10: the first ends inside it at x =
    // 6, the second passes right through, the third lies wholly beyond it.
    add(JobKind::Intersect, [](Job& j) { j.points = kRing, j.start = {-5, 5}, j.end = {6, 5}, j.tolerance = 1; });
    add(JobKind::Intersect, [](Job& j) { j.points = kRing, j.start = {-5, 5}, j.end = {15, 5}, j.extend = true; });
    add(JobKind::Intersect, [](Job& j) { j.points = kRing, j.start = {20, 20}, j.end = {30, 30}; });
    // Long answers, written through the buffer in many pieces.
    std::vector<Point> many(150000);
    // Rows of 977 points, 3 apart: x runs from -1000 to 976 * 3 - 1000 = 1928, then y goes up by
    // one. The 150000 points are all distinct and reach y = 153.
    for (std::size_t k = 0; k < many.size(); ++k) {
        many[k] = {static_cast<int32_t>(k % 977) * 3 - 1000, static_cast<int32_t>(k / 977)};
    }
    add(JobKind::Rotate, [&](Job& j) { j.points = many, j.center = {5, 5}, j.angle = 10; });
    // Four corners in, a long outline to follow: the rectangle measures 2 * (30000 + 20000) =
    // 100000 pixel steps around.
    add(JobKind::Rebuild, [](Job& j) { j.points = {{0, 0}, {30000, 0}, {30000, 20000}, {0, 20000}}; });
    return jobs;
}

// What a sink is handed: every piece, in order.
struct Pieces final : ByteSink {
    std::string text;
    // The largest piece shows whether the writer really splits an answer; the joined text alone
    // would look the same if it came in one piece.
    std::size_t count = 0, largest = 0;
    void Put(std::string_view bytes) override {
        text += bytes;
        ++count;
        largest = std::max(largest, bytes.size());
    }
};

TEST(AnswerText, WrittenInPiecesAsItIsFormatted) {
    for (const Job& job : Jobs()) {
        const JobResult result = RunJob(job);
        Pieces line, readable;
        WriteAnswerLine(job, result, "[1]", line);
        // The line form adds its own newline to the text, while the readable form below is
        // compared as it stands.
        EXPECT_EQ(line.text, AnswerText(job, result, "[1]") + "\n");
        WriteReadableAnswer(job, result, "", readable);
        EXPECT_EQ(readable.text, ReadableAnswerText(job, result, ""));
        // No piece holds much more than the buffer, however long the answer.
        EXPECT_LT(line.largest, std::size_t{70000});
        EXPECT_LT(readable.largest, std::size_t{70000});
        // With every piece below 70000 bytes, a line of more than 1000000 needs at least 15 of
        // them, so a count above 10 leaves room. Short answers are not held to any count.
        if (line.text.size() > 1000000) {
            EXPECT_GT(line.count, 10u);
        }
    }
}

TEST(AnswerText, IsTheCompactDumpOfTheAnswerDocument) {
    for (const Job& job : Jobs()) {
        const JobResult result = RunJob(job);
        SCOPED_TRACE(ResultJson(job, result).dump());
        EXPECT_EQ(AnswerText(job, result, ""), ResultJson(job, result).dump());
        // The id reaches AnswerText as raw JSON text, the job itself having none. These three are
        // already in compact form, so parsing and dumping them for the expected document gives
        // back the same bytes.
        for (const std::string id : {"7", "\"a\\\"b\"", "{\"k\":[1,2.5,null]}"}) {
            Job withId = job;
            withId.id = Json::parse(id);
            EXPECT_EQ(AnswerText(job, result, id), ResultJson(withId, result).dump());
        }
    }
}

TEST(AnswerText, ReadableHoldsTheSameDocumentOneKeyALine) {
    for (const Job& job : Jobs()) {
        const JobResult result = RunJob(job);
        OrderedJson expected = ResultJson(job, result);
        const std::string plain = ReadableAnswerText(job, result, "");
        EXPECT_EQ(OrderedJson::parse(plain), expected);
        // One line for each key and one for each brace: an area answer has the keys job and area,
        // so it has 4 newlines.
        EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), static_cast<long>(expected.size()) + 2);
        // Set after the key count above was taken, and as the last key. Parsed documents are
        // compared here, so the layout of the nested object does not matter.
        expected["png"] = OrderedJson{{"file", "a.png"}, {"scale", 8.0}};
        EXPECT_EQ(OrderedJson::parse(ReadableAnswerText(job, result, expected["png"].dump())), expected);
    }
}

// A sink that takes whole lines only still gets each long answer, which a
// batch formats as it writes it, as one line.
TEST(AnswerText, ALongBatchAnswerReachesALineSinkAsOneLine) {
    struct Lines final : AnswerSink {
        std::vector<std::string> lines;
        void Write(const std::string& line) override { lines.push_back(line); }
        void Flush() override {}
    } sink;
    const std::string text =
        "{\"job\": \"rebuild\", \"points\": [[0,0],[30000,0],[30000,20000],[0,20000]], \"id\": 5}\n"
        "{\"job\": \"area\", \"points\": [[0,0],[9,0],[9,9],[0,9]]}\n";
    ByteSource input(text, "jobs", 1, 0);
    BatchSettings settings;
    // With two threads the area job can finish while the rebuild is still running, so the order of
    // the lines is really put to the test.
    settings.threads = 2;
    StreamBatch(input, sink, settings);
    ASSERT_EQ(sink.lines.size(), 2u);
    Job job;
    job.kind = JobKind::Rebuild;
    job.points = {{0, 0}, {30000, 0}, {30000, 20000}, {0, 20000}};
    EXPECT_EQ(sink.lines[0], AnswerText(job, RunJob(job), "5") + "\n");
    EXPECT_EQ(sink.lines[1], "{\"job\":\"area\",\"area\":100}\n");
}

}  // namespace
}  // namespace falvoret_cli
