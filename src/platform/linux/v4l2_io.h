#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>

namespace vertavo {

// The system calls a V4L2 session makes on its node, so a scripted driver can stand in for a
// camera in tests. The real one calls the kernel.
class V4l2Io {
  public:
    virtual ~V4l2Io() = default;

    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    // Retries on EINTR; -1 with errno set on failure.
    virtual int ioctl(int fd, unsigned long request, void* arg) = 0;
    virtual void* mmap(std::size_t length, int prot, int flags, int fd, off_t offset) = 0;
    virtual int munmap(void* address, std::size_t length) = 0;

    static std::shared_ptr<V4l2Io> system();
};

}  // namespace vertavo
