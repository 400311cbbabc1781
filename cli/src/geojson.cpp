#include "geojson.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>


namespace falvoret_cli {

const char kGeojsonHelp[] = R"(Input: a GeoJSON Feature, a FeatureCollection, or JSON Lines of Features
(recognised when the text is not one JSON value but its first non-blank
line is). JOB runs on the exterior ring of every Polygon and of every part
of a MultiPolygon; the answer has the input's shape, every member, id and
property kept, and the job's record under properties["falvoret"]:
  rebuild    {"job", "mode", "count", "area", "parts": [{"found", "count", "area"}, ...]}
             the geometry becomes the outline (closed, one position per
             boundary pixel); a part with no outline left is dropped, a
             geometry with none left becomes null
  area       {"job", "area", "parts": [{"area"}, ...]}; geometry unchanged
  rotate     {"job", "center", "angle"}; holes turn too
  transform  {"job", "matrix"}; holes move too
rebuild and area keep holes (interior rings) exactly as given, and area
counts the exterior ring's pixels only.
Pixels: pixel (i, j) covers [i, i+1) x [j, j+1) (origin at the top-left
corner of the image, as whole-slide viewers place it), so a coordinate v
becomes floor(v), and answers are whole numbers. A feature that is no
Polygon or MultiPolygon, has an empty ring or a coordinate that is not a
finite number or lies outside int32 once floored, keeps its geometry and
gets {"job", "error": "geometry.coordinates[0][3][1]: ..."}; the rest is
processed. Exit status 3 when any feature was not processed (standard error
counts them and names the first).)";

namespace {

// "an array of 3 values", "the string \"a\"": what was found instead.
std::string Describe(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::null: return "null";
        case OrderedJson::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case OrderedJson::value_t::string: return "the string " + value.dump();
        case OrderedJson::value_t::array:
            return value.empty() ? "an empty array"
                                 : "an array of " + std::to_string(value.size()) +
                                       (value.size() == 1 ? " value" : " values");
        case OrderedJson::value_t::object: return "an object";
        default: return value.dump();
    }
}

// The pixel a coordinate lies in: floor, then it must fit in int32.
int32_t Pixel(const OrderedJson& value, const JsonPath& path) {
    if (!value.is_number()) throw FieldError(path, "expected a number, got " + Describe(value));
    const double v = value.get<double>();
    if (!std::isfinite(v)) throw FieldError(path, value.dump() + " is not a finite number");
    const double pixel = std::floor(v);
    if (pixel < -2147483648.0 || pixel > 2147483647.0) {
        throw FieldError(path, value.dump() + " lies outside the int32 pixel range");
    }
    return static_cast<int32_t>(pixel);
}

std::vector<Point> Ring(const OrderedJson& ring, const JsonPath& path) {
    if (!ring.is_array()) throw FieldError(path, "expected a ring [[x, y], ...], got " + Describe(ring));
    if (ring.empty()) throw FieldError(path, "the ring holds no points");
    if (ring.size() > static_cast<std::size_t>(INT32_MAX)) throw FieldError(path, "holds more than 2147483647 points");
    std::vector<Point> points;
    points.reserve(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const OrderedJson& position = ring[i];
        const JsonPath at = Child(path, i);
        if (!position.is_array() || position.size() < 2) {
            throw FieldError(at, "expected a position [x, y], got " + Describe(position));
        }
        points.push_back(Point{Pixel(position[0], Child(at, 0)), Pixel(position[1], Child(at, 1))});
    }
    return points;
}

OrderedJson PositionsJson(const std::vector<Point>& points) {
    OrderedJson ring = OrderedJson::array();
    for (const Point& p : points) ring.push_back(OrderedJson::array({p.x, p.y}));
    return ring;
}

// An outline (its last point next to its first) as a GeoJSON ring: closed
// and at least four positions long, as GeoJSON asks.
OrderedJson ClosedRing(const std::vector<Point>& outline) {
    OrderedJson ring = PositionsJson(outline);
    const OrderedJson first = ring.front();
    do {
        ring.push_back(first);
    } while (ring.size() < 4);
    return ring;
}

struct Part {
    JsonPath path;
    const OrderedJson* rings;
};

OrderedJson Record(const Job& job) {
    OrderedJson record;
    record["job"] = JobName(job.kind);
    if (job.kind == JobKind::Rebuild) record["mode"] = ModeName(job.mode);
    return record;
}

// A ring the library will not rebuild or count, in the one short wording
// that falvoret.geojson also gives, so that the two answer byte for byte.
constexpr const char* kCanvasRefusal = falvoret::kShortRefusal;

JobResult RunOn(const Job& job, std::vector<Point> points, const JsonPath& path) {
    Job one = job;
    one.points = std::move(points);
    JobResult result = RunJob(one);
    const bool canvas = job.kind == JobKind::Rebuild || job.kind == JobKind::Area;
    if (!result.refusal.empty()) throw FieldError(path, canvas ? kCanvasRefusal : result.refusal);
    // An outline whose pixels cannot be counted leaves the feature as it
    // came, as a refused ring does.
    if (result.found && !result.outlineArea.pixels) throw FieldError(path, kCanvasRefusal);
    return result;
}

// The new geometry and the record, or FieldError.
std::pair<OrderedJson, OrderedJson> Run(const OrderedJson& feature, const Job& job) {
    if (!feature.contains("geometry")) throw FieldError(Child({}, "geometry"), "missing");
    const OrderedJson& geometry = feature["geometry"];
    const JsonPath geometryPath = Child({}, "geometry");
    const OrderedJson* kind = geometry.is_object() && geometry.contains("type") ? &geometry["type"] : nullptr;
    const bool polygon = kind && *kind == "Polygon";
    const bool multi = kind && *kind == "MultiPolygon";
    if (!polygon && !multi) {
        const std::string found = kind && kind->is_string() ? "a " + kind->get<std::string>() : Describe(geometry);
        throw FieldError(geometryPath, "expected a Polygon or MultiPolygon, got " + found);
    }
    const JsonPath path = Child(geometryPath, "coordinates");
    if (!geometry.contains("coordinates")) throw FieldError(path, "missing");
    const OrderedJson& coordinates = geometry["coordinates"];
    if (!coordinates.is_array()) throw FieldError(path, "expected an array, got " + Describe(coordinates));
    std::vector<Part> parts;
    if (polygon) {
        parts.push_back({path, &coordinates});
    } else {
        for (std::size_t i = 0; i < coordinates.size(); ++i) parts.push_back({Child(path, i), &coordinates[i]});
    }
    if (parts.empty()) throw FieldError(path, "holds no polygons");
    for (const Part& part : parts) {
        if (!part.rings->is_array()) {
            throw FieldError(part.path, "expected an array of rings, got " + Describe(*part.rings));
        }
        if (part.rings->empty()) throw FieldError(part.path, "a polygon needs an exterior ring");
    }

    OrderedJson record = Record(job);
    OrderedJson answers = OrderedJson::array();
    if (job.kind == JobKind::Rebuild || job.kind == JobKind::Area) {
        OrderedJson results = OrderedJson::array();
        std::int64_t count = 0, area = 0;
        for (const Part& part : parts) {
            const JsonPath exteriorPath = Child(part.path, 0);
            const JobResult result = RunOn(job, Ring((*part.rings)[0], exteriorPath), exteriorPath);
            if (job.kind == JobKind::Area) {
                results.push_back(OrderedJson{{"area", result.area}});
                area += result.area;
                continue;
            }
            const std::int64_t pixels = result.found ? *result.outlineArea.pixels : 0;
            results.push_back(OrderedJson{{"found", result.found},
                                          {"count", result.outline.size()},
                                          {"area", pixels}});
            if (!result.found) continue;
            count += static_cast<std::int64_t>(result.outline.size());
            area += pixels;
            OrderedJson rings = OrderedJson::array({ClosedRing(result.outline)});
            for (std::size_t r = 1; r < part.rings->size(); ++r) rings.push_back((*part.rings)[r]);
            answers.push_back(std::move(rings));
        }
        if (job.kind == JobKind::Rebuild) record["count"] = count;
        record["area"] = area;
        record["parts"] = std::move(results);
    } else {
        if (job.kind == JobKind::Rotate) {
            record["center"] = OrderedJson::array({job.center.x, job.center.y});
            record["angle"] = job.angle;
        } else {
            record["matrix"] = *job.matrix;
        }
        for (const Part& part : parts) {
            // Every ring read before any moves, so that a fault anywhere
            // leaves the whole feature alone.
            std::vector<std::vector<Point>> rings;
            for (std::size_t r = 0; r < part.rings->size(); ++r) {
                rings.push_back(Ring((*part.rings)[r], Child(part.path, r)));
            }
            OrderedJson moved = OrderedJson::array();
            for (std::size_t r = 0; r < rings.size(); ++r) {
                moved.push_back(PositionsJson(RunOn(job, std::move(rings[r]), Child(part.path, r)).moved));
            }
            answers.push_back(std::move(moved));
        }
    }

    if (job.kind == JobKind::Area) return {geometry, record};
    if (answers.empty()) return {nullptr, record};
    OrderedJson replaced = geometry;
    replaced["coordinates"] = multi ? answers : answers[0];
    return {replaced, record};
}

OrderedJson ErrorFeature(const Job& job, const std::string& message) {
    OrderedJson record = Record(job);
    record["error"] = message;
    OrderedJson feature;
    feature["type"] = "Feature";
    feature["geometry"] = nullptr;
    feature["properties"] = OrderedJson{{kGeojsonProperty, record}};
    return feature;
}

// The feature with its answer, or with its error; `error` set in that case.
OrderedJson ProcessFeature(const OrderedJson& feature, const Job& job, std::string* error) {
    if (!feature.is_object() || !feature.contains("type") || feature["type"] != "Feature") {
        *error = "expected a Feature object, got " + Describe(feature);
        return ErrorFeature(job, *error);
    }
    OrderedJson out = feature;
    OrderedJson properties = feature.contains("properties") ? feature["properties"] : OrderedJson();
    OrderedJson record;
    if (!properties.is_null() && !properties.is_object()) {
        *error = "properties: expected an object or null, got " + Describe(properties);
        record = Record(job);
        record["error"] = *error;
        properties = OrderedJson::object();
        out["geometry"] = feature.contains("geometry") ? feature["geometry"] : OrderedJson();
    } else {
        try {
            auto answer = Run(feature, job);
            out["geometry"] = std::move(answer.first);
            record = std::move(answer.second);
        } catch (const FieldError& fault) {
            *error = PathText(fault.path) + ": " + fault.what();
            record = Record(job);
            record["error"] = *error;
            out["geometry"] = feature.contains("geometry") ? feature["geometry"] : OrderedJson();
        }
        if (properties.is_null()) properties = OrderedJson::object();
    }
    properties[kGeojsonProperty] = std::move(record);
    out["properties"] = std::move(properties);
    return out;
}

bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// One feature to answer: a parsed value, or a JSON Lines line that the
// worker parses itself, so that parsing is spread over the pool too.
struct Item {
    const OrderedJson* feature = nullptr;
    std::string line;
    int lineNumber = 0;
};

struct Answer {
    std::string text;   // the feature as one line of JSON
    std::string error;  // empty when it was processed
};

Answer Answered(const Item& item, const Job& job, const std::string& name) {
    Answer answer;
    if (item.feature != nullptr) {
        answer.text = ProcessFeature(*item.feature, job, &answer.error).dump();
        return answer;
    }
    OrderedJson parsed;
    try {
        parsed = ParseJsonText(item.line, name, item.lineNumber);
    } catch (const CliError& syntax) {
        // "name:7: invalid JSON: ..." as "line 7: invalid JSON: ...".
        const std::string number = std::to_string(item.lineNumber);
        const std::string prefix = name + ":" + number + ": ";
        const std::string what = syntax.what();
        answer.error = "line " + number + ": " +
                       (what.compare(0, prefix.size(), prefix) == 0 ? what.substr(prefix.size()) : "invalid JSON");
        answer.text = ErrorFeature(job, answer.error).dump();
        return answer;
    }
    answer.text = ProcessFeature(parsed, job, &answer.error).dump();
    return answer;
}

// Answers every item on `threads` threads, in input order. A failure (out
// of memory) on any thread is raised here once all have stopped.
std::vector<Answer> AnswerAll(const std::vector<Item>& items, const Job& job, const std::string& name,
                              unsigned threads) {
    std::vector<Answer> answers(items.size());
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto work = [&] {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < items.size();) {
            try {
                answers[i] = Answered(items[i], job, name);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failureLock);
                if (!failure) failure = std::current_exception();
                next.store(items.size(), std::memory_order_relaxed);
            }
        }
    };
    threads = static_cast<unsigned>(std::clamp<std::size_t>(items.size(), 1, std::max(1u, threads)));
    std::vector<std::thread> pool;
    pool.reserve(threads);
    for (unsigned t = 1; t < threads; ++t) {
        // Fewer threads than asked for when the system will not start them
        // (a thread left unjoined would end the process).
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& thread : pool) thread.join();
    if (failure) std::rethrow_exception(failure);
    return answers;
}

}  // namespace

GeojsonOutcome ProcessGeojson(const InputText& input, const Job& job, unsigned threads) {
    GeojsonOutcome outcome;
    std::vector<Item> items;
    std::vector<std::string> places;
    const auto run = [&] {
        const std::vector<Answer> answers = AnswerAll(items, job, input.name, threads);
        outcome.features = answers.size();
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (answers[i].error.empty()) continue;
            if (outcome.errors++ == 0) {
                // A line's syntax error names its line already.
                outcome.firstError = answers[i].error.compare(0, places[i].size() + 2, places[i] + ": ") == 0
                                         ? answers[i].error
                                         : places[i] + ": " + answers[i].error;
            }
        }
        return answers;
    };

    // One JSON value, or else JSON Lines when the first non-blank line is
    // one; both read within the tool's nesting limit.
    OrderedJson document;
    std::optional<CliError> notOneValue;
    try {
        document = ParseJsonText(input.text, input.name, 1);
    } catch (const CliError& error) {
        notOneValue = error;
    }
    if (notOneValue) {
        std::string first;
        int firstLine = 1;
        ForEachLine(input.text, [&](int line, const std::string& text) {
            if (!first.empty() || Blank(text)) return;
            first = text;
            firstLine = line;
        });
        try {
            ParseJsonText(first, input.name, firstLine);
        } catch (const CliError&) {
            throw *notOneValue;  // the placed syntax error of the whole text
        }
        ForEachLine(input.text, [&](int line, const std::string& text) {
            if (Blank(text)) return;
            items.push_back({nullptr, text, line});
            places.push_back("line " + std::to_string(line));
        });
        for (const Answer& answer : run()) outcome.text += answer.text + "\n";
        return outcome;
    }

    const auto type = document.is_object() && document.contains("type") ? document["type"] : OrderedJson();
    if (type == "Feature") {
        items.push_back({&document, {}, 0});
        places.push_back("feature");
        outcome.text = run()[0].text + "\n";
        return outcome;
    }
    if (type != "FeatureCollection") {
        const std::string reason =
            document.is_object()
                ? "type: expected \"Feature\" or \"FeatureCollection\", got " + Describe(type)
                : "expected a GeoJSON Feature or FeatureCollection, got " + Describe(document);
        throw InputError(input.name + ":1: " + reason);
    }
    if (!document.contains("features") || !document["features"].is_array()) {
        const OrderedJson features = document.contains("features") ? document["features"] : OrderedJson();
        throw InputError(input.name + ":" + std::to_string(LocateJsonPath(input.text, Child({}, "features"))) +
                         ": features: expected an array of Features, got " + Describe(features));
    }
    const OrderedJson& features = document["features"];
    for (std::size_t i = 0; i < features.size(); ++i) {
        items.push_back({&features[i], {}, 0});
        places.push_back("features[" + std::to_string(i) + "]");
    }
    const std::vector<Answer> answers = run();
    // One feature a line, the other members as they came.
    std::string text = "{";
    bool firstMember = true;
    for (const auto& member : document.items()) {
        text += (firstMember ? "" : ",") + OrderedJson(member.key()).dump() + ":";
        firstMember = false;
        if (member.key() != "features") {
            text += member.value().dump();
            continue;
        }
        text += "[";
        for (std::size_t i = 0; i < answers.size(); ++i) text += (i ? ",\n" : "\n") + answers[i].text;
        text += answers.empty() ? "]" : "\n]";
    }
    outcome.text = text + "}\n";
    return outcome;
}

}  // namespace falvoret_cli
