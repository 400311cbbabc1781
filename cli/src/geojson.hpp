// GeoJSON annotations through the tool's jobs: `falvoret geojson JOB INPUT`
// reads a Feature, a FeatureCollection or JSON Lines of Features, runs the
// job on the exterior ring of every polygon and writes GeoJSON back with
// every member kept and the job's record under properties["falvoret"].
#pragma once

#include <cstddef>
#include <string>

#include "input.hpp"
#include "jobs.hpp"

namespace falvoret_cli {

// The property that carries each feature's job record.
inline constexpr const char kGeojsonProperty[] = "falvoret";

struct GeojsonOutcome {
    std::string text;        // the GeoJSON answer, in the input's shape
    std::size_t features = 0;
    std::size_t errors = 0;  // features that could not be processed
    std::string firstError;  // "features[5]: geometry: ..." or "line 7: ..."
};

// Runs a rebuild, area, rotate or transform job (its points unused) on
// every feature of the input, spread over `threads` threads, answers in
// input order. Per-feature faults go into the features' records; only an
// input that is not GeoJSON features throws CliError.
GeojsonOutcome ProcessGeojson(const InputText& input, const Job& job, unsigned threads);

// The end of `falvoret geojson --help`.
extern const char kGeojsonHelp[];

}  // namespace falvoret_cli
