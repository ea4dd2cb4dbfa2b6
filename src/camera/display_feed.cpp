/*
 * Converts camera pictures to RGB and carries the newest one to the main thread. put() stores the
 * frame under the mutex and posts deliver() to the application's event loop; deliver() empties the
 * slot under the same mutex and runs the callback after releasing it. hopPending_ links the two,
 * from the post until deliver() runs.
 */
#include "camera/display_feed.h"

#include <QCoreApplication>
#include <QObject>

#include <opencv2/imgproc.hpp>

namespace vertavo {

bool toDisplayFrame(const cv::Mat& image, double uptime, DisplayFrame& out) {
    if (image.empty() || image.dims != 2 || image.depth() != CV_8U) {
        return false;
    }
    int code = 0;
    switch (image.channels()) {
        case 1:
            code = cv::COLOR_GRAY2RGB;
            break;
        case 3:
            code = cv::COLOR_BGR2RGB;
            break;
        case 4:
            code = cv::COLOR_BGRA2RGB;
            break;
        default:
            return false;
    }
    // A fresh buffer: the delivered picture is only valid during its delivery.
    cv::Mat rgb;
    cv::cvtColor(image, rgb, code);
    out.rgb = std::move(rgb);
    out.uptime = uptime;
    return true;
}

DisplayMailbox::DisplayMailbox(QObject* receiver, ShowCallback show)
    : receiver_(receiver), show_(std::move(show)) {}

void DisplayMailbox::put(DisplayFrame frame) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) {
            return;
        }
        latest_ = std::move(frame);
        // The hop already posted will take this newer frame: three puts before the main thread
        // runs give one deliver(), which shows the third.
        if (hopPending_) {
            return;
        }
        hopPending_ = true;
    }
    // The application object outlives every preview and lives on the main thread; the receiver
    // is only looked at there.
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app, [self = shared_from_this()] { self->deliver(); }, Qt::QueuedConnection);
}

void DisplayMailbox::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    latest_.reset();
}

bool DisplayMailbox::isClosed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void DisplayMailbox::deliver() {
    std::optional<DisplayFrame> frame;
    {
        std::lock_guard lock(mutex_);
        // Cleared under the same lock that takes the frame, so a put() just afterwards posts its
        // own hop instead of leaving its frame waiting.
        hopPending_ = false;
        if (closed_) {
            return;
        }
        frame = std::move(latest_);
        // A moved-from optional still holds a value, so the slot is emptied explicitly.
        latest_.reset();
    }
    if (frame && receiver_ != nullptr && show_) {
        show_(*frame);
    }
}

}  // namespace vertavo
