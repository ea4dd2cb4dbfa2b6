#pragma once

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/v4l2_io.h"

namespace vertavo::testing {

// A scripted V4L2 camera behind the session's system calls. The node is an eventfd, so the
// camera queue's poll wakes for it like for a real node: readable while buffers are done.
// The test "captures" frames (filling queued buffers with one grey YUYV value) and waits until
// the session handed them back.
//
// One handle at a time owns the stream, as the kernel rules it: up to 6.16 the first handle to
// set the format, the frame rate or the buffers takes it; from 6.17 only asking for buffers
// does. REQBUFS 0 or closing the owner gives it back; any other handle's claim, STREAMON or
// REQBUFS 0 fails with EBUSY meanwhile. Another application's handle comes from openForeign.
class FakeV4l2Driver final : public V4l2Io {
  public:
    enum class Ownership { formatClaims, buffersClaim };
    struct Format {
        std::uint32_t fourcc;
        std::uint32_t width;
        std::uint32_t height;
    };

    // Script (set before the start that reads it).
    static v4l2_frmivalenum discrete(std::uint32_t num, std::uint32_t den) {
        v4l2_frmivalenum e{};
        e.type = V4L2_FRMIVAL_TYPE_DISCRETE;
        e.discrete = {num, den};
        return e;
    }
    static v4l2_frmivalenum range(std::uint32_t type, v4l2_fract min, v4l2_fract max,
                                  v4l2_fract step) {
        v4l2_frmivalenum e{};
        e.type = type;
        e.stepwise = {min, max, step};
        return e;
    }
    std::vector<Format> formats{{V4L2_PIX_FMT_YUYV, 640, 480}, {V4L2_PIX_FMT_MJPEG, 640, 480}};
    // What VIDIOC_ENUM_FRAMEINTERVALS lists, entry i at index i (a range is one entry); none
    // fails with EINVAL, as from a driver that does not list its rates.
    std::vector<v4l2_frmivalenum> frameIntervals;
    int setFormatError = 0;       // errno for VIDIOC_S_FMT, e.g. EBUSY
    unsigned grantedBuffers = 0;  // how many buffers VIDIOC_REQBUFS grants; 0: as many as asked
    int requestBuffersError = 0;  // errno for a VIDIOC_REQBUFS that asks for buffers
    Ownership ownership = Ownership::formatClaims;

    // Another application's handle, driven through ioctl like ours: its calls leave our
    // buffers and counts alone.
    int openForeign() {
        const int fd = open("", O_RDWR);
        std::lock_guard lock(mutex_);
        --counts_.opens;
        foreign_.push_back(fd);
        return fd;
    }
    // What the other application does to start: S_FMT, REQBUFS 4, STREAMON; 0 or the errno.
    int startForeign(int fd) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.pixelformat = V4L2_PIX_FMT_YUYV;
        v4l2_requestbuffers request{};
        request.count = 4;
        request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        request.memory = V4L2_MEMORY_MMAP;
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (ioctl(fd, VIDIOC_S_FMT, &format) != 0 || ioctl(fd, VIDIOC_REQBUFS, &request) != 0 ||
            ioctl(fd, VIDIOC_STREAMON, &type) != 0) {
            return errno;
        }
        return 0;
    }
    // When our last REQBUFS 0 succeeded.
    std::chrono::steady_clock::time_point releasedAt() {
        std::lock_guard lock(mutex_);
        return releasedAt_;
    }
    // The handle that owns the stream now: -1 none, else the fd.
    int owner() {
        std::lock_guard lock(mutex_);
        return owner_;
    }

    ~FakeV4l2Driver() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    // Fills one queued buffer per value (oldest first) and marks them done together.
    void capture(std::initializer_list<std::uint8_t> values, bool damaged = false) {
        std::lock_guard lock(mutex_);
        for (const std::uint8_t value : values) {
            if (queued_.empty()) {
                break;
            }
            const unsigned index = queued_.front();
            queued_.pop_front();
            std::memset(memory_[index].data(), value, memory_[index].size());
            done_.push_back({index, damaged});
        }
        wake();
    }
    // The camera vanishes: every further dequeue fails with ENODEV.
    void unplug() {
        std::lock_guard lock(mutex_);
        unplugged_ = true;
        wake();
    }
    // The stream breaks with `error` (e.g. EIO) while the node stays; 0 mends it.
    void breakStream(int error) {
        std::lock_guard lock(mutex_);
        streamError_ = error;
        wake();
    }
    // The camera is back (on a new node, which the session must open afresh).
    void replug() {
        std::lock_guard lock(mutex_);
        unplugged_ = false;
    }
    // The next VIDIOC_QBUF fails with `error`.
    void failNextRequeue(int error) {
        std::lock_guard lock(mutex_);
        requeueError_ = error;
    }
    // Blocks until `count` buffers are queued with the driver again.
    void waitUntilQueued(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return queued_.size() >= count || unplugged_; });
    }

    struct Counts {
        int opens = 0;
        int formatsSet = 0;
        std::uint32_t pixelFormat = 0;
        unsigned fps = 0;
        v4l2_fract timePerFrame{};  // as last asked with VIDIOC_S_PARM
        unsigned buffers = 0;
        int streamOns = 0;
        int streamOffs = 0;
        int releases = 0;  // REQBUFS 0 that succeeded
        int closes = 0;    // of our handles
        int unmapped = 0;
        int dequeues = 0;
        int requeues = 0;
        std::size_t queued = 0;
    };
    Counts counts() {
        std::lock_guard lock(mutex_);
        Counts c = counts_;
        c.queued = queued_.size();
        return c;
    }

    // V4l2Io.
    int open(const char* /*path*/, int /*flags*/) override {
        std::lock_guard lock(mutex_);
        ++counts_.opens;
        if (fd_ < 0) {
            fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        }
        return ::dup(fd_);
    }
    int close(int fd) override {
        std::lock_guard lock(mutex_);
        if (owner_ == fd) {
            owner_ = -1;
            if (!isForeign(fd)) {
                clearBuffers();
            }
        }
        if (isForeign(fd)) {
            std::erase(foreign_, fd);
        } else {
            ++counts_.closes;
        }
        return ::close(fd);
    }
    void* mmap(std::size_t /*length*/, int /*prot*/, int /*flags*/, int /*fd*/,
               off_t offset) override {
        std::lock_guard lock(mutex_);
        return memory_.at(static_cast<std::size_t>(offset)).data();
    }
    int munmap(void* /*address*/, std::size_t /*length*/) override {
        std::lock_guard lock(mutex_);
        ++counts_.unmapped;
        return 0;
    }
    int ioctl(int fd, unsigned long request, void* arg) override {
        std::lock_guard lock(mutex_);
        const bool foreign = isForeign(fd);
        const bool claims =
            request == VIDIOC_REQBUFS || request == VIDIOC_CREATE_BUFS ||
            (ownership == Ownership::formatClaims &&
             (request == VIDIOC_S_FMT || request == VIDIOC_S_PARM || request == VIDIOC_S_INPUT));
        // Changing the format or rate of a camera another handle streams from is refused too.
        const bool busyElsewhere = claims || request == VIDIOC_STREAMON ||
                                   request == VIDIOC_S_FMT || request == VIDIOC_S_PARM;
        if (busyElsewhere && owner_ >= 0 && owner_ != fd) {
            return fail(EBUSY);
        }
        if (request == VIDIOC_REQBUFS && static_cast<v4l2_requestbuffers*>(arg)->count == 0) {
            if (owner_ == fd) {
                owner_ = -1;
            }
            if (!foreign) {
                ++counts_.releases;
                releasedAt_ = std::chrono::steady_clock::now();
                clearBuffers();
            }
            return 0;
        }
        if (foreign) {
            if (claims) {
                owner_ = fd;
            }
            return 0;
        }
        if (request == VIDIOC_REQBUFS && requestBuffersError != 0) {
            return fail(requestBuffersError);
        }
        const int rc = ownIoctl(request, arg);
        if (rc == 0 && claims) {
            owner_ = fd;
        }
        return rc;
    }

  private:
    int ownIoctl(unsigned long request, void* arg) {
        switch (request) {
            case VIDIOC_QUERYCAP: {
                auto* cap = static_cast<v4l2_capability*>(arg);
                *cap = {};
                cap->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
                return 0;
            }
            case VIDIOC_ENUM_FMT: {
                auto* desc = static_cast<v4l2_fmtdesc*>(arg);
                if (desc->index >= formats.size()) {
                    return fail(EINVAL);
                }
                desc->pixelformat = formats[desc->index].fourcc;
                return 0;
            }
            case VIDIOC_TRY_FMT:
            case VIDIOC_S_FMT: {
                if (request == VIDIOC_S_FMT && setFormatError != 0) {
                    return fail(setFormatError);
                }
                auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
                for (const Format& f : formats) {
                    if (f.fourcc == pix.pixelformat) {
                        pix.width = f.width;
                        pix.height = f.height;
                        pix.bytesperline = f.fourcc == V4L2_PIX_FMT_YUYV ? f.width * 2 : 0;
                        if (request == VIDIOC_S_FMT) {
                            ++counts_.formatsSet;
                            counts_.pixelFormat = f.fourcc;
                        }
                        return 0;
                    }
                }
                pix.pixelformat = formats.empty() ? 0 : formats[0].fourcc;
                return 0;
            }
            case VIDIOC_G_FMT: {
                auto& pix = static_cast<v4l2_format*>(arg)->fmt.pix;
                pix.pixelformat = counts_.pixelFormat;
                for (const Format& f : formats) {
                    if (f.fourcc == pix.pixelformat) {
                        pix.width = f.width;
                        pix.height = f.height;
                        pix.bytesperline = f.fourcc == V4L2_PIX_FMT_YUYV ? f.width * 2 : 0;
                    }
                }
                return 0;
            }
            case VIDIOC_G_PARM:
                static_cast<v4l2_streamparm*>(arg)->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
                return 0;
            case VIDIOC_S_PARM: {
                const auto& t = static_cast<v4l2_streamparm*>(arg)->parm.capture.timeperframe;
                counts_.fps = t.numerator != 0 ? t.denominator / t.numerator : 0;
                counts_.timePerFrame = t;
                return 0;
            }
            case VIDIOC_ENUM_FRAMEINTERVALS: {
                auto* e = static_cast<v4l2_frmivalenum*>(arg);
                if (e->index >= frameIntervals.size()) {
                    return fail(EINVAL);
                }
                const std::uint32_t index = e->index;
                *e = frameIntervals[index];
                e->index = index;
                return 0;
            }
            case VIDIOC_REQBUFS: {
                auto* request = static_cast<v4l2_requestbuffers*>(arg);
                if (grantedBuffers != 0) {
                    request->count = grantedBuffers;
                }
                counts_.buffers = request->count;
                memory_.assign(request->count, std::vector<std::uint8_t>(640 * 480 * 2));
                return 0;
            }
            case VIDIOC_QUERYBUF: {
                auto* b = static_cast<v4l2_buffer*>(arg);
                b->length = static_cast<std::uint32_t>(memory_.at(b->index).size());
                b->m.offset = b->index;  // the fake's mmap takes the index as offset
                return 0;
            }
            case VIDIOC_QBUF:
                if (requeueError_ != 0) {
                    return fail(std::exchange(requeueError_, 0));
                }
                ++counts_.requeues;
                queued_.push_back(static_cast<v4l2_buffer*>(arg)->index);
                changed_.notify_all();
                return 0;
            case VIDIOC_DQBUF: {
                if (unplugged_) {
                    return fail(ENODEV);
                }
                if (streamError_ != 0) {
                    return fail(streamError_);
                }
                if (done_.empty()) {
                    std::uint64_t n = 0;
                    [[maybe_unused]] auto r = ::read(fd_, &n, sizeof n);  // not readable now
                    return fail(EAGAIN);
                }
                auto* b = static_cast<v4l2_buffer*>(arg);
                b->index = done_.front().index;
                b->bytesused = static_cast<std::uint32_t>(memory_[b->index].size());
                b->flags = done_.front().damaged ? V4L2_BUF_FLAG_ERROR : 0;
                done_.pop_front();
                ++counts_.dequeues;
                return 0;
            }
            case VIDIOC_STREAMON:
                ++counts_.streamOns;
                counts_.requeues = 0;  // the initial queueing is not a requeue
                return 0;
            case VIDIOC_STREAMOFF:
                ++counts_.streamOffs;
                return 0;
            default:
                return fail(ENOTTY);
        }
    }

    struct Done {
        unsigned index;
        bool damaged;
    };
    bool isForeign(int fd) const {
        return std::find(foreign_.begin(), foreign_.end(), fd) != foreign_.end();
    }
    void clearBuffers() {
        memory_.clear();
        queued_.clear();
        done_.clear();
    }
    static int fail(int error) {
        errno = error;
        return -1;
    }
    void wake() {
        const std::uint64_t one = 1;
        if (fd_ >= 0) {
            [[maybe_unused]] auto r = ::write(fd_, &one, sizeof one);
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    int fd_ = -1;
    int owner_ = -1;
    std::chrono::steady_clock::time_point releasedAt_;
    std::vector<int> foreign_;
    std::vector<std::vector<std::uint8_t>> memory_;
    std::deque<unsigned> queued_;
    std::deque<Done> done_;
    bool unplugged_ = false;
    int streamError_ = 0;
    int requeueError_ = 0;
    Counts counts_;
};

}  // namespace vertavo::testing
