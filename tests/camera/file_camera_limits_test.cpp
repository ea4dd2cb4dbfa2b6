// What the file camera refuses before it plays: anything but a file or a folder (a FIFO would
// block the start), and pictures whose header states more pixels than it decodes.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <opencv2/imgcodecs.hpp>
#include <string>
#include <vector>

#include "camera/file_capture_session.h"
#include "camera/picture_size.h"

namespace vertavo {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "vertavo-file-limits-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

void writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),  // NOLINT
              static_cast<std::streamsize>(bytes.size()));
}

void bigEndian(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// A PNG that is a header only: signature and IHDR, no picture.
std::vector<std::uint8_t> pngHeader(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    bigEndian(bytes, width, 4);
    bigEndian(bytes, height, 4);
    bytes.insert(bytes.end(), {8, 2, 0, 0, 0, 0, 0, 0, 0});
    return bytes;
}

// A JPEG header with an APP1 segment before its frame header, as a photo's EXIF comes.
std::vector<std::uint8_t> jpegHeader(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1};
    bigEndian(bytes, 2 + 300, 2);
    bytes.insert(bytes.end(), 300, 0);
    bytes.insert(bytes.end(), {0xFF, 0xC0, 0, 17, 8});
    bigEndian(bytes, height, 2);
    bigEndian(bytes, width, 2);
    bytes.insert(bytes.end(), 10, 0);
    return bytes;
}

// Every format the folder takes, as OpenCV writes it here, reads back the size it was written
// with from its header alone.
TEST(PictureSizeTest, EveryFormatsHeaderGivesItsSize) {
    TempDir dir;
    const cv::Mat picture(23, 37, CV_8UC3, cv::Scalar(10, 120, 230));
    struct Case {
        const char* name;
        std::vector<int> options;
    };
    const std::vector<Case> cases = {
        {"a.png", {}},
        {"a.jpg", {}},
        {"a.bmp", {}},
        {"a.ppm", {}},
        {"a.pgm", {}},
        {"a.tiff", {}},
        {"lossless.webp", {cv::IMWRITE_WEBP_QUALITY, 101}},
        {"lossy.webp", {cv::IMWRITE_WEBP_QUALITY, 60}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / c.name;
        if (!cv::haveImageWriter(file.string())) {
            continue;
        }
        const bool grey = file.extension() == ".pgm";
        cv::Mat written = picture;
        if (grey) {
            written = cv::Mat(picture.size(), CV_8UC1, cv::Scalar(90));
        }
        ASSERT_TRUE(cv::imwrite(file.string(), written, c.options));
        const std::optional<PictureSize> size = readPictureSize(file);
        ASSERT_TRUE(size);
        EXPECT_EQ(size->width, 37U);
        EXPECT_EQ(size->height, 23U);
        EXPECT_EQ(oversizePicture(file), std::nullopt);
    }
    // A PNM header with a comment between its numbers.
    const fs::path commented = dir.path / "commented.ppm";
    const std::string text = "P6\n# made by hand\n37 # wide\n23\n255\n";
    writeBytes(commented, std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_EQ(readPictureSize(commented).value_or(PictureSize{}).pixels(), 37U * 23U);
}

// The cap counts pixels: exactly 4096 × 4096 is taken, one row more is not. A header that
// cannot be read is left to the decoder (a bad picture is a frame without one).
TEST(PictureSizeTest, TheCapCountsPixelsFromTheHeader) {
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::optional<std::string> problem;  // after the file's path
    };
    const std::vector<Case> cases = {
        {"at-cap.png", pngHeader(4096, 4096), std::nullopt},
        {"wide.png", pngHeader(16384, 1024), std::nullopt},
        {"above.png", pngHeader(4096, 4097),
         " is 4096 × 4097 pixels, more than the 4096 × 4096 the file camera takes."},
        {"photo.jpg", jpegHeader(20000, 20000),
         " is 20000 × 20000 pixels, more than the 4096 × 4096 the file camera takes."},
        {"empty.png", {}, std::nullopt},
        {"text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'}, std::nullopt},
        {"cut.jpg", {0xFF, 0xD8, 0xFF, 0xE1, 0x10, 0x00}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir.path / c.name;
        writeBytes(file, c.bytes);
        const std::optional<std::string> problem = oversizePicture(file);
        if (!c.problem) {
            EXPECT_EQ(problem, std::nullopt);
        } else {
            EXPECT_EQ(problem, file.string() + *c.problem);
        }
    }
}

// One huge picture in a folder refuses the whole folder at once, naming the picture, before
// anything is decoded.
TEST(FileCameraLimitsTest, AFolderWithAPictureAboveTheCapIsRefused) {
    TempDir dir;
    const fs::path folder = dir.path / "frames";
    fs::create_directories(folder);
    ASSERT_TRUE(cv::imwrite((folder / "001.png").string(), cv::Mat(4, 4, CV_8UC3)));
    writeBytes(folder / "002.jpg", jpegHeader(20000, 20000));
    std::string error;
    const auto session = FileCaptureSession::create({.source = folder}, error);
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(error, (folder / "002.jpg").string() +
                         " is 20000 × 20000 pixels, more than the 4096 × 4096 the file camera "
                         "takes.");
}

// A FIFO or a device in the file's place fails at once with one line, instead of blocking.
TEST(FileCameraLimitsTest, OnlyARegularFileOrAFolderPlays) {
    TempDir dir;
    const fs::path fifo = dir.path / "camera.avi";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const fs::path& source : {fifo, fs::path("/dev/zero")}) {
        SCOPED_TRACE(source.string());
        std::string error;
        EXPECT_EQ(FileCaptureSession::create({.source = source}, error), nullptr);
        EXPECT_EQ(error, "Cannot read " + source.string() +
                             ": it is neither a regular file nor a folder.");
    }
}

}  // namespace
}  // namespace vertavo
