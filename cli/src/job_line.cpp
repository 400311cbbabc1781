/*
 * Reads one line holding a job object into a Job, or into the reason it is refused. The parser's
 * events are first sorted by top-level field; only when the whole line has parsed are the fields
 * checked and moved into the Job. In between, the id is cut out of the line by its byte range, so
 * a job refused for one of its fields still carries its id, whereas a line with a syntax error
 * does not. Both kinds of error come back in the result instead of being thrown.
 */
#include "job_line.hpp"

#include <algorithm>
#include <map>
#include <set>

#include "json_stream.hpp"
#include "messages.hpp"

namespace falvoret_cli {

namespace {

// Fields of the line's top-level object, as the parser meets them: "points"
// collected, "id" kept as the text it was written as, the rest summarised.
class JobEvents : public JsonEvents {
public:
    explicit JobEvents(uint64_t base) : base_(base) {}

    void Scalar(const ValueInfo& value, int line, uint64_t offset) override {
        if (depth_ == 0) return;  // a lone scalar: not an object
        // mode_ was set by the latest top-level key, so values nested inside a field go where the
        // field itself goes. An id needs no collecting, only its offsets.
        switch (mode_) {
            case kPoints: points_.Scalar(value, line); break;
            case kCapture: capture_.Scalar(value); break;
            case kId: break;
        }
        // At depth 1 the scalar is the field's whole value; deeper ones are parts of a container,
        // which Close finishes. Numbers are flagged because their end offset lies one byte too
        // far.
        if (depth_ == 1) Finish(offset, value.kind == ValueInfo::Integer || value.kind == ValueInfo::Unsigned ||
                                            value.kind == ValueInfo::Float);
    }
    void Open(bool isArray, int line) override {
        // The root returns before anything is forwarded: no key has chosen a collector yet.
        if (depth_++ == 0) {
            rootIsObject_ = !isArray;
            return;
        }
        if (mode_ == kPoints) points_.Open(isArray, line);
        if (mode_ == kCapture) capture_.Open(isArray);
    }
    void Key(std::string& key, uint64_t offset) override {
        // Keys of nested objects are not fields of the job: in {"x": {"id": 1}} the "id" arrives
        // at depth 2 and is passed over.
        if (depth_ != 1 || !rootIsObject_) return;
        // Also records "points" and "id", which get no entry in fields_, so that BuildJob can
        // check all the names on the line.
        keys_.insert(key);
        key_ = key;
        if (key == "points") {
            mode_ = kPoints;
            sawPoints_ = true;
            // Starting afresh means that a repeated "points" key replaces the earlier one,
            // together with any error it had.
            points_ = PointsCollector(Child({}, "points"));
        } else if (key == "id") {
            mode_ = kId;
            // This is the offset after the key, so the range begins with the colon and any blanks,
            // which CompactId skips.
            idStart_ = offset;
        } else {
            mode_ = kCapture;
            capture_ = FieldCapture();
        }
    }
    void Close(uint64_t offset) override {
        // Closing the root ends no field. Coming back to depth 1 means that a field's array or
        // object is complete.
        if (--depth_ == 0) return;
        if (mode_ == kPoints) points_.Close();
        if (mode_ == kCapture) capture_.Close();
        if (depth_ == 1) Finish(offset, false);
    }

    bool rootIsObject_ = false;
    std::set<std::string> keys_;
    std::map<std::string, FieldValue> fields_;
    PointsCollector points_;
    bool sawPoints_ = false;
    bool hasId_ = false;
    // Offsets here count from the start of the whole input, not of the line; ReadJobLine subtracts
    // the line's own offset before cutting.
    uint64_t idStart_ = 0;
    uint64_t idEnd_ = 0;
    bool idIsNumber_ = false;
    uint64_t base_;

private:
    // The value of key_ has ended.
    void Finish(uint64_t offset, bool isNumber) {
        // A repeated key overwrites its earlier value. When the root is an array key_ is still
        // empty, and BuildJob refuses such a line before looking at fields_.
        if (mode_ == kCapture) fields_[key_] = std::move(capture_.Result());
        if (mode_ == kId) {
            hasId_ = true;
            idEnd_ = offset;
            idIsNumber_ = isNumber;
        }
    }

    enum Mode { kCapture, kPoints, kId } mode_ = kCapture;
    std::size_t depth_ = 0;
    std::string key_;
    FieldCapture capture_;
};

// The id as written, without the blanks JSON allows between tokens; a number
// is read one byte past its end, which is dropped here.
std::string CompactId(std::string_view raw, bool isNumber) {
    std::size_t begin = 0;
    while (begin < raw.size() && (raw[begin] == ':' || raw[begin] == ' ' || raw[begin] == '\t' || raw[begin] == '\r' || raw[begin] == '\n')) {
        ++begin;
    }
    std::size_t end = raw.size();
    // A JSON number ends in a digit, so going back to the last digit is enough: ": 42," becomes
    // "42".
    if (isNumber) {
        while (end > begin && !(raw[end - 1] >= '0' && raw[end - 1] <= '9')) --end;
    }
    std::string text;
    bool inString = false;
    for (std::size_t i = begin; i < end; ++i) {
        const char c = raw[i];
        // Blanks inside strings belong to the id and stay: [1, "a b"] becomes [1,"a b"].
        if (inString) {
            text += c;
            // The backslash and the byte after it are copied as a pair, so an escaped quote does
            // not end the string.
            if (c == '\\' && i + 1 < end) {
                text += raw[++i];
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
            text += c;
        } else if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            text += c;
        }
    }
    return text;
}

JsonPath Key(const char* key) { return Child({}, key); }

int32_t ReadInt32(const ValueInfo& value, const JsonPath& path) {
    int32_t number = 0;
    const std::string reason = CoordinateFromValue(value, &number);
    if (!reason.empty()) throw FieldError(path, reason);
    return number;
}

// Integers beyond 2^53 may lose their last digits on the way to double: 9007199254740993 becomes
// 9007199254740992.
double ReadFinite(const ValueInfo& value, const JsonPath& path) {
    switch (value.kind) {
        case ValueInfo::Integer: return static_cast<double>(value.integer);
        case ValueInfo::Unsigned: return static_cast<double>(value.unsignedInteger);
        case ValueInfo::Float: return value.real;  // the parser refuses what overflows
        default: throw FieldError(path, "expected a number, got " + Describe(value));
    }
}

Point ReadPoint(const FieldValue& field, const JsonPath& path) {
    // The count is checked before items[0] and items[1] are touched. Braces evaluate left to
    // right, so when both coordinates are bad the error names x.
    if (field.value.kind != ValueInfo::Array || field.value.count != 2) {
        throw FieldError(path, "expected a point [x, y], got " + Describe(field.value));
    }
    return Point{ReadInt32(field.items[0], Child(path, 0)), ReadInt32(field.items[1], Child(path, 1))};
}

std::array<double, 6> ReadMatrix(const FieldValue& field, const JsonPath& path) {
    if (field.value.kind != ValueInfo::Array || field.value.count != 6) {
        throw FieldError(path, "expected six numbers [m00, m01, m02, m10, m11, m12], got " + Describe(field.value));
    }
    std::array<double, 6> matrix{};
    for (std::size_t i = 0; i < 6; ++i) matrix[i] = ReadFinite(field.items[i], Child(path, i));
    return matrix;
}

std::string ReadString(const FieldValue& field, const JsonPath& path) {
    if (field.value.kind != ValueInfo::String) throw FieldError(path, "expected a string, got " + Describe(field.value));
    return field.value.text;
}

// The fields each kind takes besides "job" and "id".
std::vector<std::string> FieldsOf(JobKind kind) {
    // The list serves twice in BuildJob: to refuse fields the job does not take, and to decide
    // whether points are required. A new kind needs its case here and a place in BuildJob's list
    // of names.
    switch (kind) {
        case JobKind::Rebuild: return {"points", "mode"};
        case JobKind::Area: return {"points"};
        case JobKind::Rotate: return {"points", "center", "angle"};
        case JobKind::Transform: return {"points", "matrix", "center", "start", "end"};
        case JobKind::Matrix: return {"center", "start", "end"};
        case JobKind::Angle: return {"vertex", "end1", "end2"};
        case JobKind::Intersect: return {"points", "start", "end", "tolerance", "extend"};
    }
    return {};
}

std::string Joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

// The checks, in the order a reader of the line would make them: what job,
// which fields, then each field's value, the points last.
Job BuildJob(JobEvents& events) {
    if (!events.rootIsObject_) throw FieldError({}, "expected a job object {\"job\": ..., ...}");
    // Gives a pointer into fields_, or null when the field is absent; it stays valid because
    // BuildJob never changes the map.
    const auto field = [&](const char* key) -> const FieldValue* {
        const auto found = events.fields_.find(key);
        return found == events.fields_.end() ? nullptr : &found->second;
    };
    const auto required = [&](const char* key) -> const FieldValue& {
        const FieldValue* value = field(key);
        if (value == nullptr) throw FieldError(Key(key), "missing");
        return *value;
    };

    Job job;
    // The kind must be known first, since it decides which other fields are allowed.
    const std::string name = ReadString(required("job"), Key("job"));
    const auto kind = JobKindNamed(name);
    if (!kind) {
        std::vector<std::string> names;
        for (const JobKind k : {JobKind::Rebuild, JobKind::Area, JobKind::Rotate, JobKind::Transform, JobKind::Matrix,
                                JobKind::Angle, JobKind::Intersect}) {
            names.push_back(JobName(k));
        }
        throw FieldError(Key("job"), "unknown job " + Quoted(name) + " (one of: " + Joined(names) + ")");
    }
    job.kind = *kind;

    const auto fields = FieldsOf(job.kind);
    // keys_ is a sorted set, so of several unknown fields the first in byte order is reported, not
    // the first on the line.
    for (const std::string& key : events.keys_) {
        if (key == "job" || key == "id") continue;
        if (std::find(fields.begin(), fields.end(), key) == fields.end()) {
            throw FieldError(Child({}, key), std::string("unknown field for job \"") + JobName(job.kind) +
                                                 "\" (it takes: " + Joined(fields) + ")");
        }
    }

    switch (job.kind) {
        case JobKind::Rebuild:
            // Without the field, job.mode keeps the value that Job starts with; "tolerance" and
            // "extend" below work the same way.
            if (const FieldValue* mode = field("mode")) {
                const std::string text = ReadString(*mode, Key("mode"));
                const auto parsed = ModeNamed(text);
                if (!parsed) {
                    // These names are written out by hand, unlike the job names above, so a new
                    // mode has to be added to this text as well.
                    throw FieldError(Key("mode"), "unknown mode " + Quoted(text) +
                                                      " (one of: point-by-point, line-aa, eliminate-self-cross)");
                }
                job.mode = *parsed;
            }
            break;
        case JobKind::Rotate:
            job.center = ReadPoint(required("center"), Key("center"));
            job.angle = ReadFinite(required("angle").value, Key("angle"));
            break;
        case JobKind::Transform:
            if (const FieldValue* matrix = field("matrix")) {
                // Presence alone counts: even "end": null next to "matrix" is refused.
                for (const char* key : {"center", "start", "end"}) {
                    if (field(key)) {
                        throw FieldError(Key(key), "give either \"matrix\" or \"center\", \"start\" and \"end\", "
                                                   "not both");
                    }
                }
                job.matrix = ReadMatrix(*matrix, Key("matrix"));
            } else {
                job.center = ReadPoint(required("center"), Key("center"));
                job.start = ReadPoint(required("start"), Key("start"));
                job.end = ReadPoint(required("end"), Key("end"));
            }
            break;
        case JobKind::Matrix:
            job.center = ReadPoint(required("center"), Key("center"));
            job.start = ReadPoint(required("start"), Key("start"));
            job.end = ReadPoint(required("end"), Key("end"));
            break;
        case JobKind::Angle:
            job.vertex = ReadPoint(required("vertex"), Key("vertex"));
            job.end1 = ReadPoint(required("end1"), Key("end1"));
            job.end2 = ReadPoint(required("end2"), Key("end2"));
            break;
        case JobKind::Intersect:
            job.start = ReadPoint(required("start"), Key("start"));
            job.end = ReadPoint(required("end"), Key("end"));
            if (const FieldValue* tolerance = field("tolerance")) {
                job.tolerance = ReadInt32(tolerance->value, Key("tolerance"));
            }
            if (const FieldValue* extend = field("extend")) {
                // No conversion is made: 1 or "true" is refused.
                if (extend->value.kind != ValueInfo::Bool) {
                    throw FieldError(Key("extend"), "expected true or false, got " + Describe(extend->value));
                }
                job.extend = extend->value.boolean;
            }
            break;
        case JobKind::Area: break;
    }
    // Coming last, an error the collector noted in the points shows only when all other fields are
    // in order. Jobs without points skip this, and a "points" field on their line was already
    // refused above.
    if (std::find(fields.begin(), fields.end(), "points") != fields.end()) {
        if (!events.sawPoints_) throw FieldError(Key("points"), "missing");
        if (events.points_.Failed()) throw events.points_.Error();
        job.points = std::move(events.points_.Points());
    }
    return job;
}

}  // namespace

// The field part is left out for errors that belong to no field, such as bad syntax: "jobs:3:
// mode: reason" against "jobs:3: reason".
std::string JobLine::Report(const std::string& name, int line) const {
    return name + ":" + std::to_string(line) + ": " + (hasField ? field + ": " : std::string()) + reason;
}

JobLine ReadJobLine(std::string_view text, const std::string& name, int line, uint64_t offset) {
    JobLine result;
    // The source starts counting at the line's own place in the input, which is why the event
    // offsets below must have `offset` taken off.
    ByteSource source(text, name, line, offset);
    JobEvents events(offset);
    try {
        ParseJsonEvents(source, events);
    } catch (const JsonSyntaxError& error) {
        result.reason = error.reason;
        return result;
    }
    if (events.hasId_) {
        // For a line at offset 100, an id range from 106 to 110 is cut as four bytes from index 6.
        const auto from = static_cast<std::size_t>(events.idStart_ - offset);
        const auto to = static_cast<std::size_t>(events.idEnd_ - offset);
        result.idText = CompactId(text.substr(from, to - from), events.idIsNumber_);
    }
    try {
        result.job = BuildJob(events);
        // Reached only when BuildJob returns without throwing, so ok goes with a complete job.
        result.ok = true;
    } catch (const FieldError& error) {
        result.hasField = true;
        result.field = PathText(error.path);
        result.reason = error.what();
    }
    return result;
}

}  // namespace falvoret_cli
