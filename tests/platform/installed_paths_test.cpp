// The running program's folder and the models beside it, as the build lays them out the way the
// installation does: <build>/bin beside <build>/share/vertavo.
#include "platform/linux/installed_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "camera/face_detector_factory.h"
#include "camera/file_camera_module.h"
#include "platform/linux/haar_detector_loader.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;

TEST(InstalledPaths, FindTheProgramAndTheModelsAndModulesBesideIt) {
    std::string error;
    const fs::path program = programDirectory(&error);
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(fs::is_regular_file(program / "platform_paths_test")) << program;

    const fs::path models = installedModelDirectory();
    EXPECT_EQ(fs::weakly_canonical(models),
              fs::weakly_canonical(fs::path(VERTAVO_SHARE_DIR) / "models"));
    const FaceDetectorChoice choice =
        makeFaceDetector(FaceDetectorKind::tracking, models, loadHaarDetectorModule);
    EXPECT_EQ(choice.description, "face detector: blazeface-tracking");
    // The modules the build puts beside bin/, where the program looks for them.
    EXPECT_TRUE(fs::is_regular_file(installedModuleDirectory() / kFileCameraModuleName))
        << installedModuleDirectory();
}

}  // namespace
}  // namespace vertavo
