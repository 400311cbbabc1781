// A host that says `using namespace cv;` before including falvoret.h and
// keeps the default global Point: the header itself must compile there.
#include <opencv2/core.hpp>
using namespace cv;
#include "falvoret.h"

#include <vector>

int32_t AreaThroughTheCHeader(const std::vector<cv::Point>& cvPoints) {
    std::vector<FvPoint> points;
    for (const cv::Point& p : cvPoints) points.push_back({p.x, p.y});
    int32_t area = -1;
    if (ContourArea(points.data(), int32_t(points.size()), &area) != 1) return -1;
    return area;
}
