// The Haar fallback detector as the program gets it: from its module, loaded only on a fallback.
#include "platform/linux/haar_detector_loader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "camera/face_detector_factory.h"
#include "camera/file_camera_module.h"
#include "camera/haar_face_detector_module.h"
#include "platform/linux/installed_paths.h"
#include "support/face_sequence.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Whether a file whose path contains `part` is mapped into this process.
bool mapped(const std::string& part) {
    // Linux lists each file-backed mapping here with its path, so libraries opened at run time
    // show up as well as linked ones. If the file cannot be read, the text stays empty and the
    // answer is false.
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    return text.str().find(part) != std::string::npos;
}

cv::Mat uprightFace() {
    return testing::FaceSequenceComposer("astronaut.png").composeExact(testing::Pose::upright);
}

TEST(HaarDetectorModule, FallingBackLoadsTheModuleAndObjectDetectionOnlyThen) {
    const fs::path module = installedModuleDirectory() / kHaarDetectorModuleName;
    // Both checks need a process in which nothing has left the module mapped. Without them, the
    // checks after the fallback would also pass if the test program itself were linked to object
    // detection.
    ASSERT_FALSE(mapped(module.string()));
    ASSERT_FALSE(mapped("libopencv_objdetect"));
    // An empty folder holds no BlazeFace model, which forces the fallback although tracking is
    // asked for.
    QTemporaryDir noModels;
    ASSERT_TRUE(noModels.isValid());

    const FaceDetectorChoice choice = makeFaceDetector(
        FaceDetectorKind::tracking, noModels.path().toStdString(), loadHaarDetectorModule);
    EXPECT_EQ(choice.detector->name(), "haar");
    EXPECT_THAT(choice.description, StartsWith("face detector: haar (BlazeFace model not found"));
    // The full path proves that the module came from the installed folder, not from a file of the
    // same name elsewhere.
    EXPECT_TRUE(mapped(module.string()));
    EXPECT_TRUE(mapped("libopencv_objdetect"));
    // The detector made in the module finds the face.
    const FaceDetectionResult result = choice.detector->detect(uprightFace());
    ASSERT_TRUE(result.ok()) << *result.failure;
    EXPECT_EQ(result.faces.size(), 1U);
}

// What the module folder holds in the module's place.
enum class Content { nothing, text, fileCamera };

TEST(HaarDetectorModule, AMissingOrBrokenModuleIsTheDetectorsFailure) {
    const struct {
        const char* name;
        Content content;
        const char* reason;
    } cases[] = {
        {"missing", Content::nothing, "the Haar fallback detector is not installed ("},
        {"not a library", Content::text, "the Haar fallback detector cannot be loaded: "},
        {"another module", Content::fileCamera, "no vertavo_load_haar_face_detector in "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh folders for each case: copy_file does not overwrite, so the text file of the
        // second case would make the copy in the third throw.
        QTemporaryDir modules;
        QTemporaryDir noModels;
        ASSERT_TRUE(modules.isValid() && noModels.isValid());
        const fs::path folder = modules.path().toStdString();
        if (c.content == Content::text) {
            std::ofstream(folder / kHaarDetectorModuleName) << "not a module";
        } else if (c.content == Content::fileCamera) {
            // A real library under the expected name loads, so only the lookup of the entry
            // function can fail.
            fs::copy_file(installedModuleDirectory() / kFileCameraModuleName,
                          folder / kHaarDetectorModuleName);
        }

        // The lambda puts the test's folder in place of the installed one.
        const FaceDetectorChoice choice = makeFaceDetector(
            FaceDetectorKind::blazeFace, noModels.path().toStdString(),
            [&folder](std::string& error) { return loadHaarDetectorModuleFrom(folder, error); });
        // Even with no usable detector the choice holds an object, so detect can be called without
        // a null check.
        EXPECT_EQ(choice.detector->name(), "none");
        EXPECT_THAT(choice.description,
                    StartsWith("face detector: none (BlazeFace model not found"));
        EXPECT_THAT(choice.description, HasSubstr(c.reason));
        // Every frame then fails with that reason, as the detector hint shows it.
        const FaceDetectionResult result = choice.detector->detect(uprightFace());
        ASSERT_FALSE(result.ok());
        EXPECT_THAT(*result.failure, HasSubstr(c.reason));
        // The file name must appear in every case, also where the expected reason does not lead up
        // to a path.
        EXPECT_THAT(*result.failure, HasSubstr(kHaarDetectorModuleName));
    }
}

}  // namespace
}  // namespace vertavo
