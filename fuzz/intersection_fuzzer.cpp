// Fuzzes LineContourIntersection against the step-by-step model in
// tests/support/intersection_reference.hpp, and checks the record's shape on
// every call: flags 0 or 1, indices in range or -1, padding never written;
// the library without OpenCV must write the same bytes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "falvoret.h"
#include "fuzz_support.hpp"
#include "support/intersection_reference.hpp"
#include "support/pattern.hpp"
#include "support/portable_library.hpp"

using namespace falvoret_fuzz;
using falvoret_test::FillPattern;
using falvoret_test::HoldsPattern;

// Decodes one call from the bytes in a fixed order, so adding, dropping or moving a read changes
// what every kept input means. Each call then runs twice over: once through SameInBoth, once
// against the model.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ByteReader in(data, size);
    const uint8_t shape = in.Byte();

    // Contour points: near a base point (so that lines meet them) or anywhere.
    std::vector<Point> points;
    const Point base = in.AnyPoint();
    const size_t n = in.Byte() % 128;
    const bool near = (shape & 1) == 0;
    const bool walk = (shape & 0x80) != 0;  // a traced contour: each point a neighbour of the last
    Point at = base;
    // May leave no points, when n is 0 or the bytes run out; ChooseCount then gives only zero or
    // negative counts.
    for (size_t i = 0; i < n && in.Remaining() > 0; ++i) {
        if (near && walk) {
            // One byte picks both offsets: step 5 gives x + 1 (5 % 3 - 1) and y + 0 (5 / 3 % 3 -
            // 1), while step 4 repeats the point. Widening to 64 bits before clamping keeps a walk
            // at the int32 edge from overflowing.
            const uint8_t step = in.Byte();
            at = Point{ClampToInt32(int64_t{at.x} + (step % 3) - 1),
                       ClampToInt32(int64_t{at.y} + (step / 3 % 3) - 1)};
            points.push_back(at);
        } else if (near) {
            // Offsets run from -32 to 31. The braces fix the order of the two reads, x before y.
            points.push_back(Point{ClampToInt32(int64_t{base.x} + int8_t(in.Byte()) / 4),
                                   ClampToInt32(int64_t{base.y} + int8_t(in.Byte()) / 4)});
        } else {
            points.push_back(in.AnyPoint());
        }
    }
    // Never more than points.size(), so a positive count stays inside the vector.
    const int32_t count = ChooseCount(in, int32_t(points.size()));
    Point lineStart = in.AnyPoint(), lineEnd = in.AnyPoint();
    if (near && (shape & 2) == 0) {
        lineStart = Point{ClampToInt32(int64_t{base.x} + int8_t(in.Byte()) / 2),
                          ClampToInt32(int64_t{base.y} + int8_t(in.Byte()) / 2)};
        lineEnd = Point{ClampToInt32(int64_t{base.x} + int8_t(in.Byte()) / 2),
                        ClampToInt32(int64_t{base.y} + int8_t(in.Byte()) / 2)};
    }
    // One shape in eight collapses the line to a single point, which has no direction.
    if ((shape & 0x1c) == 0x1c) lineEnd = lineStart;
    const int32_t tolerance = (shape & 0x20) ? in.Int32() : int32_t(in.Byte() % 8);
    // Any byte value may be passed, so truth values other than 1 are tried too.
    const FvBool extendLine = (shape & 0x40) ? in.Byte() : FvBool(0);
    // Each null case takes one value in 32, and the two never coincide; exhausted input reads 0
    // and passes no null.
    const uint8_t nulls = in.Byte();
    const bool nullPoints = (nulls & 31) == 1;
    const bool nullResult = (nulls & 31) == 2;

    FUZZ_CHECK(falvoret_test::SameInBoth([&](const falvoret_test::Exports& e) {
        LineContourResult r;
        // A fresh pattern for each run makes bytes the call leaves alone, padding included,
        // compare equal.
        FillPattern(&r);
        falvoret_test::CallRecord record{
            e.lineContourIntersection(nullPoints ? nullptr : points.data(), count, lineStart, lineEnd,
                                      tolerance, extendLine, nullResult ? nullptr : &r),
            {}};
        falvoret_test::AppendBytes(record.bytes, &r, 1);
        return record;
    }));

    LineContourResult result;
    FillPattern(&result);
    const FvBool ok = LineContourIntersection(nullPoints ? nullptr : points.data(), count,
                                              lineStart, lineEnd, tolerance, extendLine,
                                              nullResult ? nullptr : &result);
    FUZZ_CHECK(ok == 0 || ok == 1);
    // A refused call has no record to inspect, so it ends here, before the model would read the
    // points.
    if (count <= 0 || nullPoints || nullResult) {
        FUZZ_CHECK(ok == 0);
        FUZZ_CHECK(HoldsPattern(&result));
        return 0;
    }

    // Shape of the record.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&result);
    FUZZ_CHECK(bytes[2] == falvoret_test::kPatternByte && bytes[3] == falvoret_test::kPatternByte);
    FUZZ_CHECK(result.hasStartCrossing <= 1 && result.hasEndCrossing <= 1);
    FUZZ_CHECK(result.hasStartCrossing ? (result.startCrossingIndex >= 0 && result.startCrossingIndex < count)
                                       : result.startCrossingIndex == -1);
    FUZZ_CHECK(result.hasEndCrossing ? (result.endCrossingIndex >= 0 && result.endCrossingIndex < count)
                                     : result.endCrossingIndex == -1);
    // Equal flags mean two crossings or none, hence 1; a single crossing gives 0 with the record
    // still filled. Comparing the flags directly relies on both being 0 or 1, as checked above.
    FUZZ_CHECK(ok == (result.hasStartCrossing == result.hasEndCrossing));

    // The answer itself.
    const auto expected = falvoret_test::ReferenceLineContourIntersection(
        points.data(), count, lineStart, lineEnd, tolerance, extendLine != 0);
    FUZZ_CHECK(ok == expected.returned);
    FUZZ_CHECK(result.hasStartCrossing == expected.hasStart);
    FUZZ_CHECK(result.hasEndCrossing == expected.hasEnd);
    FUZZ_CHECK(result.startCrossingIndex == expected.startIndex);
    FUZZ_CHECK(result.endCrossingIndex == expected.endIndex);
    return 0;
}
