#include "geojson.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <exception>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "geojson_edges.hpp"
#include "geojson_holes.hpp"
#include "geojson_text.hpp"
#include "messages.hpp"
#include "pool.hpp"
#include "progress_bar.hpp"

namespace falvoret_cli {

const char kGeojsonHelp[] = R"(Input: a GeoJSON Feature, a FeatureCollection, a bare array of Features, a
bare geometry (answered as a Feature), or JSON Lines of Features (when the
first value ends on its first line and more lines follow). It is read as a
stream: each answer is written as soon as it and every earlier one are done
(a feature refused while others ran is run again alone, so answers do not
depend on --threads).
The answer has the input's shape, every member, id and property kept, and
the job's record under properties["falvoret"]:
  rebuild    {"job", "mode", "count", "area", "parts": [{"found", "count", "area"}, ...]}
             on the exterior ring of every Polygon and MultiPolygon part:
             the geometry becomes the outline (closed, one position per
             boundary pixel; with --simplify only the ends of its straight
             runs, and "written" beside "count"); a part with no outline
             left is dropped, a geometry with none left becomes null; a hole
             the outline no longer holds is dropped and listed in the
             part's "dropped"
  area       {"job", "area", "exterior", "parts": [{"area", "exterior"}, ...]}:
             exterior is the exterior ring's pixels, area those less the
             pixels whose point lies inside or on a hole and inside or on
             the exterior ring, each once (a hole's border belongs to the
             hole; a hole's part outside the exterior takes nothing)
  rotate     {"job", "center", "angle"}
  transform  {"job", "matrix"}
A feature with no polygon (a Point, a LineString, a null geometry, ...) is
passed through unchanged by rebuild and area with {"job", "skipped": TYPE}
and counted on standard error (exit status 0; an error with --strict).
rotate and transform move every position of every geometry (Points,
LineStrings, holes, GeometryCollections, and foreign members that hold a
geometry, such as nucleusGeometry) in double precision, as written: the
library's matrix, m00*x + m01*y + m02.
Pixels (rebuild, area): pixel (i, j) covers [i, i+1) x [j, j+1). With
--coordinates pixel (the default) a coordinate v names the pixel it lies in,
floor(v), and outlines are written as pixel indices; with --coordinates
corner vertices lie on pixel corners, as viewers draw them: a whole-number
coordinate becomes the pixel on the side of the ring's middle, so the
rectangle 0 ... 100 covers 100 x 100 pixels, and outlines are written along
their pixels' edges, a position at each turn, so that their shoelace area is
their pixel count (the rectangle comes back as itself); where pixels of an
outline meet only at a corner it is parted there into one polygon per piece
(a Polygon becomes a MultiPolygon, the part's record gets "pieces"). Numbers are written back with every digit
they were read with (in Decimal notation: 1e3 is written 1E+3).
A feature that cannot be processed (a ring with no points, a coordinate
that is not a finite number or lies outside int32 once floored, nesting
deeper than 128 levels, a refusal of the library, a ring rebuild refuses
before it runs because its outline may pass --max-points, as the rebuild
subcommand does) keeps its geometry and gets
{"job", "error": "geometry.coordinates[0][3][1]: ..."}; the rest is
processed. Exit status 3 when any feature was not processed (standard error
counts them and names the first).)";

namespace {

constexpr std::size_t kMaxDepth = kMaxJsonDepth;

// "an array of 3 values", "the string \"a\"": what was found instead.
std::string Describe(const OrderedJson& value) {
    switch (value.type()) {
        case OrderedJson::value_t::null: return "null";
        case OrderedJson::value_t::boolean: return value.get<bool>() ? "true" : "false";
        case OrderedJson::value_t::string: {
            std::string text;
            AppendJson(value, &text);
            return "the string " + text;
        }
        case OrderedJson::value_t::array:
            return value.empty() ? "an empty array"
                                 : "an array of " + std::to_string(value.size()) +
                                       (value.size() == 1 ? " value" : " values");
        case OrderedJson::value_t::object: return "an object";
        default: return NumberText(value);
    }
}

const OrderedJson* Member(const OrderedJson& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

// Empty when `value` is a finite number (put into *v), else why not.
std::string CoordinateReason(const OrderedJson& value, double* v) {
    const std::optional<double> number = value.is_boolean() ? std::nullopt : NumberOf(value);
    if (!number) return "expected a number, got " + Describe(value);
    if (!std::isfinite(*number)) return NumberText(value) + " is not a finite number";
    *v = *number;
    return {};
}

// The same for the pixel a coordinate lies in: floor, then it must fit in int32.
std::string PixelReason(const OrderedJson& value, int32_t* pixel) {
    double v = 0.0;
    std::string reason = CoordinateReason(value, &v);
    if (!reason.empty()) return reason;
    v = std::floor(v);
    if (v < -2147483648.0 || v > 2147483647.0) return NumberText(value) + " lies outside the int32 pixel range";
    *pixel = static_cast<int32_t>(v);
    return {};
}

bool IsPosition(const OrderedJson& value) { return value.is_array() && value.size() >= 2; }

std::string PositionReason(const OrderedJson& value) {
    return "expected a position [x, y], got " + Describe(value);
}

// A ring's pixels. Each coordinate becomes the pixel it lies in, floor(v);
// with `corner` (vertices on pixel corners, as the viewers draw them) a
// whole-number coordinate, which lies on the corner between two pixels,
// becomes the one on the side of the ring's middle (of its bounding box),
// so that a rectangle 0 ... 100 covers the pixels 0 to 99.
std::vector<Point> Ring(const OrderedJson& ring, const JsonPath& path, bool corner) {
    if (!ring.is_array()) throw FieldError(path, "expected a ring [[x, y], ...], got " + Describe(ring));
    if (ring.empty()) throw FieldError(path, "the ring holds no points");
    if (ring.size() > static_cast<std::size_t>(INT32_MAX)) throw FieldError(path, "holds more than 2147483647 points");
    std::vector<Point> points(ring.size());
    for (std::size_t i = 0; i < ring.size(); ++i) {
        const OrderedJson& position = ring[i];
        if (!IsPosition(position)) throw FieldError(Child(path, i), PositionReason(position));
        std::string reason = PixelReason(position[0], &points[i].x);
        if (!reason.empty()) throw FieldError(Child(Child(path, i), 0), reason);
        reason = PixelReason(position[1], &points[i].y);
        if (!reason.empty()) throw FieldError(Child(Child(path, i), 1), reason);
    }
    if (!corner) return points;
    double low[2] = {INFINITY, INFINITY}, high[2] = {-INFINITY, -INFINITY};
    for (const OrderedJson& position : ring) {
        for (int k = 0; k < 2; ++k) {
            const double v = *NumberOf(position[k]);
            low[k] = std::min(low[k], v);
            high[k] = std::max(high[k], v);
        }
    }
    for (std::size_t i = 0; i < ring.size(); ++i) {
        for (int k = 0; k < 2; ++k) {
            const double v = *NumberOf(ring[i][k]);
            int32_t& pixel = k == 0 ? points[i].x : points[i].y;
            if (v == std::floor(v) && v > (low[k] + high[k]) / 2) --pixel;
        }
    }
    return points;
}

// An outline (its last point next to its first) as a GeoJSON ring of pixel
// indices: closed and at least four positions long, as GeoJSON asks.
OrderedJson ClosedRing(const std::vector<Point>& outline) {
    OrderedJson ring = OrderedJson::array();
    for (const Point& p : outline) ring.push_back(OrderedJson::array({p.x, p.y}));
    const OrderedJson first = ring.front();
    do {
        ring.push_back(first);
    } while (ring.size() < 4);
    return ring;
}

// An edge ring (four corners at least) as a closed GeoJSON ring.
OrderedJson ClosedEdgeRing(const std::vector<Corner>& corners) {
    OrderedJson ring = OrderedJson::array();
    for (const Corner& c : corners) ring.push_back(OrderedJson::array({c.x, c.y}));
    ring.push_back(ring.front());
    return ring;
}

OrderedJson Record(const Job& job) {
    OrderedJson record = OrderedJson::object();
    record["job"] = JobName(job.kind);
    if (job.kind == JobKind::Rebuild) record["mode"] = ModeName(job.mode);
    return record;
}

// Thrown for a ring the job refused, and why.
struct Refused : FieldError {
    Refused(JsonPath path, const std::string& message, RefusalKind kind)
        : FieldError(std::move(path), message), kind(kind) {}
    RefusalKind kind;
};

// Why the library could not count a ring's pixels: the one rule the tool
// and the Python package share (an area above int32, or memory).
std::string AreaRefusal(const std::vector<Point>& ring) {
    return falvoret::RefusalCause(ring, 0, falvoret::RefusedCall::ContourArea);
}

// The job on one ring; Refused, in the words falvoret.geojson also gives,
// so that the two answer byte for byte: a count by its cause, the longest
// outline by --max-points, and any other refused rebuild in the one short
// wording.
JobResult RunOn(const Job& job, std::vector<Point> points, const JsonPath& path) {
    Job one = job;
    one.points = std::move(points);
    JobResult result = RunJob(one);
    if (result.refused != RefusalKind::None) {
        const bool inWords = job.kind == JobKind::Area || result.refused == RefusalKind::MaxPoints;
        throw Refused(path, inWords ? result.refusal : falvoret::kShortRefusal, result.refused);
    }
    // An outline whose pixels cannot be counted leaves the feature as it
    // came, as a refused ring does. It was counted exactly: no memory.
    if (result.found && !result.outlineArea.pixels) {
        throw Refused(path, AreaRefusal(result.outline), RefusalKind::Input);
    }
    return result;
}

bool IsGeometryType(const std::string& type) {
    static const char* const kTypes[] = {"Point",        "MultiPoint",   "LineString",        "MultiLineString",
                                         "Polygon",      "MultiPolygon", "GeometryCollection"};
    return std::find_if(std::begin(kTypes), std::end(kTypes), [&](const char* t) { return type == t; }) !=
           std::end(kTypes);
}

// The geometry's type when it is an object with a string "type".
std::string TypeOf(const OrderedJson& value) {
    const OrderedJson* type = Member(value, "type");
    return type && type->is_string() ? type->get<std::string>() : std::string();
}

// How deep positions lie under a geometry's "coordinates".
int PositionLevel(const std::string& type) {
    if (type == "Point") return 0;
    if (type == "MultiPoint" || type == "LineString") return 1;
    if (type == "MultiLineString" || type == "Polygon") return 2;
    return 3;  // MultiPolygon
}

using Matrix = std::array<double, 6>;

// Every position under `value` at `level`, checked; moved into `out` when
// given (a first pass checks, a second moves, so that a fault anywhere
// leaves the whole feature alone). `path` leads to `value` and is only
// lengthened and restored, so that the usual path costs no copies.
void MovePositions(const OrderedJson& value, int level, JsonPath& path, const Matrix& m, OrderedJson* out) {
    if (level == 0) {
        if (!IsPosition(value)) throw FieldError(path, PositionReason(value));
        double xy[2] = {0.0, 0.0};
        for (std::size_t i = 0; i < value.size(); ++i) {
            double v = 0.0;
            const std::string reason = CoordinateReason(value[i], &v);
            if (!reason.empty()) throw FieldError(Child(path, i), reason);
            if (i < 2) xy[i] = v;
        }
        if (out == nullptr) return;
        const double mx = m[0] * xy[0] + m[1] * xy[1] + m[2];
        const double my = m[3] * xy[0] + m[4] * xy[1] + m[5];
        if (!std::isfinite(mx) || !std::isfinite(my)) throw FieldError(path, "moves outside the finite range");
        OrderedJson& moved = *out;
        moved[0] = mx;
        moved[1] = my;
        return;
    }
    if (!value.is_array()) throw FieldError(path, "expected an array, got " + Describe(value));
    path.push_back({false, {}, 0});
    for (std::size_t i = 0; i < value.size(); ++i) {
        path.back().index = i;
        MovePositions(value[i], level - 1, path, m, out ? &(*out)[i] : nullptr);
    }
    path.pop_back();
}

void MoveGeometry(const OrderedJson& geometry, const JsonPath& path, const Matrix& m, OrderedJson* out) {
    const std::string type = TypeOf(geometry);
    if (!IsGeometryType(type)) {
        throw FieldError(path, "expected a geometry, got " + (type.empty() ? Describe(geometry) : "a " + type));
    }
    if (type == "GeometryCollection") {
        const JsonPath at = Child(path, "geometries");
        const OrderedJson* parts = Member(geometry, "geometries");
        if (parts == nullptr) throw FieldError(at, "missing");
        if (!parts->is_array()) throw FieldError(at, "expected an array, got " + Describe(*parts));
        for (std::size_t i = 0; i < parts->size(); ++i) {
            MoveGeometry((*parts)[i], Child(at, i), m, out ? &(*out)["geometries"][i] : nullptr);
        }
        return;
    }
    JsonPath at = Child(path, "coordinates");
    const OrderedJson* coordinates = Member(geometry, "coordinates");
    if (coordinates == nullptr) throw FieldError(at, "missing");
    MovePositions(*coordinates, PositionLevel(type), at, m, out ? &(*out)["coordinates"] : nullptr);
}

// Members of a feature replaced by the job's answer, in no order.
using Replaced = std::vector<std::pair<std::string, OrderedJson>>;

bool IsFeatureMember(const std::string& key) {
    return key == "type" || key == "id" || key == "geometry" || key == "properties" || key == "bbox";
}

// The job's matrix: the library's rotation for rotate (OpenCV's, about the
// centre taken to single precision, as RotatePoints makes it).
Matrix JobMatrix(const Job& job) {
    if (job.kind == JobKind::Transform) return *job.matrix;
    const cv::Matx23d r = cv::getRotationMatrix2D_(
        cv::Point2f(static_cast<float>(job.center.x), static_cast<float>(job.center.y)), job.angle, 1.0);
    return {r.val[0], r.val[1], r.val[2], r.val[3], r.val[4], r.val[5]};
}

// rotate and transform: every geometry of the feature moved; FieldError.
void MoveFeature(const OrderedJson& feature, const Job& job, Replaced* out, OrderedJson* record) {
    if (job.kind == JobKind::Rotate) {
        (*record)["center"] = OrderedJson::array({job.center.x, job.center.y});
        (*record)["angle"] = job.angle;
    } else {
        (*record)["matrix"] = *job.matrix;
    }
    const Matrix m = JobMatrix(job);
    const OrderedJson* geometry = Member(feature, "geometry");
    if (geometry == nullptr) throw FieldError(Child({}, "geometry"), "missing");
    for (const bool move : {false, true}) {
        for (const auto& member : feature.items()) {
            const bool isGeometry = member.key() == "geometry" && !member.value().is_null();
            if (!isGeometry && (IsFeatureMember(member.key()) || !IsGeometryType(TypeOf(member.value())))) continue;
            if (!move) {
                MoveGeometry(member.value(), Child({}, member.key()), m, nullptr);
                continue;
            }
            out->emplace_back(member.key(), member.value());
            MoveGeometry(member.value(), Child({}, member.key()), m, &out->back().second);
        }
    }
}

struct Part {
    JsonPath path;
    const OrderedJson* rings;
};

// The outline with every point dropped whose step in equals its step out
// (the runs of CHAIN_APPROX_SIMPLE): the points in between are implied.
std::vector<Point> MergedRuns(const std::vector<Point>& outline) {
    const std::size_t n = outline.size();
    if (n < 3) return outline;
    std::vector<Point> merged;
    merged.push_back(outline[0]);
    for (std::size_t i = 1; i < n; ++i) {
        const Point& before = outline[i - 1];
        const Point& here = outline[i];
        const Point& after = outline[(i + 1) % n];
        if (here.x - before.x != after.x - here.x || here.y - before.y != after.y - here.y) merged.push_back(here);
    }
    return merged;
}

// rebuild and area: the new geometry into `out`, the record; FieldError.
// A feature with no polygon leaves `skipped` set unless `strict`.
void RebuildFeature(const OrderedJson& feature, const GeojsonSettings& settings, Replaced* out, OrderedJson* record,
                    std::string* skipped) {
    const Job& job = settings.job;
    const bool strict = settings.strict;
    const bool simplify = settings.simplify;
    const JsonPath geometryPath = Child({}, "geometry");
    const OrderedJson* found = Member(feature, "geometry");
    if (found == nullptr) throw FieldError(geometryPath, "missing");
    const OrderedJson& geometry = *found;
    const std::string type = TypeOf(geometry);
    const bool polygon = type == "Polygon";
    const bool multi = type == "MultiPolygon";
    if (!polygon && !multi) {
        const std::string what = !type.empty() ? "a " + type : Describe(geometry);
        if (!strict && (geometry.is_null() || IsGeometryType(type))) {
            *skipped = what;
            (*record)["skipped"] = geometry.is_null() ? "null" : type;
            return;
        }
        throw FieldError(geometryPath, "expected a Polygon or MultiPolygon, got " + what);
    }
    const JsonPath path = Child(geometryPath, "coordinates");
    const OrderedJson* coordinatesFound = Member(geometry, "coordinates");
    if (coordinatesFound == nullptr) throw FieldError(path, "missing");
    const OrderedJson& coordinates = *coordinatesFound;
    if (!coordinates.is_array()) throw FieldError(path, "expected an array, got " + Describe(coordinates));
    std::vector<Part> parts;
    if (polygon) {
        parts.push_back({path, &coordinates});
    } else {
        for (std::size_t i = 0; i < coordinates.size(); ++i) parts.push_back({Child(path, i), &coordinates[i]});
    }
    if (parts.empty()) throw FieldError(path, "holds no polygons");
    std::vector<std::vector<Point>> exteriors;
    std::vector<std::vector<std::vector<Point>>> holes;
    for (const Part& part : parts) {
        if (!part.rings->is_array()) {
            throw FieldError(part.path, "expected an array of rings, got " + Describe(*part.rings));
        }
        if (part.rings->empty()) throw FieldError(part.path, "a polygon needs an exterior ring");
        exteriors.push_back(Ring((*part.rings)[0], Child(part.path, 0), settings.corner));
        // Holes are read as the exterior is, though written as given.
        holes.emplace_back();
        for (std::size_t r = 1; r < part.rings->size(); ++r) {
            holes.back().push_back(Ring((*part.rings)[r], Child(part.path, r), settings.corner));
        }
    }

    OrderedJson results = OrderedJson::array();
    OrderedJson answers = OrderedJson::array();
    // Outlines may hold millions of positions: released from the leaves up,
    // also when memory runs out on the way.
    const ReleaseOnExit releaseResults(results);
    const ReleaseOnExit releaseAnswers(answers);
    std::int64_t count = 0, area = 0, exterior = 0, written = 0;
    for (std::size_t p = 0; p < parts.size(); ++p) {
        const Part& part = parts[p];
        const JsonPath exteriorPath = Child(part.path, 0);
        if (job.kind == JobKind::Area) {
            // The exterior's pixels less those in a hole (its border
            // included) and inside the exterior, each once.
            const JobResult result = RunOn(job, exteriors[p], exteriorPath);
            const std::int64_t region = result.area - PixelsInHoles(exteriors[p], holes[p]);
            results.push_back(OrderedJson{{"area", region}, {"exterior", result.area}});
            area += region;
            exterior += result.area;
            continue;
        }
        const JobResult result = RunOn(job, std::move(exteriors[p]), exteriorPath);
        const std::int64_t pixels = result.found ? *result.outlineArea.pixels : 0;
        OrderedJson partRecord{{"found", result.found}, {"count", result.outline.size()}, {"area", pixels}};
        const ReleaseOnExit releasePart(partRecord);
        if (!result.found) {
            if (simplify) partRecord["written"] = 0;
            results.push_back(std::move(partRecord));
            continue;
        }
        count += static_cast<std::int64_t>(result.outline.size());
        area += pixels;
        // Corners: the pixels' edges, one polygon per piece (a pinch parts them).
        std::vector<OrderedJson> polygons;
        const ReleaseOnExit releasePolygons(polygons);
        std::vector<std::vector<Corner>> edges;
        std::size_t positions = 0;
        if (settings.corner) {
            try {
                edges = EdgeRings(result.outline);
            } catch (const std::logic_error& fault) {
                throw FieldError(exteriorPath, fault.what());
            }
            for (const std::vector<Corner>& ring : edges) {
                polygons.push_back(OrderedJson::array({ClosedEdgeRing(ring)}));
                positions += ring.size();
            }
        } else {
            const std::vector<Point> outline = simplify ? MergedRuns(result.outline) : result.outline;
            polygons.push_back(OrderedJson::array({ClosedRing(outline)}));
            positions = outline.size();
        }
        if (simplify) {
            partRecord["written"] = positions;
            written += static_cast<std::int64_t>(positions);
        }
        if (polygons.size() > 1) partRecord["pieces"] = polygons.size();
        // A hole is kept while every pixel of it lies inside the outline or
        // on it, in the piece that holds its first pixel.
        OrderedJson dropped = OrderedJson::array();
        const ReleaseOnExit releaseDropped(dropped);
        const std::vector<bool> held = HolesInsideOrOn(result.outline, holes[p]);
        for (std::size_t h = 0; h < holes[p].size(); ++h) {
            const std::vector<Point>& hole = holes[p][h];
            if (!held[h]) {
                dropped.push_back(h + 1);
                continue;
            }
            std::size_t piece = 0;
            while (piece + 1 < edges.size() && !RingHolds(edges[piece], hole[0])) ++piece;
            polygons[piece].push_back((*part.rings)[h + 1]);
        }
        if (!dropped.empty()) partRecord["dropped"] = std::move(dropped);
        results.push_back(std::move(partRecord));
        for (OrderedJson& polygon : polygons) answers.push_back(std::move(polygon));
    }
    if (job.kind == JobKind::Rebuild) (*record)["count"] = count;
    if (simplify) (*record)["written"] = written;
    (*record)["area"] = area;
    if (job.kind == JobKind::Area) (*record)["exterior"] = exterior;
    (*record)["parts"] = std::move(results);
    if (job.kind == JobKind::Area) return;
    if (answers.empty()) {
        out->emplace_back("geometry", nullptr);
        return;
    }
    // The geometry's members in their order, the coordinates replaced; a
    // Polygon parted at a pinch becomes a MultiPolygon.
    const bool many = multi || answers.size() > 1;
    OrderedJson rebuilt = OrderedJson::object();
    const ReleaseOnExit releaseRebuilt(rebuilt);
    for (const auto& member : geometry.items()) {
        if (member.key() == "coordinates") {
            rebuilt[member.key()] = many ? std::move(answers) : std::move(answers[0]);
        } else if (member.key() == "type") {
            rebuilt[member.key()] = many ? "MultiPolygon" : "Polygon";
        } else {
            rebuilt[member.key()] = member.value();
        }
    }
    out->emplace_back("geometry", std::move(rebuilt));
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

// One feature's answer as written, and what became of it.
struct Answer {
    std::string text;     // the feature as one line of JSON
    std::string error;    // set when it was not processed
    std::string skipped;  // set when it had no polygon
    std::string fatal;    // set when the input is not JSON there: the run ends
    bool mayBeMemory = false;  // the library refused a ring, perhaps for memory others held
    bool noMemory = false;     // not even its error could be written: the run ends
    std::int64_t count = 0;    // rebuild: boundary pixels of the outlines
    std::int64_t written = 0;  // rebuild: positions written for them
};

// The feature as written: every member as it came but those replaced, and
// the record under properties["falvoret"] (`properties` null: none kept).
void AppendFeature(const OrderedJson& feature, const Replaced& replaced, const OrderedJson* properties,
                   const OrderedJson& record, std::string* out) {
    const auto appendProperties = [&] {
        out->push_back('{');
        bool first = true;
        bool placed = false;
        if (properties != nullptr && properties->is_object()) {
            for (const auto& member : properties->items()) {
                if (!first) out->push_back(',');
                first = false;
                AppendJson(OrderedJson(member.key()), out);
                out->push_back(':');
                const bool ours = member.key() == kGeojsonProperty;
                AppendJson(ours ? record : member.value(), out);
                placed = placed || ours;
            }
        }
        if (!placed) {
            if (!first) out->push_back(',');
            *out += "\"";
            *out += kGeojsonProperty;
            *out += "\":";
            AppendJson(record, out);
        }
        out->push_back('}');
    };
    out->push_back('{');
    bool first = true;
    bool sawProperties = false;
    for (const auto& member : feature.items()) {
        if (!first) out->push_back(',');
        first = false;
        AppendJson(OrderedJson(member.key()), out);
        out->push_back(':');
        if (member.key() == "properties") {
            sawProperties = true;
            appendProperties();
            continue;
        }
        const auto found = std::find_if(replaced.begin(), replaced.end(),
                                        [&](const auto& r) { return r.first == member.key(); });
        AppendJson(found != replaced.end() ? found->second : member.value(), out);
    }
    if (!sawProperties) {
        if (!first) out->push_back(',');
        *out += "\"properties\":";
        appendProperties();
    }
    out->push_back('}');
}

Answer ProcessFeature(const OrderedJson& feature, const GeojsonSettings& settings) {
    const Job& job = settings.job;
    Answer answer;
    if (!feature.is_object() || TypeOf(feature) != "Feature") {
        answer.error = "expected a Feature object, got " + Describe(feature);
        AppendJson(ErrorFeature(job, answer.error), &answer.text);
        return answer;
    }
    const OrderedJson* properties = Member(feature, "properties");
    OrderedJson record = Record(job);
    Replaced replaced;
    // Released from the leaves up, also when memory has run out on the way.
    const ReleaseOnExit releaseRecord(record);
    const ReleaseOnExit releaseReplaced(replaced);
    if (properties != nullptr && !properties->is_null() && !properties->is_object()) {
        answer.error = "properties: expected an object or null, got " + Describe(*properties);
        properties = nullptr;
    } else {
        try {
            if (job.kind == JobKind::Rebuild || job.kind == JobKind::Area) {
                RebuildFeature(feature, settings, &replaced, &record, &answer.skipped);
            } else {
                MoveFeature(feature, job, &replaced, &record);
            }
        } catch (const FieldError& fault) {
            answer.error = PathText(fault.path) + ": " + fault.what();
            const auto* refused = dynamic_cast<const Refused*>(&fault);
            answer.mayBeMemory = refused != nullptr && refused->kind == RefusalKind::Memory;
            ReleaseJson(replaced);
            replaced.clear();
        }
    }
    if (!answer.error.empty()) {
        record = Record(job);
        record["error"] = answer.error;
    } else if (settings.simplify && record.contains("written")) {
        answer.count = record["count"].get<std::int64_t>();
        answer.written = record["written"].get<std::int64_t>();
    }
    AppendFeature(feature, replaced, properties, record, &answer.text);
    return answer;
}

// Events of one value into a ValueBuilder.
class BuildEvents : public JsonEvents {
public:
    explicit BuildEvents(std::size_t maxDepth) : builder(maxDepth) {}
    void Scalar(const ValueInfo& value, int, uint64_t) override { builder.Scalar(value); }
    void Open(bool isArray, int) override { builder.Open(isArray); }
    void Key(std::string& key, uint64_t) override { builder.Key(key); }
    void Close(uint64_t) override { builder.Close(); }
    ValueBuilder builder;
};

// A feature to answer: built by the reader, or a JSON Lines line that the
// worker parses itself, so that parsing is spread over the pool too.
struct Item {
    enum Kind { kBuilt, kElement, kLine } kind = kBuilt;
    OrderedJson feature;  // kBuilt
    std::string text;     // kElement, kLine: its bytes
    int lineNumber = 0;   // of its first byte
    std::size_t depth = 0;  // kElement: the levels around it
    std::string place;    // where it is, for the reports: "features[5]", "line 7"
};

Answer Answered(const Item& item, const GeojsonSettings& settings, const std::string& name) {
    const Job& job = settings.job;
    if (item.kind == Item::kBuilt) return ProcessFeature(item.feature, settings);
    if (item.kind == Item::kElement) {
        // An element of the features' array, its end found by the reader:
        // a syntax error in it is the document's, too deep a nesting its own.
        BuildEvents events(kMaxDepth - item.depth);
        try {
            ByteSource source(item.text, name, item.lineNumber, 0);
            ParseJsonEvents(source, events, std::numeric_limits<std::size_t>::max());
        } catch (const JsonSyntaxError& syntax) {
            Answer answer;
            answer.fatal = name + ":" + std::to_string(syntax.line) + ": " + syntax.reason;
            return answer;
        }
        if (!events.builder.Overflowed()) return ProcessFeature(events.builder.Result(), settings);
        Answer answer;
        answer.error = "nesting deeper than " + std::to_string(kMaxDepth) + " levels";
        AppendJson(ErrorFeature(job, answer.error), &answer.text);
        return answer;
    }
    BuildEvents events(kMaxDepth);
    try {
        ByteSource source(item.text, name, item.lineNumber, 0);
        ParseJsonEvents(source, events);
    } catch (const JsonSyntaxError& syntax) {
        Answer answer;
        answer.error = "line " + std::to_string(item.lineNumber) + ": " + syntax.reason;
        AppendJson(ErrorFeature(job, answer.error), &answer.text);
        return answer;
    }
    return ProcessFeature(events.builder.Result(), settings);
}

// After the bar: "  1234 features  24%  5400 features/s".
void FeatureCounts(char* text, std::size_t size, std::size_t features, int percent, double seconds, bool) {
    const double rate = seconds > 0 ? static_cast<double>(features) / seconds : 0.0;
    if (percent >= 0) {
        std::snprintf(text, size, "  %zu features  %3d%%  %.0f features/s", features, percent, rate);
    } else {
        std::snprintf(text, size, "  %zu features  %.0f features/s", features, rate);
    }
}

// The features through the tool's pool, answered in input order with the
// document's framing between them, and counted.
class Pipeline {
public:
    Pipeline(AnswerSink& output, const GeojsonSettings& settings, const ByteSource& input)
        : output_(output),
          settings_(settings),
          name_(input.Name()),
          pool_(Shape(settings), output, [this](const Item& item) { return Run(item); },
                [this](Item& item, Answer& answer) { Deliver(item, answer); }) {
        if (settings.progress) progress_.emplace(input, FeatureCounts);
    }

    // What goes before the first answer and before each later one, and
    // whether each ends a line.
    void Frame(const char* first, const char* other, bool trailing) {
        firstSeparator_ = first;
        separator_ = other;
        trailing_ = trailing;
    }

    void Submit(Item&& item, std::string place) {
        item.place = std::move(place);
        pool_.Submit(std::move(item));
        pool_.DeliverDue();
    }

    // Every answer written.
    void Drain() { pool_.Drain(); }

    std::size_t Written() const { return written_; }

    // The bar's last state, once every answer is written.
    void Finished() {
        if (progress_) progress_->Finish(totals_.features);
    }

    GeojsonTotals& Totals() { return totals_; }

private:
    // Workers are woken this many features at a time: one wake-up costs
    // more than a small feature's whole answer.
    static constexpr std::size_t kWakeBatch = 8;

    static PoolShape Shape(const GeojsonSettings& settings) {
        const unsigned threads = std::max(1u, settings.threads);
        PoolShape shape;
        // The reading thread cuts the features out and answers too.
        shape.workers = WorkersThatFit(threads) - 1;
        shape.window = kWakeBatch * (2 * static_cast<std::size_t>(threads) + 2);
        shape.wakeBatch = kWakeBatch;
        return shape;
    }

    Answer Run(const Item& item) const {
        try {
            return Answered(item, settings_, name_);
        } catch (const std::bad_alloc&) {
            Answer answer;
            answer.mayBeMemory = true;
            try {
                answer.error = "failed: out of memory";
                AppendJson(ErrorFeature(settings_.job, answer.error), &answer.text);
            } catch (const std::bad_alloc&) {
                answer = Answer{};
                answer.mayBeMemory = true;
                answer.noMemory = true;
            }
            return answer;
        }
    }

    // One answer, in its turn.
    void Deliver(const Item& item, Answer& answer) {
        if (!answer.fatal.empty() || answer.noMemory) {
            if (progress_) std::fputc('\n', stderr);
            throw InputError(answer.noMemory ? "out of memory answering " + item.place : answer.fatal);
        }
        Count(answer, item.place);
        if (progress_) progress_->Tick(totals_.features);
        std::string text = (written_ == 0 ? firstSeparator_ : separator_) + std::move(answer.text);
        if (trailing_) text += '\n';
        output_.Write(text);
        ++written_;
    }

    void Count(const Answer& answer, const std::string& place) {
        ++totals_.features;
        totals_.outlinePoints += answer.count;
        totals_.writtenPoints += answer.written;
        if (!answer.error.empty() && totals_.errors++ == 0) {
            // A line's syntax error names its line already.
            totals_.firstError = answer.error.compare(0, place.size() + 2, place + ": ") == 0
                                     ? answer.error
                                     : place + ": " + answer.error;
        }
        if (!answer.skipped.empty() && totals_.passed++ == 0) totals_.firstPassed = place + ": " + answer.skipped;
    }

    std::string firstSeparator_;
    std::string separator_;
    bool trailing_ = false;
    std::size_t written_ = 0;
    AnswerSink& output_;
    const GeojsonSettings& settings_;
    const std::string& name_;
    std::optional<InputProgressBar> progress_;
    GeojsonTotals totals_;
    // Last: its workers stop before anything they use goes.
    OrderedPool<Item, Answer> pool_;
};

// Follows the document's events: collects the members of a root object,
// streams the features of a collection (or of a bare array) through the
// pipeline as each one closes, and writes the framing around them.
class Reader : public JsonEvents {
public:
    Reader(Pipeline& pipeline, AnswerSink& output, ByteSource& source)
        : pipeline_(pipeline), output_(output), source_(source) {}

    void Scalar(const ValueInfo& value, int line, uint64_t) override {
        if (Building()) {
            builder_->Scalar(value);
            if (builder_->Done()) Built();
            return;
        }
        if (depth_ == 0) {
            ValueBuilder one(1);
            one.Scalar(value);
            throw JsonSyntaxError{line, "expected a GeoJSON Feature or FeatureCollection, got " +
                                            Describe(one.Result())};
        }
        Start(line, depth_);
        builder_->Scalar(value);
        Built();
    }

    void Open(bool isArray, int line) override {
        if (Building()) {
            builder_->Open(isArray);
            ++depth_;
            return;
        }
        if (depth_ == 0) {
            rootLine_ = line;
            ++depth_;
            if (isArray) {
                streaming_ = true;
                featuresDepth_ = 1;
                pipeline_.Frame("\n", ",\n", false);
                Write("[");
                SplitElements();
            }
            return;
        }
        if (depth_ == 1 && !IsRootArray() && key_ == "features" && isArray && !streaming_ &&
            (type_.empty() || type_ == "FeatureCollection")) {
            streaming_ = true;
            featuresDepth_ = 2;
            std::string text = "{";
            for (const auto& member : members_.items()) {
                AppendJson(OrderedJson(member.key()), &text);
                text += ':';
                AppendJson(member.value(), &text);
                text += ',';
            }
            members_ = OrderedJson::object();
            text += "\"features\":[";
            pipeline_.Frame("\n", ",\n", false);
            Write(text);
            ++depth_;
            SplitElements();
            return;
        }
        Start(line, depth_);
        builder_->Open(isArray);
        ++depth_;
    }

    void Key(std::string& key, uint64_t) override {
        if (Building()) return builder_->Key(key);
        if (depth_ == 1) key_ = std::move(key);
    }

    void Close(uint64_t) override {
        --depth_;
        if (Building()) {
            builder_->Close();
            if (builder_->Done()) Built();
            return;
        }
        if (streaming_ && depth_ + 1 == featuresDepth_) {
            // The features' array (or the bare array) closes.
            pipeline_.Drain();
            Write(pipeline_.Written() == 0 ? "]" : "\n]");
            featuresClosed_ = true;
            if (IsRootArray()) Write("\n");
            return;
        }
        if (depth_ == 0 && streaming_ && !IsRootArray()) Write("}\n");
    }

    bool Streamed() const { return streaming_; }
    bool IsRootArray() const { return streaming_ && featuresDepth_ == 1; }
    int RootLine() const { return rootLine_; }
    const std::string& Type() const { return type_; }
    OrderedJson& Members() { return members_; }
    int FeaturesLine() const { return featuresLine_; }
    bool SawFeatures() const { return sawFeatures_; }

private:
    bool Building() const { return builder_.has_value(); }

    // Hands each element of the features' array (whose "[" the parser has
    // just read) to the pool as its text, leaving the parser the "]": the
    // parsing and building happen on the workers.
    void SplitElements() {
        for (;;) {
            while (Blank(source_.Peek())) source_.Advance();
            if (source_.Peek() == ']' || source_.Peek() == ByteSource::kEnd) return;
            Item item;
            item.kind = Item::kElement;
            item.lineNumber = source_.Line();
            item.depth = depth_;
            ReadValueText(source_, &item.text);
            const std::size_t index = index_++;
            pipeline_.Submit(std::move(item), (IsRootArray() ? "[" : "features[") + std::to_string(index) + "]");
            while (Blank(source_.Peek())) source_.Advance();
            if (source_.Peek() == ']') return;  // for the parser to close
            if (source_.Peek() != ',') {
                throw JsonSyntaxError{source_.Line(), source_.Peek() == ByteSource::kEnd
                                                          ? "invalid JSON: the input ends inside an array"
                                                          : "invalid JSON: expected ',' or ']' after an array element"};
            }
            source_.Advance();
            while (Blank(source_.Peek())) source_.Advance();
            // "[1,]": the parser names the "]" after the comma.
            if (source_.Peek() == ']') {
                throw JsonSyntaxError{source_.Line(), "invalid JSON: a value is missing after ','"};
            }
        }
    }

    static bool Blank(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

    // A value starts at `depth`: a feature, or a member of the root object.
    void Start(int line, std::size_t depth) {
        valueLine_ = line;
        builder_.emplace(kMaxDepth - depth);
        if (depth == 1 && key_ == "features") {
            sawFeatures_ = true;
            featuresLine_ = line;
        }
    }

    void Built() {
        ValueBuilder built = std::move(*builder_);
        builder_.reset();
        if (built.Overflowed()) {
            throw JsonSyntaxError{valueLine_, "nesting deeper than " + std::to_string(kMaxDepth) + " levels"};
        }
        // A member of the root object.
        if (key_ == "type" && built.Result().is_string()) type_ = built.Result().get<std::string>();
        if (featuresClosed_) {
            std::string text = ",";
            AppendJson(OrderedJson(key_), &text);
            text += ':';
            AppendJson(built.Result(), &text);
            Write(text);
        } else {
            members_[key_] = std::move(built.Result());
        }
    }

    void Write(const std::string& text) { output_.Write(text); }

    Pipeline& pipeline_;
    AnswerSink& output_;
    ByteSource& source_;
    std::optional<ValueBuilder> builder_;
    std::size_t depth_ = 0;
    bool streaming_ = false;
    bool featuresClosed_ = false;
    std::size_t featuresDepth_ = 0;
    std::size_t index_ = 0;
    std::string key_;
    std::string type_;
    OrderedJson members_ = OrderedJson::object();
    int rootLine_ = 1;
    int valueLine_ = 1;
    int featuresLine_ = 1;
    bool sawFeatures_ = false;
};

// After the first value: true when another value follows on a later line
// (JSON Lines); false at the end. Anything else is the usual syntax error.
bool MoreLinesFollow(ByteSource& source, bool oneLine) {
    bool newline = false;
    for (;;) {
        const int c = source.Peek();
        if (c == ByteSource::kEnd) return false;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            newline = newline || c == '\n';
            source.Advance();
            continue;
        }
        if (newline && oneLine) return true;
        ExpectEnd(source);  // throws, naming what follows
        return false;
    }
}

}  // namespace

GeojsonTotals StreamGeojson(ByteSource& input, AnswerSink& output, const GeojsonSettings& settings) {
    Pipeline pipeline(output, settings, input);
    Reader reader(pipeline, output, input);
    const auto placed = [&](int line, const std::string& reason) {
        return InputError(input.Name() + ":" + std::to_string(line) + ": " + reason);
    };
    try {
        // The tool's nesting limit is kept by the reader: a feature nested
        // too deep is that feature's error.
        ParseJsonValue(input, reader, std::numeric_limits<std::size_t>::max());
    } catch (const JsonSyntaxError& error) {
        throw placed(error.line, error.reason);
    }
    if (reader.Streamed()) {
        try {
            ExpectEnd(input);
        } catch (const JsonSyntaxError& error) {
            throw placed(error.line, error.reason);
        }
        if (!reader.IsRootArray() && reader.Type() != "FeatureCollection") {
            throw placed(reader.RootLine(), "type: expected \"FeatureCollection\" beside \"features\", got " +
                                                (reader.Type().empty() ? std::string("none")
                                                                       : Describe(OrderedJson(reader.Type()))));
        }
        output.Flush();
        pipeline.Finished();
        return pipeline.Totals();
    }

    // One object: a Feature, a geometry, or a collection without features.
    OrderedJson root = std::move(reader.Members());
    const std::string type = TypeOf(root);
    if (type == "FeatureCollection") {
        const OrderedJson* features = Member(root, "features");
        throw placed(reader.SawFeatures() ? reader.FeaturesLine() : reader.RootLine(),
                     "features: expected an array of Features, got " + (features ? Describe(*features) : "null"));
    }
    if (type != "Feature" && !IsGeometryType(type)) {
        throw placed(reader.RootLine(), "type: expected \"Feature\" or \"FeatureCollection\", got " +
                                            Describe(Member(root, "type") ? *Member(root, "type") : OrderedJson()));
    }
    bool lines = false;
    try {
        lines = MoreLinesFollow(input, reader.RootLine() == input.LastLine());
    } catch (const JsonSyntaxError& error) {
        throw placed(error.line, error.reason);
    }
    pipeline.Frame("", "", true);
    Item first;
    if (IsGeometryType(type)) {
        first.feature = OrderedJson{{"type", "Feature"}, {"properties", nullptr}, {"geometry", std::move(root)}};
    } else {
        first.feature = std::move(root);
    }
    pipeline.Submit(std::move(first), lines ? "line " + std::to_string(reader.RootLine()) : "feature");
    if (lines) {
        std::string text;
        for (;;) {
            const int line = input.Line();
            if (!input.ReadLine(&text)) break;
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            Item item;
            item.kind = Item::kLine;
            item.text = std::move(text);
            item.lineNumber = line;
            pipeline.Submit(std::move(item), "line " + std::to_string(line));
            text = std::string();
        }
    }
    pipeline.Drain();
    pipeline.Finished();
    return pipeline.Totals();
}

}  // namespace falvoret_cli
