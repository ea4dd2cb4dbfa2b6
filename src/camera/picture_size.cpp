/*
 * Works out a picture's width and height from its header bytes and words the refusal of one that
 * is too large. readPictureSize opens the file, fetches up to 32 leading bytes and picks a parser
 * by their signature. PNG, BMP and WebP are answered from those bytes alone, while JPEG, PNM and
 * TIFF read on through Header at offsets of their own. The parsers share only the open descriptor,
 * which readPictureSize closes once they are done.
 */
#include "camera/picture_size.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

namespace vertavo {

namespace {

// Reads from an open file at any offset; short only at its end.
class Header {
  public:
    // Borrows the descriptor: the caller keeps it open while this object is in use and closes it
    // afterwards.
    explicit Header(int fd) : fd_(fd) {}
    // All or nothing: false means `out` may be partly written and must not be used. pread leaves
    // the file position alone, so reads may come in any order.
    bool at(std::uint64_t offset, std::uint8_t* out, std::size_t size) const {
        while (size > 0) {
            const ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(offset));
            // A short read just goes round again; zero is the end of the file and a negative value
            // an error, and both fail.
            if (got <= 0) {
                return false;
            }
            out += got;
            size -= static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        return true;
    }

  private:
    int fd_;
};

// Most significant byte first: 01 02 gives 258. More than four bytes would push the leading ones
// out of the result.
std::uint32_t big(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// Least significant byte first, hence the walk from the last byte down: 01 02 gives 513.
std::uint32_t little(const std::uint8_t* p, int bytes) {
    std::uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// The 8-byte signature and a 4-byte chunk length come first, which puts the chunk type at 12, the
// width at 16 and the height at 20.
std::optional<PictureSize> png(const std::array<std::uint8_t, 32>& head) {
    if (std::memcmp(head.data() + 12, "IHDR", 4) != 0) {
        return std::nullopt;
    }
    return PictureSize{big(head.data() + 16, 4), big(head.data() + 20, 4)};
}

// Walks the markers to the first frame header; the segments before it (EXIF with its
// thumbnail and such) are skipped by their lengths.
std::optional<PictureSize> jpeg(const Header& file) {
    std::uint64_t offset = 2;
    // The bound ends the walk in a file of endless fill bytes or tiny segments; a fill byte uses
    // up a turn too.
    for (int segments = 0; segments < 4096; ++segments) {
        std::array<std::uint8_t, 9> marker{};
        // Four bytes cover the marker and its length. The full nine are read only for a frame
        // header, so a short segment near the end of the file does not fail here.
        if (!file.at(offset, marker.data(), 4)) {
            return std::nullopt;
        }
        if (marker[0] != 0xFF) {
            return std::nullopt;
        }
        if (marker[1] == 0xFF) {  // fill byte
            ++offset;
            continue;
        }
        const std::uint8_t code = marker[1];
        // C4, C8 and CC lie inside the range but are no frame headers, so their contents must not
        // be read as a size.
        const bool frame =
            code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC;
        if (frame) {
            if (!file.at(offset, marker.data(), marker.size())) {
                return std::nullopt;
            }
            // The height is stored before the width.
            return PictureSize{big(marker.data() + 7, 2), big(marker.data() + 5, 2)};
        }
        if (code == 0xD9 || code == 0xDA) {  // the end, or image data before any frame header
            return std::nullopt;
        }
        // The length counts its own two bytes but not the marker's: a segment at 2 with length 16
        // puts the next marker at 20.
        offset += 2 + big(marker.data() + 2, 2);
    }
    return std::nullopt;
}

std::optional<PictureSize> bmp(const std::array<std::uint8_t, 32>& head) {
    const std::uint32_t info = little(head.data() + 14, 4);
    // The old 12-byte info header holds 16-bit sizes; the longer ones hold signed 32-bit sizes.
    if (info == 12) {
        return PictureSize{little(head.data() + 18, 2), little(head.data() + 20, 2)};
    }
    const auto width = static_cast<std::int32_t>(little(head.data() + 18, 4));
    const auto height = static_cast<std::int32_t>(little(head.data() + 22, 4));
    // A negative height is a picture stored top-down.
    const auto magnitude = [](std::int32_t v) {
        // Widened before negating, as the lowest 32-bit value has no positive counterpart in 32
        // bits.
        return v < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(v))
                     : static_cast<std::uint64_t>(v);
    };
    return PictureSize{magnitude(width), magnitude(height)};
}

// "P1" to "P6", then the width and the height as decimal numbers between white space and
// comments.
std::optional<PictureSize> pnm(const Header& file, std::uint64_t fileSize) {
    std::array<std::uint8_t, 512> text{};
    // A smaller file is read whole; a header whose comments run past 512 bytes yields no size.
    const std::size_t size = std::min<std::uint64_t>(text.size(), fileSize);
    if (!file.at(0, text.data(), size)) {
        return std::nullopt;
    }
    std::size_t i = 2;
    std::array<std::uint64_t, 2> numbers{};
    for (std::uint64_t& number : numbers) {
        // White space and comments may alternate, so the skipping repeats after each comment line.
        for (;;) {
            while (i < size && std::isspace(text[i]) != 0) {
                ++i;
            }
            if (i < size && text[i] == '#') {
                while (i < size && text[i] != '\n') {
                    ++i;
                }
                continue;
            }
            break;
        }
        if (i >= size || std::isdigit(text[i]) == 0) {
            return std::nullopt;
        }
        for (int digits = 0; i < size && std::isdigit(text[i]) != 0; ++i, ++digits) {
            // Thirteen digits pass and a fourteenth gives up, which keeps the number well inside
            // 64 bits.
            if (digits > 12) {
                return std::nullopt;
            }
            number = number * 10 + (text[i] - '0');
        }
    }
    return PictureSize{numbers[0], numbers[1]};
}

// The first image's width and length tags.
std::optional<PictureSize> tiff(const Header& file, bool bigEndian) {
    const auto read = [&](const std::uint8_t* p, int bytes) {
        return bigEndian ? big(p, bytes) : little(p, bytes);
    };
    std::array<std::uint8_t, 8> start{};
    if (!file.at(0, start.data(), start.size())) {
        return std::nullopt;
    }
    const std::uint64_t ifd = read(start.data() + 4, 4);
    std::array<std::uint8_t, 2> countBytes{};
    if (!file.at(ifd, countBytes.data(), 2)) {
        return std::nullopt;
    }
    const std::uint32_t count = read(countBytes.data(), 2);
    std::optional<std::uint64_t> width;
    std::optional<std::uint64_t> height;
    for (std::uint32_t n = 0; n < count; ++n) {
        std::array<std::uint8_t, 12> entry{};
        // Entries of 12 bytes follow the 2-byte count; the 64-bit sum cannot wrap for any 32-bit
        // directory offset.
        if (!file.at(ifd + 2 + 12ULL * n, entry.data(), entry.size())) {
            return std::nullopt;
        }
        const std::uint32_t tag = read(entry.data(), 2);
        const std::uint32_t type = read(entry.data() + 2, 2);
        if (tag != 256 && tag != 257) {
            continue;
        }
        std::uint64_t value = 0;
        // A SHORT fills only the first two bytes of the value field. Big-endian 640 is 02 80 00
        // 00, which read as a LONG would be 41943040.
        if (type == 3) {  // SHORT
            value = read(entry.data() + 8, 2);
        } else if (type == 4) {  // LONG
            value = read(entry.data() + 8, 4);
        } else {
            return std::nullopt;
        }
        (tag == 256 ? width : height) = value;
    }
    if (!width || !height) {
        return std::nullopt;
    }
    return PictureSize{*width, *height};
}

std::optional<PictureSize> webp(const std::array<std::uint8_t, 32>& head) {
    const std::uint8_t* chunk = head.data() + 12;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // The low 14 bits are the size; the two above them are a scaling hint and are masked off.
        return PictureSize{little(head.data() + 26, 2) & 0x3FFFU,
                           little(head.data() + 28, 2) & 0x3FFFU};
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        const std::uint32_t bits = little(head.data() + 21, 4);
        // Both sizes are stored less one, packed in 14 bits each: a stored 639 means 640.
        return PictureSize{(bits & 0x3FFFU) + 1U, ((bits >> 14) & 0x3FFFU) + 1U};
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        // Three-byte sizes, again less one; the last ends at byte 30, the least the caller accepts
        // for WebP.
        return PictureSize{little(head.data() + 24, 3) + 1ULL, little(head.data() + 27, 3) + 1ULL};
    }
    return std::nullopt;
}

}  // namespace

std::optional<PictureSize> readPictureSize(const std::filesystem::path& file) {
    // Without blocking: a FIFO or a device named like a picture is never waited on.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<PictureSize> size;
    std::array<std::uint8_t, 32> head{};
    const Header header(fd);
    // The file type is tested before the read, so nothing is read from a FIFO or device.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
        header.at(0, head.data(), std::min<std::size_t>(head.size(), info.st_size))) {
        static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        // The size tests in this chain keep the zero fill after a short file's end from being
        // taken for header fields; an empty file matches no branch.
        if (info.st_size >= 32 && std::memcmp(head.data(), kPng, sizeof kPng) == 0) {
            size = png(head);
        } else if (info.st_size >= 4 && head[0] == 0xFF && head[1] == 0xD8) {
            size = jpeg(header);
        } else if (info.st_size >= 26 && head[0] == 'B' && head[1] == 'M') {
            size = bmp(head);
        } else if (info.st_size >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6') {
            size = pnm(header, static_cast<std::uint64_t>(info.st_size));
        } else if (info.st_size >= 8 && std::memcmp(head.data(), "II*\0", 4) == 0) {
            size = tiff(header, false);
        } else if (info.st_size >= 8 && std::memcmp(head.data(), "MM\0*", 4) == 0) {
            size = tiff(header, true);
        } else if (info.st_size >= 30 && std::memcmp(head.data(), "RIFF", 4) == 0 &&
                   std::memcmp(head.data() + 8, "WEBP", 4) == 0) {
            size = webp(head);
        }
    }
    ::close(fd);
    return size;
}

std::optional<std::string> oversizePicture(const std::filesystem::path& file) {
    const std::optional<PictureSize> size = readPictureSize(file);
    // The area counts, not the sides: 8192 × 2048 equals the limit and passes.
    if (size && size->pixels() > kMaxPicturePixels) {
        return file.string() + " is " + std::to_string(size->width) + " × " +
               std::to_string(size->height) +
               " pixels, more than the 4096 × 4096 the file camera takes.";
    }
    return std::nullopt;
}

}  // namespace vertavo
