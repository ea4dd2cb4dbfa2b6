// Writes a camera-like recording of a real face for measuring the whole program: upright long
// enough to start and calibrate, then upright and slouched in turn (20 s and 10 s) to the end.
//
//   vertavo_compose_recording OUT.avi SECONDS [FPS] [--yuyv]
//
// Motion JPEG by default; --yuyv writes the camera's uncompressed YUYV (fourcc YUY2) instead,
// about 600 KB a frame. FPS defaults to 15.
#include <opencv2/videoio.hpp>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/face_sequence.h"
#include "support/yuyv_packing.h"

namespace {

constexpr double kLeadSeconds = 15;
constexpr double kUprightSeconds = 20;
constexpr double kSlouchedSeconds = 10;

vertavo::testing::Pose poseAt(double t) {
    if (t < kLeadSeconds) {
        return vertavo::testing::Pose::upright;
    }
    const double inCycle = std::fmod(t - kLeadSeconds, kUprightSeconds + kSlouchedSeconds);
    return inCycle < kUprightSeconds ? vertavo::testing::Pose::upright
                                     : vertavo::testing::Pose::slouched;
}

// Writes an uncompressed YUYV AVI, one RIFF part: the headers, then each frame in a "00db"
// chunk, the sizes filled in at the end.
class YuyvAviWriter {
  public:
    YuyvAviWriter(const std::string& path, double fps, int width, int height)
        : out_(path, std::ios::binary), width_(width), height_(height) {
        const auto frameBytes = static_cast<std::uint32_t>(width * height * 2);
        const auto rate = static_cast<std::uint32_t>(std::lround(fps * 1000));
        put("RIFF");
        riffSize_ = mark();
        put("AVI LIST");
        const std::uint32_t hdrl = mark();
        put("hdrl");
        put("avih");
        words({56, static_cast<std::uint32_t>(std::lround(1e6 / fps)), 0, 0, 0x10});
        framesAt_ = out_.tellp();
        words({0, 0, 1, frameBytes, static_cast<std::uint32_t>(width_),
               static_cast<std::uint32_t>(height_), 0, 0, 0, 0});
        put("LIST");
        const std::uint32_t strl = mark();
        put("strlstrh");
        words({56});
        put("vidsYUY2");
        words({0, 0, 0, 1000, rate, 0});
        lengthAt_ = out_.tellp();
        words({0, frameBytes, 0xffffffffU, 0, 0, 0});
        put("strf");
        words({40, 40, static_cast<std::uint32_t>(width_), static_cast<std::uint32_t>(height_),
               0x00100001});
        put("YUY2");
        words({frameBytes, 0, 0, 0, 0});
        close(strl);
        close(hdrl);
        put("LIST");
        movi_ = mark();
        put("movi");
    }
    void write(const cv::Mat& bgr) {
        const std::vector<std::uint8_t> yuyv = vertavo::testing::packYuyv(bgr);
        put("00db");
        words({static_cast<std::uint32_t>(yuyv.size())});
        out_.write(reinterpret_cast<const char*>(yuyv.data()),  // NOLINT
                   static_cast<std::streamsize>(yuyv.size()));
        ++frames_;
    }
    // Fills in the sizes and the frame counts; false when the file could not be written.
    bool finish() {
        close(movi_);
        close(riffSize_);
        for (const auto at : {framesAt_, lengthAt_}) {
            out_.seekp(at);
            words({frames_});
        }
        out_.flush();
        return static_cast<bool>(out_);
    }
    [[nodiscard]] bool isOpen() const { return out_.is_open(); }

  private:
    void put(const char* text) {
        out_.write(text, static_cast<std::streamsize>(std::strlen(text)));
    }
    void words(std::initializer_list<std::uint32_t> values) {
        for (const std::uint32_t v : values) {
            const char bytes[4] = {static_cast<char>(v), static_cast<char>(v >> 8),
                                   static_cast<char>(v >> 16), static_cast<char>(v >> 24)};
            out_.write(bytes, 4);
        }
    }
    // Leaves room for a size and returns where it goes.
    std::uint32_t mark() {
        const auto at = static_cast<std::uint32_t>(out_.tellp());
        words({0});
        return at;
    }
    // The size of what follows `at` up to here.
    void close(std::uint32_t at) {
        const auto end = out_.tellp();
        out_.seekp(at);
        words({static_cast<std::uint32_t>(static_cast<std::uint64_t>(end) - at - 4)});
        out_.seekp(end);
    }
    std::ofstream out_;
    int width_;
    int height_;
    std::uint32_t riffSize_ = 0;
    std::uint32_t movi_ = 0;
    std::streampos framesAt_;
    std::streampos lengthAt_;
    std::uint32_t frames_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    const bool yuyv = !args.empty() && args.back() == "--yuyv";
    if (yuyv) {
        args.pop_back();
    }
    if (args.size() < 2 || args.size() > 3) {
        std::cerr << "usage: vertavo_compose_recording OUT.avi SECONDS [FPS] [--yuyv]\n";
        return 2;
    }
    const std::string out = args[0];
    const double seconds = std::atof(args[1].c_str());
    const double fps = args.size() == 3 ? std::atof(args[2].c_str()) : 15.0;
    if (seconds <= 0 || fps <= 0) {
        std::cerr << "SECONDS and FPS must be positive numbers\n";
        return 2;
    }
    try {
        vertavo::testing::FaceSequenceComposer composer;
        const auto frames = static_cast<long>(seconds * fps);
        if (yuyv) {
            YuyvAviWriter writer(out, fps, vertavo::testing::FaceSequenceComposer::frameWidth,
                                 vertavo::testing::FaceSequenceComposer::frameHeight);
            if (!writer.isOpen()) {
                std::cerr << "cannot write the video " << out << "\n";
                return 1;
            }
            for (long i = 0; i < frames; ++i) {
                writer.write(composer.compose(poseAt(static_cast<double>(i) / fps)));
            }
            if (!writer.finish()) {
                std::cerr << "cannot write the video " << out << "\n";
                return 1;
            }
            return 0;
        }
        cv::VideoWriter writer(out, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                               {vertavo::testing::FaceSequenceComposer::frameWidth,
                                vertavo::testing::FaceSequenceComposer::frameHeight});
        if (!writer.isOpened()) {
            std::cerr << "cannot write the video " << out << "\n";
            return 1;
        }
        for (long i = 0; i < frames; ++i) {
            writer.write(composer.compose(poseAt(static_cast<double>(i) / fps)));
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
