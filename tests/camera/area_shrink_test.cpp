// The letterbox's shrink: the same pixels as OpenCV's area resampling, whatever the sizes.
#include "camera/area_shrink.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <string>

namespace vertavo {
namespace {

cv::Mat noise(cv::Size size, int type, cv::RNG& rng) {
    cv::Mat m(size, type);
    rng.fill(m, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(256));
    return m;
}

// Shrinks by factors that are not whole (the crop the tracker reads, odd sizes, one side barely
// shrunk, a whole factor on one side only), and what it hands to OpenCV (whole factors, an
// enlargement, grey pictures): always OpenCV's own pixels, exactly.
TEST(AreaShrinkTest, GivesOpenCvsAreaPixelsExactly) {
    const struct {
        cv::Size from;
        cv::Size to;
        int type;
    } cases[] = {
        {{176, 176}, {128, 128}, CV_8UC3}, {{177, 133}, {128, 96}, CV_8UC3},
        {{640, 480}, {256, 192}, CV_8UC3}, {{129, 129}, {128, 128}, CV_8UC4},
        {{300, 200}, {100, 77}, CV_8UC4},  {{256, 190}, {128, 128}, CV_8UC3},
        {{97, 31}, {13, 5}, CV_8UC3},      {{256, 256}, {128, 128}, CV_8UC3},
        {{100, 100}, {128, 128}, CV_8UC3}, {{176, 176}, {128, 128}, CV_8UC1},
        {{150, 120}, {150, 60}, CV_8UC3},
    };
    cv::RNG rng(5);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from.width) + "x" + std::to_string(c.from.height) + " to " +
                     std::to_string(c.to.width) + "x" + std::to_string(c.to.height) + ", " +
                     std::to_string(CV_MAT_CN(c.type)) + " channels");
        // A view inside a larger picture, as the crops are.
        const cv::Mat whole = noise(c.from + cv::Size(7, 3), c.type, rng);
        const cv::Mat picture = whole(cv::Rect({5, 1}, c.from));
        cv::Mat ours;
        shrinkByArea(picture, ours, c.to);
        cv::Mat theirs;
        cv::resize(picture, theirs, c.to, 0, 0, cv::INTER_AREA);
        ASSERT_EQ(ours.size(), c.to);
        ASSERT_EQ(ours.type(), c.type);
        EXPECT_EQ(cv::norm(ours, theirs, cv::NORM_INF), 0.0);
    }
}

}  // namespace
}  // namespace vertavo
