// The file camera's frame sources that need OpenCV's image codecs and video I/O.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <optional>
#include <system_error>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "camera/file_frame_source.h"
#include "camera/jpeg_frame.h"
#include "camera/picture_size.h"

namespace vertavo {

namespace fs = std::filesystem;

namespace {

bool isImageFile(const fs::path& path) {
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const char* const kImageExtensions[] = {".png",  ".jpg",  ".jpeg", ".bmp", ".tif",
                                                   ".tiff", ".webp", ".ppm",  ".pgm"};
    return std::any_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                       [&](const char* e) { return ext == e; });
}

// The detector takes 8-bit BGR or BGRA; bring anything else into that form.
cv::Mat asDetectorInput(cv::Mat image) {
    if (image.empty()) {
        return image;
    }
    if (image.depth() != CV_8U) {
        cv::Mat converted;
        image.convertTo(converted, CV_8U, image.depth() == CV_16U ? 1.0 / 257.0 : 1.0);
        image = converted;
    }
    if (image.channels() == 1) {
        cv::Mat bgr;
        cv::cvtColor(image, bgr, cv::COLOR_GRAY2BGR);
        return bgr;
    }
    return image;
}

// A frame whose whole picture is made on first use (read from a file, retrieved from a video)
// and then cut and shrunk by the common rule.
class LazyPictureFrame final : public CaptureFrame {
  public:
    template <typename Make>
    void reset(Make make) {
        make_ = std::move(make);
        made_ = false;
        picture_.release();
    }
    [[nodiscard]] cv::Size size() override { return image().size(); }
    [[nodiscard]] cv::Mat image() override {
        if (!made_) {
            made_ = true;
            picture_ = asDetectorInput(make_ ? make_() : cv::Mat());
        }
        return picture_;
    }
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override {
        return pictureRegion(image(), area, reduction);
    }

  private:
    std::function<cv::Mat()> make_;
    bool made_ = false;
    cv::Mat picture_;
};

// The images of a folder, sorted by name; a skipped image is never read.
class ImageFolderSource final : public FileFrameSource {
  public:
    explicit ImageFolderSource(std::vector<fs::path> images) : images_(std::move(images)) {}
    [[nodiscard]] std::optional<double> ownFps() const override { return std::nullopt; }
    [[nodiscard]] std::size_t frameCount() const override { return images_.size(); }
    bool advance() override {
        if (next_ >= images_.size()) {
            return false;
        }
        const fs::path* path = &images_[next_++];
        // Checked again when read: the file may have changed since the folder was opened.
        frame_.reset([path] {
            return oversizePicture(*path) ? cv::Mat()
                                          : cv::imread(path->string(), cv::IMREAD_COLOR);
        });
        return true;
    }
    [[nodiscard]] CaptureFrame& current() override { return frame_; }

  private:
    std::vector<fs::path> images_;
    std::size_t next_ = 0;
    LazyPictureFrame frame_;
};

// A video through OpenCV: a skipped frame is only grabbed, and a Motion JPEG one (in a container
// other than AVI) not even decoded.
class VideoSource final : public FileFrameSource {
  public:
    [[nodiscard]] std::optional<double> ownFps() const override { return fps_; }
    [[nodiscard]] std::size_t frameCount() const override { return frames_; }
    bool advance() override {
        if (firstGrabbed_) {
            firstGrabbed_ = false;
        } else if (!video_.grab()) {
            return false;
        }
        if (compressed_) {
            // The capture hands out the frame's JPEG as it is stored.
            jpeg_.reset([this](std::vector<std::uint8_t>& bytes) {
                cv::Mat stored;
                if (!video_.retrieve(stored) || stored.empty() || !stored.isContinuous()) {
                    return false;
                }
                bytes.assign(stored.datastart, stored.dataend);
                return true;
            });
        } else {
            picture_.reset([this] {
                cv::Mat frame;
                return video_.retrieve(frame) ? frame : cv::Mat();
            });
        }
        return true;
    }
    [[nodiscard]] CaptureFrame& current() override {
        return compressed_ ? static_cast<CaptureFrame&>(jpeg_) : picture_;
    }

    cv::VideoCapture video_;
    bool firstGrabbed_ = false;  // open grabbed frame 0 to prove the video is readable
    bool compressed_ = false;    // grabbed undecoded (Motion JPEG), decoded on demand
    std::optional<double> fps_;
    std::size_t frames_ = 0;

  private:
    LazyPictureFrame picture_;
    FetchedJpegFrame jpeg_;
};

}  // namespace

std::unique_ptr<FileFrameSource> openCodecFrameSource(const fs::path& source, bool folder,
                                                      std::string& error) {
    if (folder) {
        std::error_code ec;
        std::vector<fs::path> images;
        for (fs::directory_iterator it(source, ec), end; !ec && it != end; it.increment(ec)) {
            if (it->is_regular_file(ec) && isImageFile(it->path())) {
                images.push_back(it->path());
            }
        }
        if (ec) {
            error = "Cannot read the folder " + source.string() + ": " + ec.message() + ".";
            return nullptr;
        }
        if (images.empty()) {
            error = "No images in " + source.string() +
                    " (expected .png, .jpg, .jpeg, .bmp, .tif, .tiff, .webp, .ppm or .pgm files).";
            return nullptr;
        }
        std::sort(images.begin(), images.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        // Every picture's size from its header, before any is decoded.
        for (const fs::path& image : images) {
            if (auto problem = oversizePicture(image)) {
                error = *problem;
                return nullptr;
            }
        }
        return std::make_unique<ImageFolderSource>(std::move(images));
    }
    auto video = std::make_unique<VideoSource>();
    // The file backend only: OpenCV's default list goes on to camera backends that probe real
    // USB devices when a file does not open.
    if (!video->video_.open(source.string(), cv::CAP_FFMPEG) || !video->video_.isOpened()) {
        error = "Cannot open " + source.string() + " as a video.";
        return nullptr;
    }
    const double width = video->video_.get(cv::CAP_PROP_FRAME_WIDTH);
    const double height = video->video_.get(cv::CAP_PROP_FRAME_HEIGHT);
    if (!(width * height <= static_cast<double>(kMaxPicturePixels))) {
        error = source.string() + " has frames of " + std::to_string(std::llround(width)) + " × " +
                std::to_string(std::llround(height)) +
                " pixels, more than the 4096 × 4096 the file camera takes.";
        return nullptr;
    }
    // Motion JPEG frames stand alone: grab them undecoded and decode only the frames whose
    // image is asked for, as a camera's MJPEG frames are. Must precede the first grab.
    const auto fourcc = static_cast<int>(video->video_.get(cv::CAP_PROP_FOURCC));
    video->compressed_ = fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G') &&
                         video->video_.set(cv::CAP_PROP_FORMAT, -1);
    if (!video->video_.grab()) {
        error = "Cannot read any frame from " + source.string() + ".";
        return nullptr;
    }
    video->firstGrabbed_ = true;
    const double own = video->video_.get(cv::CAP_PROP_FPS);
    if (std::isfinite(own) && own > 0) {
        video->fps_ = own;
    }
    const double count = video->video_.get(cv::CAP_PROP_FRAME_COUNT);
    video->frames_ = std::isfinite(count) && count > 0 ? static_cast<std::size_t>(count) : 0;
    return video;
}

}  // namespace vertavo
