// GeoJSON annotations through the tool's jobs: `falvoret geojson JOB INPUT`
// reads a Feature, a FeatureCollection, a bare array of Features, a bare
// geometry or JSON Lines of Features, runs the job on every feature and
// writes GeoJSON back with every member kept and the job's record under
// properties["falvoret"].
//
// The input is read as a stream: each feature is built on its own, handed to
// a pool of threads and written, in input order, as soon as it and every
// earlier one are answered, so that memory follows the largest feature and
// the number of threads, not the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "batch.hpp"
#include "jobs.hpp"
#include "json_stream.hpp"

namespace falvoret_cli {

// The property that carries each feature's job record.
inline constexpr const char kGeojsonProperty[] = "falvoret";

struct GeojsonSettings {
    Job job;               // rebuild, area, rotate or transform (its points unused)
    unsigned threads = 1;  // worker threads, at least one
    bool strict = false;   // features that are no polygons are errors under rebuild and area
    bool simplify = false; // rebuild: outlines written with their straight runs merged
    bool progress = false; // a bar on standard error
    bool corner = false;   // rebuild, area: vertices lie on pixel corners, as viewers draw them
};

struct GeojsonTotals {
    std::size_t features = 0;
    std::size_t errors = 0;  // features that could not be processed
    std::size_t passed = 0;  // features with no polygon, passed through by rebuild and area
    std::string firstError;  // "features[5]: geometry: ..." or "line 7: ..."
    std::string firstPassed; // "features[5]: a Point"
    std::int64_t outlinePoints = 0;  // --simplify: boundary pixels of the outlines
    std::int64_t writtenPoints = 0;  // --simplify: positions written for them
};

// Reads `input`, writes the answer to `output` as it goes. Per-feature
// faults go into the features' records; an input that is not GeoJSON (or
// not JSON) throws CliError, possibly after earlier answers were written.
GeojsonTotals StreamGeojson(ByteSource& input, AnswerSink& output, const GeojsonSettings& settings);

// The end of `falvoret geojson --help`.
extern const char kGeojsonHelp[];

}  // namespace falvoret_cli
