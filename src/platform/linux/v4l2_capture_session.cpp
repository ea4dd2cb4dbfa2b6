#include "platform/linux/v4l2_capture_session.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

namespace vertavo {

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr unsigned kBufferCount = 4;
constexpr std::uint32_t kLeastFramesPerSecond = kLeastCameraFramesPerSecond;
// Asked for when the driver does not list its rates.
constexpr std::uint32_t kUnlistedFramesPerSecond = 15;

// A frame interval (seconds per frame) as the fraction V4L2 uses.
struct Interval {
    std::uint64_t num;
    std::uint64_t den;
};

// a < b, by cross-multiplication (V4L2's fractions are 32-bit, so the products fit).
bool shorter(Interval a, Interval b) {
    return a.num * b.den < b.num * a.den;
}

Interval reduced(Interval t) {
    const std::uint64_t g = std::gcd(t.num, t.den);
    return g > 1 ? Interval{t.num / g, t.den / g} : t;
}

// The longest interval the camera offers at or above the least rate, else its fastest one;
// absent when the driver does not list its intervals for this format and size.
std::optional<Interval> chooseInterval(V4l2Io& io, int fd, std::uint32_t fourcc) {
    const Interval longest{1, kLeastFramesPerSecond};
    v4l2_frmivalenum e{};
    e.pixel_format = fourcc;
    e.width = kWidth;
    e.height = kHeight;
    e.index = 0;
    if (io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) != 0) {
        return std::nullopt;
    }
    if (e.type == V4L2_FRMIVAL_TYPE_DISCRETE) {
        std::optional<Interval> best;     // longest within the limit
        std::optional<Interval> fastest;  // shortest of all
        for (; io.ioctl(fd, VIDIOC_ENUM_FRAMEINTERVALS, &e) == 0; ++e.index) {
            if (e.type != V4L2_FRMIVAL_TYPE_DISCRETE || e.discrete.numerator == 0 ||
                e.discrete.denominator == 0) {
                continue;
            }
            const Interval t{e.discrete.numerator, e.discrete.denominator};
            if (!shorter(longest, t) && (!best || shorter(*best, t))) {
                best = t;
            }
            if (!fastest || shorter(t, *fastest)) {
                fastest = t;
            }
        }
        return best ? best : fastest;
    }
    // A range (continuous or in steps): the longest step within the limit.
    const Interval min{e.stepwise.min.numerator, e.stepwise.min.denominator};
    const Interval max{e.stepwise.max.numerator, e.stepwise.max.denominator};
    if (min.den == 0 || max.den == 0 || min.num == 0) {
        return std::nullopt;
    }
    if (!shorter(longest, max)) {
        return reduced(max);
    }
    if (shorter(longest, min)) {
        return reduced(min);
    }
    const Interval step{e.stepwise.step.numerator, e.stepwise.step.denominator};
    if (e.type == V4L2_FRMIVAL_TYPE_CONTINUOUS || step.num == 0 || step.den == 0) {
        return longest;
    }
    // min + k * step <= 1/5: k = floor((den_min - 5 num_min) den_step / (5 den_min num_step)).
    const std::uint64_t k = (min.den - kLeastFramesPerSecond * min.num) * step.den /
                            (kLeastFramesPerSecond * min.den * step.num);
    return reduced({min.num * step.den + k * step.num * min.den, min.den * step.den});
}

bool offersFormat(V4l2Io& io, int fd, std::uint32_t fourcc) {
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; io.ioctl(fd, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        if (desc.pixelformat == fourcc) {
            return true;
        }
    }
    return false;
}

v4l2_format requestFor(std::uint32_t fourcc) {
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = kWidth;
    format.fmt.pix.height = kHeight;
    format.fmt.pix.pixelformat = fourcc;
    format.fmt.pix.field = V4L2_FIELD_ANY;
    return format;
}

// Our own opens of the node are announced, so the node watch does not take them for another
// application's.
int openNode(V4l2Io& io, const std::string& node) {
    OwnNodeAccess::willOpen(node);
    const int fd = io.open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int code = errno;
        OwnNodeAccess::openFailed(node);
        errno = code;
    }
    return fd;
}

bool isExact(const v4l2_format& format, std::uint32_t fourcc) {
    return format.fmt.pix.width == kWidth && format.fmt.pix.height == kHeight &&
           format.fmt.pix.pixelformat == fourcc;
}

}  // namespace

// An opened node and the format negotiated for it.
class V4l2CaptureSession::OpenNode {
  public:
    OpenNode(std::shared_ptr<V4l2Io> io, std::string path, int fd)
        : io_(std::move(io)), path_(std::move(path)), fd_(fd) {}
    ~OpenNode() { closeHandle(); }
    OpenNode(const OpenNode&) = delete;
    OpenNode& operator=(const OpenNode&) = delete;

    [[nodiscard]] int fd() const { return fd_; }
    [[nodiscard]] const std::string& path() const { return path_; }
    // A failed start closes the handle (so no claim on the camera survives it); the next start
    // opens the node again.
    bool ensureOpen() {
        if (fd_ < 0) {
            fd_ = openNode(*io_, path_);
        }
        return fd_ >= 0;
    }
    void closeHandle() {
        if (fd_ >= 0) {
            OwnNodeAccess::willClose(path_);
            io_->close(fd_);
            fd_ = -1;
        }
    }

    // Finds 640x480 in YUYV, else MJPEG, without claiming the camera (TRY_FMT), so the answer
    // is the same while another application streams.
    bool negotiate() {
        v4l2_capability cap{};
        if (io_->ioctl(fd_, VIDIOC_QUERYCAP, &cap) != 0) {
            return false;
        }
        const std::uint32_t caps =
            (cap.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? cap.device_caps : cap.capabilities;
        if ((caps & V4L2_CAP_VIDEO_CAPTURE) == 0 || (caps & V4L2_CAP_STREAMING) == 0) {
            return false;
        }
        for (const std::uint32_t fourcc : {V4L2_PIX_FMT_YUYV, V4L2_PIX_FMT_MJPEG}) {
            if (!offersFormat(*io_, fd_, fourcc)) {
                continue;
            }
            v4l2_format format = requestFor(fourcc);
            if (io_->ioctl(fd_, VIDIOC_TRY_FMT, &format) != 0) {
                if (errno != ENOTTY) {
                    continue;
                }
                format = requestFor(fourcc);  // no TRY_FMT: the start's S_FMT decides
                format.fmt.pix.bytesperline = kWidth * 2;
            }
            if (isExact(format, fourcc)) {
                format_ = {fourcc, kWidth, kHeight, static_cast<int>(format.fmt.pix.bytesperline)};
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] const V4l2Format& format() const { return format_; }
    V4l2Format& format() { return format_; }

  private:
    std::shared_ptr<V4l2Io> io_;
    std::string path_;
    int fd_;
    V4l2Format format_;
};

V4l2CaptureSession::V4l2CaptureSession(std::shared_ptr<V4l2Io> io,
                                       std::shared_ptr<V4l2CameraSharing> sharing)
    : io_(std::move(io)), sharing_(std::move(sharing)) {}

V4l2CaptureSession::~V4l2CaptureSession() {
    if (output_.queue != nullptr && output_.queue->isCurrent()) {
        if (watch_) {
            output_.queue->unwatch(*watch_);
        }
        unwatchNode();
    }
    releaseBuffers();
    if (sharing_ && node_) {
        sharing_->setIdleHandle(node_->path(), -1);
    }
}

// Refusals come before the node is opened, so a refused open leaves no handle behind.
std::optional<CameraError> V4l2CaptureSession::open(const std::shared_ptr<CaptureDevice>& device,
                                                    FrameTarget target) {
    const std::string path = device ? device->path().string() : std::string();
    if (path.empty()) {
        return CameraError::noCamera();
    }
    if (node_ || target.sink == nullptr || target.queue == nullptr) {
        return CameraError::unsupportedCamera();
    }
    const int fd = openNode(*io_, path);
    if (fd < 0) {
        const int code = errno;
        return CameraError{"posix", code, std::system_category().message(code)};
    }
    auto node = std::make_unique<OpenNode>(io_, path, fd);
    if (!node->negotiate()) {
        return CameraError::unsupportedCamera();  // the handle closes with `node`
    }
    device_ = device;
    node_ = std::move(node);
    output_ = target;
    publishIdleHandle();
    return std::nullopt;
}

void V4l2CaptureSession::close() {
    if (running_) {
        stopStreaming();
    }
    if (node_) {
        if (sharing_) {
            sharing_->setIdleHandle(node_->path(), -1);
        }
        node_->closeHandle();
    }
    unwatchNode();
    node_.reset();
    device_.reset();
    output_ = {};
}

void V4l2CaptureSession::publishIdleHandle() {
    if (sharing_ && node_) {
        sharing_->setIdleHandle(node_->path(), streaming_ ? -1 : node_->fd());
    }
}

// Armed on the queue at the first start on a node; kept while stopped, so a call that starts
// while we are paused still counts as activity.
void V4l2CaptureSession::watchNode() {
    if (!sharing_ || !node_ || output_.queue == nullptr) {
        return;
    }
    if (nodeWatch_ && nodeWatch_->node() == node_->path()) {
        return;
    }
    unwatchNode();
    nodeWatch_ = std::make_unique<CameraNodeWatch>(node_->path(), sharing_->allowFanotify());
    if (nodeWatch_->fd() >= 0) {
        nodeWatchId_ = output_.queue->watchUrgent(nodeWatch_->fd(), [this] { onNodeActivity(); });
    }
}

void V4l2CaptureSession::unwatchNode() {
    if (nodeWatchId_ && output_.queue != nullptr) {
        output_.queue->unwatch(*nodeWatchId_);
    }
    nodeWatchId_.reset();
    nodeWatch_.reset();
}

void V4l2CaptureSession::onNodeActivity() {
    if (!nodeWatch_) {
        return;
    }
    const CameraNodeWatch::Events events = nodeWatch_->drain();
    if (!events.any()) {
        return;
    }
    sharing_->sawForeignActivity();
    if (events.foreignOpens > 0 && streaming_) {
        yield();
    }
}

// Another application is about to ask for the camera: give it up before its first claim.
void V4l2CaptureSession::yield() {
    if (watch_ && output_.queue != nullptr) {
        output_.queue->unwatch(*watch_);
    }
    watch_.reset();
    releaseBuffers();
    running_ = false;
    publishIdleHandle();
}

CaptureSession::StartResult V4l2CaptureSession::startStreaming() {
    if (running_) {
        return StartResult::streaming;
    }
    if (!node_) {
        return StartResult::failed;
    }
    watchNode();
    if (sharing_) {
        sharing_->setIdleHandle(node_->path(), -1);  // no probe while we start
    }
    startError_ = 0;
    if (!streamOn()) {
        // Whatever the start claimed goes back: the format (kernels up to 6.16 give the camera
        // to the first handle that sets it) and the buffers (later kernels). REQBUFS 0 returns
        // both. Closing the handle makes sure, unless another handle owns the camera (EBUSY):
        // then ours holds nothing, and stays open to ask whether the camera is still held.
        releaseBuffers(/*claimed=*/true);
        const bool busy = startError_ == EBUSY && sharing_;
        if (busy) {
            sharing_->sawForeignActivity();
        } else {
            node_->closeHandle();
        }
        publishIdleHandle();
        return busy ? StartResult::cameraBusy : StartResult::failed;
    }
    failed_ = false;
    watch_ = output_.queue->watchRead(node_->fd(), [this] { onReadable(); });
    running_ = true;
    return StartResult::streaming;
}

bool V4l2CaptureSession::streamOn() {
    if (!node_->ensureOpen()) {
        return false;
    }
    const int fd = node_->fd();
    V4l2Format& negotiated = node_->format();

    // Setting the format claims the camera; EBUSY here means another application streams.
    v4l2_format format = requestFor(negotiated.pixelFormat);
    if (io_->ioctl(fd, VIDIOC_S_FMT, &format) != 0) {
        startError_ = errno;
        return false;
    }
    if (!isExact(format, negotiated.pixelFormat)) {
        return false;
    }
    negotiated.bytesPerLine = static_cast<int>(format.fmt.pix.bytesperline);

    // Every frame costs the camera, the bus and the kernel, though only one per interval is
    // read: the slowest listed rate of at least 5 a second; keep the driver's when it refuses.
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd, VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME) != 0) {
        const Interval t = chooseInterval(*io_, fd, negotiated.pixelFormat)
                               .value_or(Interval{1, kUnlistedFramesPerSecond});
        parm.parm.capture.timeperframe = {static_cast<std::uint32_t>(t.num),
                                          static_cast<std::uint32_t>(t.den)};
        io_->ioctl(fd, VIDIOC_S_PARM, &parm);
    }

    v4l2_requestbuffers request{};
    request.count = kBufferCount;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (io_->ioctl(fd, VIDIOC_REQBUFS, &request) != 0) {
        startError_ = errno;
        return false;
    }
    buffers_.resize(request.count);  // before any check, so a failed start hands them back
    if (request.count < 2) {
        return false;
    }
    // Some drivers adjust the format while allocating: the frames are read as it now stands.
    format = {};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd, VIDIOC_G_FMT, &format) != 0 || !isExact(format, negotiated.pixelFormat)) {
        return false;
    }
    negotiated.bytesPerLine = static_cast<int>(format.fmt.pix.bytesperline);
    for (unsigned i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (io_->ioctl(fd, VIDIOC_QUERYBUF, &buffer) != 0) {
            return false;
        }
        void* start = io_->mmap(buffer.length, PROT_READ, MAP_SHARED, fd, buffer.m.offset);
        if (start == MAP_FAILED) {
            return false;
        }
        buffers_[i] = {start, buffer.length};
        if (io_->ioctl(fd, VIDIOC_QBUF, &buffer) != 0) {
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (io_->ioctl(fd, VIDIOC_STREAMON, &type) != 0) {
        startError_ = errno;
        return false;
    }
    streaming_ = true;
    return true;
}

void V4l2CaptureSession::stopStreaming() {
    if (watch_ && output_.queue != nullptr) {
        output_.queue->unwatch(*watch_);
    }
    watch_.reset();
    releaseBuffers();
    running_ = false;
    publishIdleHandle();
}

// Stops streaming and gives the buffers back; REQBUFS 0 also releases the driver's claim on the
// camera, so other applications may use it while we are stopped.
void V4l2CaptureSession::releaseBuffers(bool claimed) {
    if (!node_ || node_->fd() < 0) {
        buffers_.clear();
        streaming_ = false;
        return;
    }
    const int fd = node_->fd();
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        io_->ioctl(fd, VIDIOC_STREAMOFF, &type);
        streaming_ = false;
    }
    for (const Buffer& buffer : buffers_) {
        if (buffer.start != nullptr) {
            io_->munmap(buffer.start, buffer.length);
        }
    }
    if (claimed || !buffers_.empty()) {
        v4l2_requestbuffers request{};
        request.count = 0;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        io_->ioctl(fd, VIDIOC_REQBUFS, &request);
    }
    buffers_.clear();
}

void V4l2CaptureSession::onReadable() {
    if (!streaming_ || !node_) {
        return;
    }
    const int fd = node_->fd();
    std::optional<v4l2_buffer> latest;
    for (;;) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (io_->ioctl(fd, VIDIOC_DQBUF, &buffer) != 0) {
            if (errno == EAGAIN) {
                break;
            }
            fail(errno);
            return;
        }
        // A newer frame is here: give the late one back. A buffer the driver refuses would be
        // lost for good, and with the last one the camera would go quiet without a report.
        if (latest && io_->ioctl(fd, VIDIOC_QBUF, &*latest) != 0) {
            fail(errno);
            return;
        }
        latest = buffer;
    }
    if (!latest || latest->index >= buffers_.size()) {
        return;
    }
    {
        const Buffer& mapped = buffers_[latest->index];
        const std::size_t used = std::min<std::size_t>(latest->bytesused, mapped.length);
        V4l2Frame frame(node_->format(), static_cast<const std::uint8_t*>(mapped.start), used,
                        (latest->flags & V4L2_BUF_FLAG_ERROR) != 0);
        output_.sink->captureOutput(frame);
    }
    if (streaming_ && io_->ioctl(fd, VIDIOC_QBUF, &*latest) != 0) {
        fail(errno);
    }
}

// Once per run: stop watching (a vanished node would wake the queue forever), stop streaming and
// tell the subscribers. A broken stream delivers nothing more, so the session no longer says it
// streams and the monitor's next start streams afresh; recovering stays the monitor's decision.
void V4l2CaptureSession::fail(int error) {
    if (failed_) {
        return;
    }
    failed_ = true;
    if (watch_ && output_.queue != nullptr) {
        output_.queue->unwatch(*watch_);
    }
    watch_.reset();
    releaseBuffers();
    running_ = false;
    publishIdleHandle();
    subscribers_.notify(error == ENODEV || error == ENXIO ? Interruption::unplugged
                                                          : Interruption::runtimeError);
}

}  // namespace vertavo
