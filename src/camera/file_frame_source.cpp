#include "camera/file_frame_source.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "camera/jpeg_frame.h"
#include "camera/mjpeg_avi_reader.h"

namespace vertavo {
namespace {

// The frames of a Motion JPEG AVI file: a frame's bytes are read, and decoded as far as asked,
// only when it is looked at.
class MjpegAviSource final : public FileFrameSource {
  public:
    // The reader is on its first frame already, which proved the file readable.
    explicit MjpegAviSource(std::unique_ptr<MjpegAviReader> reader) : reader_(std::move(reader)) {}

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
        frame_.reset([reader = reader_.get()](std::vector<std::uint8_t>& bytes) {
            return reader->read(bytes);
        });
        return true;
    }
    [[nodiscard]] CaptureFrame& current() override { return frame_; }

  private:
    std::unique_ptr<MjpegAviReader> reader_;
    bool first_ = true;
    FetchedJpegFrame frame_;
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
            return std::make_unique<MjpegAviSource>(std::move(reader));
        }
    }
    return openCodecFrameSource(source, folder, error);
}

}  // namespace vertavo
