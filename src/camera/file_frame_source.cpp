#include "camera/file_frame_source.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "camera/jpeg_frame.h"
#include "camera/mjpeg_avi_reader.h"
#include "camera/yuyv_frame.h"

namespace vertavo {
namespace {

// A YUYV frame of a file whose bytes are read on first use, so a frame is read only when it is
// looked at, then converted as far as asked. Reset for each new frame.
class FetchedYuyvFrame final : public CaptureFrame {
  public:
    using Fetch = std::function<bool(std::vector<std::uint8_t>& bytes)>;
    explicit FetchedYuyvFrame(const YuyvLayout& layout) : layout_(layout) {}
    void reset(Fetch fetch) {
        fetch_ = std::move(fetch);
        loaded_ = false;
        yuyv_.reset();
    }
    [[nodiscard]] cv::Size size() override {
        YuyvFrame* frame = load();
        return frame != nullptr ? frame->size() : cv::Size();
    }
    [[nodiscard]] cv::Mat image() override {
        YuyvFrame* frame = load();
        return frame != nullptr ? frame->image() : cv::Mat();
    }
    [[nodiscard]] cv::Mat region(const cv::Rect& area, int reduction) override {
        YuyvFrame* frame = load();
        return frame != nullptr ? frame->region(area, reduction) : cv::Mat();
    }

  private:
    YuyvFrame* load() {
        if (!loaded_) {
            loaded_ = true;
            if (fetch_ && fetch_(bytes_) && !bytes_.empty()) {
                yuyv_.emplace(layout_, bytes_.data(), bytes_.size());
            }
        }
        return yuyv_ ? &*yuyv_ : nullptr;
    }
    YuyvLayout layout_;
    Fetch fetch_;
    bool loaded_ = false;
    std::vector<std::uint8_t> bytes_;
    std::optional<YuyvFrame> yuyv_;
};

// The frames of a Motion JPEG or YUYV AVI file: a frame's bytes are read, and decoded or
// converted as far as asked, only when it is looked at.
class AviSource final : public FileFrameSource {
  public:
    // The reader is on its first frame already, which proved the file readable.
    explicit AviSource(std::unique_ptr<MjpegAviReader> reader)
        : reader_(std::move(reader)), yuyv_(YuyvLayout{reader_->width(), reader_->height(), 0}) {}

    [[nodiscard]] std::optional<double> ownFps() const override {
        return reader_->fps() > 0 ? std::optional(reader_->fps()) : std::nullopt;
    }
    [[nodiscard]] std::size_t frameCount() const override { return reader_->frameCount(); }
    bool advance() override {
        if (first_) {
            first_ = false;
        } else if (!reader_->next()) {
            return false;
        }
        auto fetch = [reader = reader_.get()](std::vector<std::uint8_t>& bytes) {
            return reader->read(bytes);
        };
        if (isYuyv()) {
            yuyv_.reset(fetch);
        } else {
            jpeg_.reset(fetch);
        }
        return true;
    }
    [[nodiscard]] CaptureFrame& current() override {
        if (isYuyv()) {
            return yuyv_;
        }
        return jpeg_;
    }

  private:
    [[nodiscard]] bool isYuyv() const { return reader_->video() == MjpegAviReader::Video::yuyv; }

    std::unique_ptr<MjpegAviReader> reader_;
    bool first_ = true;
    FetchedJpegFrame jpeg_;
    FetchedYuyvFrame yuyv_;
};

}  // namespace

std::unique_ptr<FileFrameSource> openFileFrameSource(const std::filesystem::path& source,
                                                     bool folder, std::string& error) {
    if (!folder) {
        std::string notMjpegAvi;
        if (auto reader = MjpegAviReader::open(source, notMjpegAvi)) {
            if (!reader->next()) {
                error = "Cannot read any frame from " + source.string() + ".";
                return nullptr;
            }
            return std::make_unique<AviSource>(std::move(reader));
        }
    }
    return openCodecFrameSource(source, folder, error);
}

}  // namespace vertavo
