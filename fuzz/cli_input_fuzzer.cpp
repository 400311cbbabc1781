// The tool's readers of untrusted text: a batch line and a trace file. The
// first byte picks the reader, the rest is the text. Invariants: nothing but
// the documented errors comes out, a read id is JSON again, and the streamed
// trace reader agrees with reading the parsed document (whenever the text is
// one JSON document the depth limit allows).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_support.hpp"
#include "input.hpp"
#include "job_line.hpp"
#include "json_stream.hpp"

using namespace falvoret_cli;

namespace {

std::size_t Depth(const Json& value) {
    std::size_t deepest = 0;
    if (value.is_structured()) {
        for (const Json& child : value) deepest = std::max(deepest, Depth(child));
        return deepest + 1;
    }
    return 0;
}

// An array of points as the parsed document holds it, each coordinate by the
// tool's one rule: true with the points, or false.
bool DocumentPointList(const Json& value, std::vector<Point>* points) {
    if (!value.is_array() || value.empty() || value.size() > static_cast<std::size_t>(INT32_MAX)) return false;
    for (const Json& point : value) {
        if (!point.is_array() || point.size() != 2) return false;
        int32_t xy[2] = {0, 0};
        for (std::size_t k = 0; k < 2; ++k) {
            const Json& c = point[k];
            std::string reason;
            if (c.is_number_unsigned()) {
                reason = CoordinateFromUnsigned(c.get<uint64_t>(), &xy[k]);
            } else if (c.is_number_integer()) {
                reason = CoordinateFromInteger(c.get<int64_t>(), &xy[k]);
            } else if (c.is_number_float()) {
                reason = CoordinateFromFloat(c.get<double>(), c.dump(), &xy[k]);
            } else {
                return false;
            }
            if (!reason.empty()) return false;
        }
        points->push_back(Point{xy[0], xy[1]});
    }
    return true;
}

// The trace as the document reader sees it: true with the points, or false.
bool DocumentPoints(const std::string& text, std::vector<Point>* points) {
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::exception&) {
        return false;
    }
    if (!document.is_object()) return DocumentPointList(document, points);
    return document.contains("points") && DocumentPointList(document["points"], points);
}

void TraceAgainstDocument(const std::string& text) {
    InputText input{"fuzz.json", text};
    std::vector<Point> streamed;
    bool read = true;
    try {
        streamed = ReadTracePoints(input, PointFormat::Json);
    } catch (const CliError& error) {
        FUZZ_CHECK(error.status == kExitBadInput);
        read = false;
    }
    // The document reader sees the text up to a NUL and knows no depth
    // limit; compare only where both rules are the same.
    if (text.find('\0') != std::string::npos) return;
    Json document;
    try {
        document = Json::parse(text);
    } catch (const Json::out_of_range&) {
        // A number beyond double's range (1e400): the document reader
        // refuses the text, the streamed one reads it as the number it is.
        return;
    } catch (const Json::exception&) {
        FUZZ_CHECK(!read);
        return;
    }
    if (Depth(document) > kMaxJsonDepth) {
        FUZZ_CHECK(!read);
        return;
    }
    std::vector<Point> expected;
    const bool documentRead = DocumentPoints(text, &expected);
    FUZZ_CHECK(read == documentRead);
    if (read) {
        FUZZ_CHECK(streamed.size() == expected.size());
        for (std::size_t i = 0; i < streamed.size(); ++i) {
            FUZZ_CHECK(streamed[i].x == expected[i].x && streamed[i].y == expected[i].y);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
        case 0: {
            const JobLine line = ReadJobLine(text, "fuzz.jsonl", 1, 0);
            if (!line.idText.empty()) FUZZ_CHECK(Json::accept(line.idText));
            if (line.ok) {
                FUZZ_CHECK(line.reason.empty());
                if (!line.job.points.empty()) FUZZ_CHECK(line.job.points.size() <= text.size() / 5);
            } else {
                FUZZ_CHECK(!line.reason.empty());
            }
            break;
        }
        case 1: TraceAgainstDocument(text); break;
        default:
            try {
                ReadTracePoints(InputText{"fuzz.csv", text}, PointFormat::Csv);
            } catch (const CliError& error) {
                FUZZ_CHECK(error.status == kExitBadInput);
            }
            break;
    }
    return 0;
}
