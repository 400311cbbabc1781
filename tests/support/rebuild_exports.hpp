// The three rebuild exports with the settings each passes to the shared
// pipeline, for tests that run all of them.
#pragma once

#include "falvoret.h"
#include "raster/rebuild_parameters.hpp"

namespace falvoret_test {

using RebuildExport = FvBool (*)(const Point*, int32_t, Point*, int32_t*);

struct ExportUnderTest {
    const char* name;
    RebuildExport call;
    falvoret::RebuildParameters settings;
};

inline const ExportUnderTest kPointByPoint{"GetContourPointByPoint", GetContourPointByPoint,
                                           falvoret::kPointByPointSettings};
inline const ExportUnderTest kLineAA{"GetContourWithLineAA", GetContourWithLineAA,
                                     falvoret::kLineAASettings};
inline const ExportUnderTest kSelfCross{"GetContourPointByPointEliminateSelfCross",
                                        GetContourPointByPointEliminateSelfCross,
                                        falvoret::kEliminateSelfCrossSettings};
inline const ExportUnderTest kAllExports[] = {kPointByPoint, kLineAA, kSelfCross};

}  // namespace falvoret_test
