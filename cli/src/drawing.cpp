/*
 * Draws a job and its result as a PNG with a legend above the picture. SceneFor decides what is
 * shown, as layers in trace coordinates, legend entries and extra extent; it knows nothing of
 * canvas pixels. DrawJob then measures the scene, picks one scale, paints the layers in order and
 * hands the canvas to EncodePng. LegendOf goes through the same SceneFor, so its lines match the
 * drawn legend. Nothing is kept between calls.
 */
#include "drawing.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <png.h>

#include <opencv2/imgproc.hpp>

namespace falvoret_cli {

namespace {

// The picture as a PNG file in memory, by libpng's simplified interface:
// OpenCV's own encoder would bring its whole image-codec library, and the
// hundred libraries behind it, into every run of the tool.
std::vector<unsigned char> EncodePng(const cv::Mat& bgr) {
    // Zeroed first because libpng requires the `opaque` pointer to be null at the start; the
    // version must be set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(bgr.cols);
    image.height = png_uint_32(bgr.rows);
    // Matches the byte order of OpenCV's 8-bit canvas, so the rows are passed on without
    // conversion.
    image.format = PNG_FORMAT_BGR;
    // libpng counts the stride in components; at one byte each that equals OpenCV's step in bytes,
    // row padding included.
    const auto stride = png_int_32(bgr.step[0]);
    png_alloc_size_t size = 0;
    // A macro that takes the image and the size by name, not by address. It encodes once without
    // storing anything, just to learn the size.
    if (!png_image_write_get_memory_size(image, size, 0, bgr.data, stride, nullptr)) {
        throw CliError(kExitOutputFailed, std::string("cannot encode the PNG: ") + image.message);
    }
    std::vector<unsigned char> file(size);
    if (!png_image_write_to_memory(&image, file.data(), &size, 0, bgr.data, stride, nullptr)) {
        throw CliError(kExitOutputFailed, std::string("cannot encode the PNG: ") + image.message);
    }
    // The second call takes `size` as the room available and leaves in it the bytes written.
    file.resize(size);
    return file;
}

// Colours (BGR) chosen to stay apart on white and for common colour-vision
// deficiencies: blue input, orange-red answer, green crossings.
const cv::Scalar kBackground(255, 255, 255);
const cv::Scalar kInput(180, 100, 20);
const cv::Scalar kResult(20, 70, 230);
// Pale, so that the lines and dots painted over a filled area stay visible.
const cv::Scalar kResultFill(190, 220, 255);
const cv::Scalar kCrossing(40, 160, 30);
// Also used for the border of the legend's swatches.
const cv::Scalar kGuide(70, 70, 70);
const cv::Scalar kText(30, 30, 30);

// A new shape needs its own case in DrawJob's switch, or its layers are measured but never
// painted.
enum class Shape { ClosedLine, OpenLine, Filled, Rings, Dots, Arc };

struct Layer {
    Shape shape;
    std::vector<Point> points;
    cv::Scalar colour;
    // The line width in canvas pixels for lines and arcs, but the radius for Rings and Dots;
    // Filled ignores it.
    int thickness;
    // Arc: about points[0], from direction `arcStart` (degrees, growing
    // clockwise on screen as the library's angles do) through `arcSweep`,
    // `arcRadius` trace pixels out, with an arrowhead at its end.
    double arcStart = 0, arcSweep = 0, arcRadius = 0;
};

// The colour is for the swatch; the words themselves are painted in kText.
struct LegendEntry {
    cv::Scalar colour;
    std::string text;
};

// Layers are painted first to last, so a later one covers an earlier one. Points are in trace
// coordinates throughout.
struct Scene {
    std::vector<Layer> layers;
    std::vector<LegendEntry> legend;
    std::vector<Point> extent;  // more points the canvas must hold, not drawn
};

// Must also hold what reaches past the outermost points: rings of radius 6, and the smallest arc
// of radius 12 with its arrowhead strokes of 8.
constexpr int kPad = 24;          // canvas pixels around the content
constexpr int kLegendRow = 18;    // canvas pixels per legend line
constexpr int kMinWidth = 360;    // room for the legend text
// A longest side of up to 800 is enlarged where a whole factor fits, one up to 4000 is drawn one
// to one, and a larger one is shrunk to 4000.
constexpr double kTargetSide = 800.0;
constexpr double kLargestSide = 4000.0;

// "1 point", "3 points".
std::string Count(std::size_t n, const std::string& what) {
    return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

constexpr double kPi = 3.14159265358979323846;

// Widened to double before subtracting, so that far-apart coordinates cannot overflow. As y grows
// downwards, angles grow clockwise on screen: from (0, 0) to (0, 5) is 90, straight down.
// Coinciding points give 0.
double DirectionDegrees(const Point& from, const Point& to) {
    const double dx = double(to.x) - from.x, dy = double(to.y) - from.y;
    return dx == 0 && dy == 0 ? 0.0 : std::atan2(dy, dx) * 180.0 / kPi;
}

double Length(const Point& from, const Point& to) { return std::hypot(double(to.x) - from.x, double(to.y) - from.y); }

// Adds the layers from back to front, and decides per job kind what the legend says. Results that
// may be absent, such as an outline or a crossing, are checked here so that the painting code need
// not know of them.
Scene SceneFor(const Job& job, const JobResult& result) {
    Scene scene;
    // Line first, dots over it. Rebuild does not use this, because its outline has to go between
    // the two.
    const auto addTrace = [&](const char* label) {
        scene.layers.push_back({Shape::ClosedLine, job.points, kInput, 1});
        scene.layers.push_back({Shape::Dots, job.points, kInput, 2});
        scene.legend.push_back({kInput, std::string(label) + " (" + Count(job.points.size(), "point") + ")"});
    };
    switch (job.kind) {
        case JobKind::Rebuild:
            // The outline mostly runs along the trace: the trace's line goes
            // underneath it, its clicked points on top.
            if (result.found) scene.layers.push_back({Shape::Filled, result.outline, kResultFill, 0});
            scene.layers.push_back({Shape::ClosedLine, job.points, kInput, 1});
            if (result.found) scene.layers.push_back({Shape::ClosedLine, result.outline, kResult, 2});
            scene.layers.push_back({Shape::Dots, job.points, kInput, 2});
            scene.legend.push_back({kInput, "input trace (" + Count(job.points.size(), "point") + ")"});
            // Without an outline the entry stays in the legend and says so, which tells an empty
            // result from a missing one.
            scene.legend.push_back({kResult, result.found ? std::string("rebuilt outline, ") + ModeName(job.mode) +
                                                                " (" + Count(result.outline.size(), "point") + ")"
                                                          : "no outline found"});
            break;
        case JobKind::Area:
            // Goes in before the trace, which would otherwise be hidden under the fill.
            scene.layers.push_back({Shape::Filled, job.points, kResultFill, 0});
            addTrace("trace");
            scene.legend.push_back(
                {kResultFill, "filled: " + Count(static_cast<std::size_t>(result.area), "pixel")});
            break;
        case JobKind::Rotate:
        case JobKind::Transform:
            addTrace("input");
            scene.layers.push_back({Shape::ClosedLine, result.moved, kResult, 2});
            scene.layers.push_back({Shape::Dots, result.moved, kResult, 2});
            // A transform given as a matrix has no center to show; a rotation, or a transform
            // given by points, does.
            if (job.kind == JobKind::Rotate || !job.matrix) {
                scene.layers.push_back({Shape::Rings, {job.center}, kGuide, 5});
                scene.legend.push_back({kGuide, "center"});
            }
            scene.legend.push_back({kResult, job.kind == JobKind::Rotate ? "rotated" : "transformed"});
            break;
        case JobKind::Matrix:
            // This job has no trace, so the picture shows the two directions it was built from.
            scene.layers.push_back({Shape::OpenLine, {job.center, job.start}, kInput, 2});
            scene.layers.push_back({Shape::OpenLine, {job.center, job.end}, kResult, 2});
            scene.layers.push_back({Shape::Rings, {job.center}, kGuide, 5});
            scene.legend.push_back({kInput, "center to start"});
            scene.legend.push_back({kResult, "center to end"});
            break;
        case JobKind::Angle: {
            // The end2 ray takes the input colour because it is the reference from which the angle
            // is measured.
            scene.layers.push_back({Shape::OpenLine, {job.vertex, job.end2}, kInput, 2});
            scene.layers.push_back({Shape::OpenLine, {job.vertex, job.end1}, kResult, 2});
            scene.layers.push_back({Shape::Rings, {job.vertex}, kGuide, 5});
            char text[64];
            // An angle of 359.999 makes 35 characters, well within the buffer; snprintf would cut
            // a longer text rather than overrun it.
            std::snprintf(text, sizeof text, "end1 ray: %.3f degrees from end2", result.angle);
            scene.legend.push_back({kInput, "end2 ray (reference)"});
            scene.legend.push_back({kResult, text});
            // The reported angle itself: the arc that turns the end2 ray
            // onto the end1 ray, clockwise on screen, so a right angle
            // reported as 270 shows which 270 degrees.
            const double l1 = Length(job.vertex, job.end1), l2 = Length(job.vertex, job.end2);
            // A ray of length zero is passed over: with lengths 0 and 40 the result is 40. It is 0
            // only if both ends lie on the vertex, and then no arc is drawn.
            const double shorter = l1 == 0 ? l2 : l2 == 0 ? l1 : std::min(l1, l2);
            if (shorter > 0 && result.angle > 0) {
                Layer arc{Shape::Arc, {job.vertex}, kCrossing, 2};
                arc.arcStart = DirectionDegrees(job.vertex, job.end2);
                arc.arcSweep = result.angle;
                // Keeps the arc well inside both rays: lengths 100 and 40 give a radius of 14.
                arc.arcRadius = 0.35 * shorter;
                scene.layers.push_back(arc);
                // 64-bit, so that adding it to a coordinate near the int32_t limits cannot wrap
                // before `clamp` brings the sum back into range.
                const auto reach = static_cast<int64_t>(std::ceil(arc.arcRadius));
                const auto clamp = [](int64_t v) {
                    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
                };
                // Two opposite corners of the square around the whole circle, since a wide arc can
                // pass outside the box of the rays. A vertex at (10, 10) with reach 14 gives (-4,
                // -4) and (24, 24).
                scene.extent.push_back({clamp(job.vertex.x - reach), clamp(job.vertex.y - reach)});
                scene.extent.push_back({clamp(job.vertex.x + reach), clamp(job.vertex.y + reach)});
                scene.legend.push_back({kCrossing, "the angle, turning end2's ray onto end1's"});
            }
            break;
        }
        case JobKind::Intersect: {
            addTrace("contour");
            scene.layers.push_back({Shape::OpenLine, {job.start, job.end}, kGuide, 1});
            std::vector<Point> hits;
            for (const std::optional<int32_t>& index : {result.crossing.start, result.crossing.end}) {
                // An absent, negative or too large index is skipped instead of being used to read
                // outside the trace.
                if (index && *index >= 0 && static_cast<std::size_t>(*index) < job.points.size()) {
                    hits.push_back(job.points[static_cast<std::size_t>(*index)]);
                }
            }
            // May hold no points; DrawJob skips such a layer, while the legend still says "0
            // crossings".
            scene.layers.push_back({Shape::Rings, hits, kCrossing, 6});
            scene.legend.push_back({kGuide, "line"});
            scene.legend.push_back({kCrossing, Count(hits.size(), "crossing")});
            break;
        }
    }
    return scene;
}

}  // namespace

// Builds the whole scene but paints nothing, so the text can be had without a canvas.
std::vector<std::string> LegendOf(const Job& job, const JobResult& result) {
    std::vector<std::string> lines;
    for (const LegendEntry& entry : SceneFor(job, result).legend) lines.push_back(entry.text);
    return lines;
}

// Throws CliError when the scene has no point at all or the PNG cannot be encoded.
Picture DrawJob(const Job& job, const JobResult& result) {
    const Scene scene = SceneFor(job, result);
    // The zeros are only placeholders until the first point replaces them; counting them in would
    // stretch the picture of a distant trace to the origin.
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    bool any = false;
    // Pointers into `scene`, which stays unchanged for the rest of the function, so no point list
    // is copied.
    std::vector<const std::vector<Point>*> sets{&scene.extent};
    for (const Layer& layer : scene.layers) sets.push_back(&layer.points);
    for (const std::vector<Point>* set : sets) {
        for (const Point& p : *set) {
            if (!any) {
                minX = maxX = p.x;
                minY = maxY = p.y;
                any = true;
            }
            minX = std::min<double>(minX, p.x);
            maxX = std::max<double>(maxX, p.x);
            minY = std::min<double>(minY, p.y);
            maxY = std::max<double>(maxY, p.y);
        }
    }
    if (!any) throw CliError(kExitRefused, "nothing to draw");

    // Small content is enlarged by a whole factor so pixels stay square and
    // crisp; huge content is shrunk to a canvas a viewer can still open.
    const double contentW = maxX - minX + 1, contentH = maxY - minY + 1;
    // The longer side sets one scale for both axes, so proportions are kept.
    const double side = std::max(contentW, contentH);
    double scale = 1.0;
    if (side <= kTargetSide) {
        // A side of 101 gives floor(7.92) = 7, a side of 50 is held to 8 instead of 16, and a side
        // of 500 stays at 1.
        scale = std::min(8.0, std::floor(kTargetSide / side));
    } else if (side > kLargestSide) {
        // A side of 10000 gives 0.4.
        scale = kLargestSide / side;
    }
    // Three entries need 8 + 3 * 18 = 62 pixels.
    const int legendHeight = 8 + kLegendRow * static_cast<int>(scene.legend.size());
    const int width = std::max(kMinWidth, static_cast<int>(std::ceil(contentW * scale)) + 2 * kPad);
    const int height = static_cast<int>(std::ceil(contentH * scale)) + 2 * kPad + legendHeight;
    // Equals kPad unless kMinWidth widened the canvas: content 64 pixels wide on a canvas of 360
    // starts at 148.
    const int left = (width - static_cast<int>(std::ceil(contentW * scale))) / 2;
    const int top = legendHeight + kPad;

    cv::Mat canvas(height, width, CV_8UC3, kBackground);
    // Pixel centres, in 1/16 canvas pixel: drawing with 4 fraction bits
    // keeps thin lines where they belong when the scale is large.
    constexpr int kShift = 4;
    // The half moves a point from its pixel's corner to its centre before scaling. With left at 24
    // and scale 8, the leftmost point lands at 28, stored as 28 * 16 = 448. At most about 4048 *
    // 16, the result fits an int easily.
    const auto place = [&](const Point& p) {
        const double x = left + (p.x - minX + 0.5) * scale;
        const double y = top + (p.y - minY + 0.5) * scale;
        return cv::Point(static_cast<int>(std::lround(x * (1 << kShift))),
                         static_cast<int>(std::lround(y * (1 << kShift))));
    };
    for (const Layer& layer : scene.layers) {
        std::vector<cv::Point> placed;
        placed.reserve(layer.points.size());
        for (const Point& p : layer.points) placed.push_back(place(p));
        // Needed for layers without points; the Arc case reads placed[0] without checking.
        if (placed.empty()) continue;
        switch (layer.shape) {
            case Shape::Filled: {
                const std::vector<std::vector<cv::Point>> polygons{placed};
                cv::fillPoly(canvas, polygons, layer.colour, cv::LINE_AA, kShift);
                break;
            }
            case Shape::ClosedLine:
            case Shape::OpenLine:
                cv::polylines(canvas, std::vector<std::vector<cv::Point>>{placed}, layer.shape == Shape::ClosedLine,
                              layer.colour, layer.thickness, cv::LINE_AA, kShift);
                break;
            case Shape::Rings:
                for (const cv::Point& c : placed) {
                    // The shift applies to the centre and the radius but not to the stroke width,
                    // so the radius is shifted here and the 2 is plain pixels.
                    cv::circle(canvas, c, layer.thickness << kShift, layer.colour, 2, cv::LINE_AA, kShift);
                }
                break;
            case Shape::Arc: {
                // Canvas pixels, at least a little ring's width so that a
                // short ray still shows its angle.
                const double radius = std::max(layer.arcRadius * scale, 12.0) * (1 << kShift);
                // Already in sixteenths of a pixel, as is `radius`, so the two can be added
                // directly.
                const double cx = placed[0].x, cy = placed[0].y;
                // About one segment per two degrees: 270 degrees take 135 steps, while 1 degree
                // still gets 2.
                const int steps = std::max(2, static_cast<int>(std::ceil(layer.arcSweep / 2.0)));
                std::vector<cv::Point> arc;
                // Declared outside the loop because its last value, the direction of the tip, is
                // needed for the arrowhead.
                double theta = 0;
                for (int i = 0; i <= steps; ++i) {
                    theta = (layer.arcStart + layer.arcSweep * i / steps) * kPi / 180.0;
                    arc.emplace_back(static_cast<int>(std::lround(cx + radius * std::cos(theta))),
                                     static_cast<int>(std::lround(cy + radius * std::sin(theta))));
                }
                cv::polylines(canvas, std::vector<std::vector<cv::Point>>{arc}, false, layer.colour,
                              layer.thickness, cv::LINE_AA, kShift);
                // The arrowhead: two strokes back from the tip, either side
                // of the direction of travel.
                const double head = 8.0 * (1 << kShift);
                for (const double side : {-0.5, 0.5}) {
                    // For an arc running clockwise the travel direction is theta plus a quarter
                    // turn; another half turn points back along it, and `side` spreads the strokes
                    // half a radian each way. With the tip right of the centre, travel is down and
                    // the strokes go up.
                    const double back = theta + kPi / 2 + kPi + side;
                    const cv::Point wing(static_cast<int>(std::lround(arc.back().x + head * std::cos(back))),
                                         static_cast<int>(std::lround(arc.back().y + head * std::sin(back))));
                    cv::line(canvas, arc.back(), wing, layer.colour, layer.thickness, cv::LINE_AA, kShift);
                }
                break;
            }
            case Shape::Dots:
                // Only when the points stand apart; on a dense outline they
                // would merge into a smear.
                if (scale >= 3.0 || placed.size() <= 200) {
                    // A scale of 3 or more means a longest side of at most 266 trace pixels; with
                    // a larger side, up to 200 points still get their dots.
                    for (const cv::Point& c : placed) {
                        cv::circle(canvas, c, layer.thickness << kShift, layer.colour, cv::FILLED, cv::LINE_AA,
                                   kShift);
                    }
                }
                break;
        }
    }
    // Lies in the band reserved above the content, which starts below legendHeight + kPad.
    for (std::size_t i = 0; i < scene.legend.size(); ++i) {
        // The first row's baseline is 8 + 18 - 5 = 21 and its swatch spans y 11 to 21; the second
        // row's baseline is 39.
        const int baseline = 8 + kLegendRow * static_cast<int>(i + 1) - 5;
        const cv::Rect swatch(8, baseline - 10, 18, 10);
        cv::rectangle(canvas, swatch, scene.legend[i].colour, cv::FILLED);
        cv::rectangle(canvas, swatch, kGuide, 1);
        // OpenCV's Hershey fonts cover ASCII only, so labels should keep to it.
        cv::putText(canvas, scene.legend[i].text, cv::Point(32, baseline), cv::FONT_HERSHEY_SIMPLEX, 0.45,
                    kText, 1, cv::LINE_AA);
    }

    Picture picture;
    picture.width = width;
    picture.height = height;
    // Reported with the picture, so that a reader can relate canvas distances to trace distances.
    picture.scale = scale;
    picture.png = EncodePng(canvas);
    return picture;
}

}  // namespace falvoret_cli
