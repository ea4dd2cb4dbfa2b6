// What a frame gives the detector: a region of its picture, shrunk by a power of two, converted
// or decoded only as far as needed, and always the same pixels as the whole picture holds there.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "camera/capture_frame.h"
#include "camera/jpeg_frame.h"
#include "platform/linux/v4l2_frame.h"

namespace vertavo {
namespace {

// A picture with detail everywhere (gradients and noise), so a misplaced pixel shows.
cv::Mat texture(cv::Size size) {
    cv::Mat picture(size, CV_8UC3);
    // A fixed seed gives the same noise on each run, so a failing pixel can be looked at again.
    cv::RNG rng(7);
    rng.fill(picture, cv::RNG::UNIFORM, cv::Scalar::all(0), cv::Scalar::all(255));
    // With the kernel size {0, 0} OpenCV derives it from sigma 1.5. The blur ties neighbouring
    // pixels together, so two different shrinking filters still give similar values.
    cv::GaussianBlur(picture, picture, {0, 0}, 1.5);
    for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
            // Blue becomes a ramp from left to right: in a picture 64 wide, column 63 holds 63 *
            // 255 / 64 = 251. In wider pictures neighbouring columns can share a value, and there
            // the noise left in green and red tells them apart.
            picture.at<cv::Vec3b>(y, x)[0] = cv::saturate_cast<std::uint8_t>(x * 255 / size.width);
        }
    }
    return picture;
}

// Exact equality. Size and type are compared first because cv::norm throws when they differ;
// NORM_INF is the largest single difference, so 0 means that no channel of any pixel deviates.
bool same(const cv::Mat& a, const cv::Mat& b) {
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

TEST(FrameRegionTest, ReductionsAndTheirSizes) {
    EXPECT_EQ(reducedSize({640, 480}, 1), cv::Size(640, 480));
    EXPECT_EQ(reducedSize({640, 480}, 8), cv::Size(80, 60));
    EXPECT_EQ(reducedSize({641, 479}, 2), cv::Size(321, 240));  // rounded up, as JPEG scales
    EXPECT_EQ(reducedSize({640, 480}, 3), cv::Size());          // not a power of two
    // The side left after shrinking, rounded up, must still reach `least`: 255 halves to 128 and
    // passes, 254 halves to 127 and stays at 1. A side of 100 is too small from the start and also
    // stays at 1. 4096 would allow more than 8 (4096 / 8 = 512), but 8 is the largest reduction.
    const struct {
        int side, least, reduction;
    } rows[] = {{640, 256, 2}, {640, 128, 4}, {174, 128, 1}, {256, 128, 2},
                {255, 128, 2}, {254, 128, 1}, {100, 128, 1}, {4096, 128, 8}};
    for (const auto& r : rows) {
        EXPECT_EQ(reductionKeeping(r.side, r.least), r.reduction) << r.side << " " << r.least;
    }
}

// The area is given in pixels of the shrunk picture, not of the full one. A half-size 64x48
// picture is 32 wide, so an area from column 30 to 34 sticks out and gives an empty result instead
// of a clipped one.
TEST(FrameRegionTest, APictureRegionIsTheAverageOfTheBlocksItCovers) {
    const cv::Mat picture = texture({64, 48});
    EXPECT_TRUE(same(pictureRegion(picture, {10, 5, 20, 30}, 1), picture({10, 5, 20, 30})));
    const cv::Mat half = pictureRegion(picture, {3, 2, 10, 8}, 2);
    ASSERT_EQ(half.size(), cv::Size(10, 8));
    for (const cv::Point p : {cv::Point(0, 0), cv::Point(9, 7), cv::Point(4, 3)}) {
        // Back to full-size coordinates: point (9, 7) of the region is (12, 9) in the half-size
        // picture, and its block starts at (24, 18).
        const cv::Point at((3 + p.x) * 2, (2 + p.y) * 2);
        for (int c = 0; c < 3; ++c) {
            const int sum = picture.at<cv::Vec3b>(at)[c] +
                            picture.at<cv::Vec3b>(at + cv::Point(1, 0))[c] +
                            picture.at<cv::Vec3b>(at + cv::Point(0, 1))[c] +
                            picture.at<cv::Vec3b>(at + cv::Point(1, 1))[c];
            // The average of four integers can end in .25, .5 or .75. A tolerance of 0.5 accepts
            // rounding to the nearest in either direction at .5, but not cutting off .75.
            EXPECT_NEAR(half.at<cv::Vec3b>(p)[c], sum / 4.0, 0.5) << p << " " << c;
        }
    }
    // A part of the whole shrunk picture, whichever way it is cut.
    const cv::Mat quarter = pictureRegion(picture, {0, 0, 16, 12}, 4);
    // The grid of blocks is anchored at the picture's corner, not at the area's, so the same
    // shrunk pixel comes out whatever area asks for it.
    EXPECT_TRUE(same(pictureRegion(picture, {5, 3, 6, 7}, 4), quarter({5, 3, 6, 7})));
    // Outside the shrunk picture, or an empty area: nothing.
    EXPECT_TRUE(pictureRegion(picture, {30, 0, 4, 4}, 2).empty());
    EXPECT_TRUE(pictureRegion(picture, {0, 0, 0, 4}, 1).empty());
    EXPECT_TRUE(pictureRegion(picture, {0, 0, 4, 4}, 3).empty());
}

std::vector<std::uint8_t> encode(const cv::Mat& picture, std::vector<int> parameters = {}) {
    std::vector<std::uint8_t> jpeg;
    // OpenCV takes the parameters as a flat list of key and value pairs. The list is passed by
    // value, so the caller's copy stays without the quality.
    parameters.insert(parameters.end(), {cv::IMWRITE_JPEG_QUALITY, 90});
    cv::imencode(".jpg", picture, jpeg, parameters);
    return jpeg;
}

TEST(FrameRegionTest, AJpegRegionHoldsTheSamePixelsAsTheWholeDecode) {
    const cv::Mat picture = texture({320, 240});
    // Colour sampled 4:2:0 (as webcams send), with restart markers, and grey.
    cv::Mat grey;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    const std::vector<std::vector<std::uint8_t>> jpegs = {
        encode(picture),
        encode(picture, {cv::IMWRITE_JPEG_RST_INTERVAL, 3}),
        encode(grey),
    };
    // The whole picture; odd offsets; one pixel past a 16x8 block; the bottom right corner exactly
    // (301 + 19 = 320, 229 + 11 = 240); and a single column over the full height.
    const cv::Rect areas[] = {
        {0, 0, 320, 240}, {77, 41, 150, 133}, {0, 0, 17, 9}, {301, 229, 19, 11}, {160, 0, 1, 240}};
    for (std::size_t j = 0; j < jpegs.size(); ++j) {
        const auto& jpeg = jpegs[j];
        // IMREAD_COLOR turns the grey JPEG into three equal channels too, so `same` also demands a
        // three-channel picture from JpegFrame for it.
        const cv::Mat whole = cv::imdecode(jpeg, cv::IMREAD_COLOR);
        ASSERT_FALSE(whole.empty());
        JpegFrame frame(jpeg.data(), jpeg.size());
        EXPECT_EQ(frame.size(), cv::Size(320, 240));
        EXPECT_TRUE(same(frame.image(), whole)) << j;  // the same decoder settings as OpenCV's
        for (const cv::Rect& area : areas) {
            JpegFrame fresh(jpeg.data(), jpeg.size());  // nothing decoded yet: a partial decode
            EXPECT_TRUE(same(fresh.region(area, 1), whole(area))) << j << " " << area;
        }
        for (const int reduction : {2, 4, 8}) {
            const cv::Mat shrunk = decodeJpeg(jpeg.data(), jpeg.size(), reduction);
            ASSERT_EQ(shrunk.size(), reducedSize(whole.size(), reduction));
            // Starts away from the corner at each scale: at 1/2 the 160x120 picture gives {32, 40,
            // 80, 60}, at 1/8 the 40x30 picture gives {8, 10, 20, 15}.
            const cv::Rect area(shrunk.cols / 5, shrunk.rows / 3, shrunk.cols / 2, shrunk.rows / 2);
            JpegFrame fresh(jpeg.data(), jpeg.size());
            EXPECT_TRUE(same(fresh.region(area, reduction), shrunk(area))) << j << " " << reduction;
            // Close to the average of the whole picture's blocks, though not the same filter.
            EXPECT_LT(cv::norm(shrunk, pictureRegion(whole, cv::Rect({}, shrunk.size()), reduction),
                               cv::NORM_L1) /
                          static_cast<double>(shrunk.total() * 3),
                      6.0)
                << j << " " << reduction;
        }
        // Columns 300 to 340 of a picture 320 wide: an area only partly inside is refused as a
        // whole, even though this frame has already decoded its picture.
        EXPECT_TRUE(frame.region({300, 0, 40, 10}, 1).empty());  // outside the picture
    }
}

TEST(FrameRegionTest, ADamagedJpegGivesNoPicture) {
    const auto jpeg = encode(texture({64, 48}));
    // A JPEG begins with the bytes FF D8, so this buffer fails at its very first marker.
    std::vector<std::uint8_t> garbage(200, 0x5A);
    const struct {
        const char* name;
        const std::uint8_t* data;
        std::size_t size;
    } cases[] = {
        {"empty", jpeg.data(), 0},
        {"not a jpeg", garbage.data(), garbage.size()},
        {"cut inside its header", jpeg.data(), 40},
    };
    // Size, picture and region must agree that there is nothing, so a caller may test any one of
    // them.
    for (const auto& c : cases) {
        JpegFrame frame(c.data, c.size);
        EXPECT_TRUE(frame.size().empty()) << c.name;
        EXPECT_TRUE(frame.image().empty()) << c.name;
        EXPECT_TRUE(frame.region({0, 0, 8, 8}, 1).empty()) << c.name;
    }
    // Cut inside the picture data: the decoder warns and fills the rest, the picture stays.
    JpegFrame cut(jpeg.data(), jpeg.size() * 2 / 3);
    // Only the size is checked, since the pixels after the cut are the decoder's filling and not
    // the encoded picture.
    EXPECT_EQ(cut.image().size(), cv::Size(64, 48));
}

// Packs a BGR picture as YUYV, two pixels sharing their colour.
std::vector<std::uint8_t> yuyv(const cv::Mat& bgr, int stride) {
    cv::Mat yuv;
    cv::cvtColor(bgr, yuv, cv::COLOR_BGR2YUV);
    // Bytes beyond the pixels of a row keep 0xEE, so code that ignores the stride reads padding as
    // picture and fails the comparison.
    std::vector<std::uint8_t> data(static_cast<std::size_t>(stride) * bgr.rows, 0xEE);
    for (int y = 0; y < bgr.rows; ++y) {
        // Pixels are taken in pairs, so the width must be even; with an odd one, x + 1 would leave
        // the row.
        for (int x = 0; x < bgr.cols; x += 2) {
            std::uint8_t* p =
                &data[static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 2];
            const auto a = yuv.at<cv::Vec3b>(y, x);
            const auto b = yuv.at<cv::Vec3b>(y, x + 1);
            // The order is Y, U, Y, V. Both colour values come from the left pixel and the right
            // one's are dropped. The loss does no harm, because the expected picture is converted
            // from these same bytes.
            p[0] = a[0];
            p[1] = a[1];
            p[2] = b[0];
            p[3] = a[2];
        }
    }
    return data;
}

TEST(FrameRegionTest, AYuyvRegionIsTheSameAsTheWholeConversionCutAndShrunk) {
    const cv::Mat picture = texture({128, 96});
    // 256 bytes of pixels and 64 of padding make a stride of 320, so row 1 starts at byte 320.
    const V4l2Format format{V4L2_PIX_FMT_YUYV, 128, 96, 128 * 2 + 64};
    const auto data = yuyv(picture, format.bytesPerLine);
    V4l2Frame reference(format, data.data(), data.size());
    // The clone keeps the expected pixels independent of whatever `reference` does later.
    const cv::Mat whole = reference.image().clone();
    const struct {
        cv::Rect area;
        int reduction;
    } cases[] = {{{0, 0, 128, 96}, 1}, {{33, 7, 41, 50}, 1}, {{127, 95, 1, 1}, 1},
                 {{5, 3, 20, 30}, 2},  {{0, 0, 32, 24}, 4},  {{3, 2, 13, 10}, 8}};
    for (const auto& c : cases) {
        // A new frame for each case, so no region can be cut from a picture converted for an
        // earlier one. The areas include odd left edges (33, 5, 3, 127), which at full size begin
        // in the middle of a YUYV pair.
        V4l2Frame frame(format, data.data(), data.size());
        EXPECT_EQ(frame.size(), cv::Size(128, 96));
        EXPECT_TRUE(
            same(frame.region(c.area, c.reduction), pictureRegion(whole, c.area, c.reduction)))
            << c.area << " at 1/" << c.reduction;
    }
    // After the preview converted the whole picture, regions come from it.
    EXPECT_TRUE(same(reference.region({33, 7, 41, 50}, 1), whole({33, 7, 41, 50})));
    // The bytes are the same good ones as above; the flag alone makes the frame empty.
    V4l2Frame flagged(format, data.data(), data.size(), /*damaged=*/true);
    EXPECT_TRUE(flagged.size().empty());
    EXPECT_TRUE(flagged.region({0, 0, 8, 8}, 1).empty());
}

TEST(FrameRegionTest, AMjpegFrameDecodesItsRegionFromTheBuffer) {
    const cv::Mat picture = texture({160, 120});
    const auto jpeg = encode(picture);
    const cv::Mat whole = cv::imdecode(jpeg, cv::IMREAD_COLOR);
    // Compressed data has no rows in the buffer, so the stride is 0 here.
    V4l2Frame frame({V4L2_PIX_FMT_MJPEG, 160, 120, 0}, jpeg.data(), jpeg.size());
    EXPECT_EQ(frame.size(), cv::Size(160, 120));
    EXPECT_TRUE(same(frame.region({40, 30, 64, 64}, 1), whole({40, 30, 64, 64})));
    // {0, 0, 80, 60} is the complete half-size picture, so it must equal a plain reduced decode.
    EXPECT_TRUE(same(frame.region({0, 0, 80, 60}, 2), decodeJpeg(jpeg.data(), jpeg.size(), 2)));
}

}  // namespace
}  // namespace vertavo
