/*
 * Passes a session's device calls straight to the kernel through one stateless object, which the
 * callers of system() share.
 */
#include "platform/linux/v4l2_io.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

namespace vertavo {

namespace {

class SystemV4l2Io final : public V4l2Io {
  public:
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, void* arg) override {
        int rc = 0;
        // A signal can interrupt the call, so EINTR repeats it; other errors, such as EAGAIN on a
        // non-blocking descriptor, return at once with errno intact.
        do {
            rc = ::ioctl(fd, request, arg);
        } while (rc < 0 && errno == EINTR);
        return rc;
    }
    void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) override {
        return ::mmap(nullptr, length, prot, flags, fd, offset);
    }
    int munmap(void* address, std::size_t length) override { return ::munmap(address, length); }
};

}  // namespace

std::shared_ptr<V4l2Io> V4l2Io::system() {
    static const auto io = std::make_shared<SystemV4l2Io>();
    return io;
}

}  // namespace vertavo
