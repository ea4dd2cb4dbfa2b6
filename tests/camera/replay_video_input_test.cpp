// The replay's video input in process: the real pipeline on its queue, read from this thread.
#include <gtest/gtest.h>

#include <unistd.h>
#include <opencv2/core/utility.hpp>
#include <sstream>

#include "support/face_sequence.h"
#include "video_input.h"

#if defined(__SANITIZE_THREAD__)
// OpenCV's image codecs probe GDAL, whose two internal mutexes are taken in both orders on one
// thread; that is GDAL's own business, not a race of ours.
extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libgdal.so\n";
}
#endif

namespace vertavo {
namespace {

namespace fs = std::filesystem;

class ReplayVideoInput : public ::testing::Test {
  protected:
    fs::path folder = fs::temp_directory_path() /
                      ("vertavo-video-input-" + std::to_string(::getpid()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());

    void SetUp() override {
        // OpenCV's worker pool is not instrumented; the detectors run on one thread anyway.
        cv::setNumThreads(1);
        testing::FaceSequenceOptions options;
        options.uprightFrames = 8;
        options.slouchedFrames = 4;
        options.recoveredFrames = 0;
        testing::writeFrames(testing::FaceSequenceComposer::uprightSlouchUpright(options), folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
};

TEST_F(ReplayVideoInput, SameInputSameReadings) {
    const VideoArguments arguments =
        splitVideoArguments({folder.string(), "--fps", "4", "--detector", "haar"});
    ASSERT_FALSE(arguments.error);
    std::ostringstream log;
    const RatioFile first = readVideoReadings(arguments, PostureSettings{}, log);
    const RatioFile second = readVideoReadings(arguments, PostureSettings{}, log);
    ASSERT_FALSE(first.error) << *first.error;
    ASSERT_EQ(first.readings.size(), 6U);  // 12 frames at 4 a second, one reading each 0.5 s
    ASSERT_EQ(second.readings.size(), first.readings.size());
    for (std::size_t i = 0; i < first.readings.size(); ++i) {
        EXPECT_DOUBLE_EQ(first.readings[i].t, 0.5 * static_cast<double>(i));
        EXPECT_EQ(first.readings[i].ratio, second.readings[i].ratio);
        EXPECT_EQ(first.readings[i].hint, second.readings[i].hint);
        EXPECT_TRUE(first.readings[i].ratio) << "reading " << i;
    }
    EXPECT_NE(log.str().find("vertavo-replay: face detector: haar"), std::string::npos);
}

TEST_F(ReplayVideoInput, MissingInputIsAnErrorWithoutReadings) {
    std::ostringstream log;
    const RatioFile result =
        readVideoReadings(splitVideoArguments({(folder / "nothing").string()}), {}, log);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.readings.empty());
}

}  // namespace
}  // namespace vertavo
