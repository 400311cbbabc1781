// The library built without OpenCV (libFalvoretPortable.so), loaded beside
// the one this program links, so that a test can call both variants' exports
// with the same arguments and compare every byte they write.
#pragma once

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "falvoret.h"
#include "support/call_record.hpp"

namespace falvoret_test {

struct Exports {
    decltype(&::GetRotationTransMat) getRotationTransMat;
    decltype(&::RotatePoints) rotatePoints;
    decltype(&::RotateAndScalePoints) rotateAndScalePoints;
    decltype(&::AngleBetweenTwoLine) angleBetweenTwoLine;
    decltype(&::ContourArea) contourArea;
    decltype(&::GetContourPointByPoint) getContourPointByPoint;
    decltype(&::GetContourWithLineAA) getContourWithLineAA;
    decltype(&::GetContourPointByPointEliminateSelfCross) getContourPointByPointEliminateSelfCross;
    decltype(&::LineContourIntersection) lineContourIntersection;
};

// The exports of the program's own (OpenCV) library.
inline Exports LinkedExports() {
    return {GetRotationTransMat,    RotatePoints,           RotateAndScalePoints,
            AngleBetweenTwoLine,    ContourArea,            GetContourPointByPoint,
            GetContourWithLineAA,   GetContourPointByPointEliminateSelfCross,
            LineContourIntersection};
}

// The exports of the variant without OpenCV, loaded once (RTLD_LOCAL: its
// symbols stay out of the program's lookups, and it binds its own calls to
// itself). Ends the program when it cannot be loaded: every comparison
// would be meaningless.
inline const Exports& PortableExports() {
    static const Exports exports = [] {
        void* const library = dlopen(FALVORET_PORTABLE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) {
            std::fprintf(stderr, "cannot load %s: %s\n", FALVORET_PORTABLE_LIBRARY, dlerror());
            std::abort();
        }
        const auto find = [library](const char* name) {
            void* const symbol = dlsym(library, name);
            if (symbol == nullptr) {
                std::fprintf(stderr, "%s has no %s\n", FALVORET_PORTABLE_LIBRARY, name);
                std::abort();
            }
            return symbol;
        };
        Exports e{};
        void* symbol = nullptr;
        const auto bind = [&](auto& field, const char* name) {
            symbol = find(name);
            std::memcpy(&field, &symbol, sizeof field);
        };
        bind(e.getRotationTransMat, "GetRotationTransMat");
        bind(e.rotatePoints, "RotatePoints");
        bind(e.rotateAndScalePoints, "RotateAndScalePoints");
        bind(e.angleBetweenTwoLine, "AngleBetweenTwoLine");
        bind(e.contourArea, "ContourArea");
        bind(e.getContourPointByPoint, "GetContourPointByPoint");
        bind(e.getContourWithLineAA, "GetContourWithLineAA");
        bind(e.getContourPointByPointEliminateSelfCross, "GetContourPointByPointEliminateSelfCross");
        bind(e.lineContourIntersection, "LineContourIntersection");
        return e;
    }();
    return exports;
}

// True when `call(exports)` records the same in both variants.
template <class Call>
bool SameInBoth(Call&& call) {
    return call(LinkedExports()) == call(PortableExports());
}

}  // namespace falvoret_test
