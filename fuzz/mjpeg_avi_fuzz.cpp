// libFuzzer entry: any bytes given to the file camera as an AVI file either are refused with a
// reason or give frames that can be read, within the file, without running away; a YUYV frame
// converts a corner of itself when it holds its picture.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "camera/mjpeg_avi_reader.h"
#include "camera/yuyv_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // The reader takes a path: give it one onto a file in memory.
    static const int fd = memfd_create("avi", 0);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    std::string why;
    auto reader = vertavo::MjpegAviReader::open(path, why);
    if (!reader) {
        if (why.empty()) {
            std::abort();  // a refusal must say why
        }
        return 0;
    }
    std::vector<std::uint8_t> frame;
    std::size_t total = 0;
    // Every frame lies inside the file, so their bytes together cannot exceed it.
    while (reader->next()) {
        if (reader->read(frame)) {
            total += frame.size();
            if (reader->video() == vertavo::MjpegAviReader::Video::yuyv) {
                vertavo::YuyvFrame yuyv({reader->width(), reader->height(), 0}, frame.data(),
                                        frame.size());
                const cv::Size picture = yuyv.size();
                if (!picture.empty() &&
                    yuyv.region({0, 0, std::min(picture.width, 7), std::min(picture.height, 5)}, 1)
                        .empty()) {
                    std::abort();  // a picture it holds converts
                }
            }
        }
        if (total > size) {
            std::abort();
        }
    }
    return 0;
}
