#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include <opencv2/core/mat.hpp>

#include "camera/face_observation.h"

class QObject;

namespace vertavo {

// A camera frame converted for display: 8-bit RGB (CV_8UC3, red first), owning its pixels, not
// mirrored. `uptime` is when the camera queue converted it; `face` is the box of the face the
// last reading found (normalised, origin at the bottom-left), while one is known.
struct DisplayFrame {
    cv::Mat rgb;
    double uptime = 0;
    std::optional<NormalizedRect> face;
};

// Converts a delivered picture (8-bit BGR, BGRA or grey) for display; false for anything else.
[[nodiscard]] bool toDisplayFrame(const cv::Mat& image, double uptime, DisplayFrame& out);

// The hand-over of display frames from the camera queue to the main thread: one latest-frame
// slot and at most one pending hop, so a slow main thread drops frames instead of queueing them.
class DisplayMailbox : public std::enable_shared_from_this<DisplayMailbox> {
  public:
    using ShowCallback = std::function<void(const DisplayFrame& frame)>;

    // Main thread. `receiver` is held weakly: once it is gone nothing more is shown.
    DisplayMailbox(QObject* receiver, ShowCallback show);

    // Any thread. Keeps `frame` as the newest (replacing one not shown yet) and posts a hop to
    // the main thread unless one is already pending. Ignored once closed.
    void put(DisplayFrame frame);
    // Any thread: nothing is shown from now on, not even a frame whose hop is pending.
    void close();
    [[nodiscard]] bool isClosed() const;

  private:
    void deliver();  // main thread

    mutable std::mutex mutex_;
    std::optional<DisplayFrame> latest_;
    bool hopPending_ = false;
    bool closed_ = false;
    // Main thread only.
    QPointer<QObject> receiver_;
    ShowCallback show_;
};

// A preview's hold on a pipeline's display frames: attached from CameraPipeline::attachPreview
// until detach() or destruction. Main thread.
class PreviewAttachment {
  public:
    PreviewAttachment() = default;
    explicit PreviewAttachment(std::shared_ptr<DisplayMailbox> mailbox)
        : mailbox_(std::move(mailbox)) {}
    ~PreviewAttachment() { detach(); }
    PreviewAttachment(const PreviewAttachment&) = delete;
    PreviewAttachment& operator=(const PreviewAttachment&) = delete;
    PreviewAttachment(PreviewAttachment&& other) noexcept = default;
    PreviewAttachment& operator=(PreviewAttachment&& other) noexcept {
        if (this != &other) {
            detach();
            mailbox_ = std::move(other.mailbox_);
        }
        return *this;
    }

    // Stops the conversion for this preview at once (the pipeline checks before each frame);
    // a frame already on its way is not shown.
    void detach() {
        if (mailbox_) {
            mailbox_->close();
            mailbox_.reset();
        }
    }
    [[nodiscard]] bool isAttached() const { return mailbox_ != nullptr; }

  private:
    std::shared_ptr<DisplayMailbox> mailbox_;
};

}  // namespace vertavo
