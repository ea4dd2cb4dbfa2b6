/*
 * Finds the video frames of an AVI file by walking its chunks, without decoding a picture. open()
 * goes through the header lists once to pick the first video stream, its codec and rate, and stops
 * at the first frame list. next() then steps from chunk to chunk, going on to further RIFF parts
 * through nextPart(), and read() fetches the bytes of the frame found last. They share one file
 * stream and seek before they read, so progress lives in position_, moviEnd_ and partEnd_, not in
 * the stream's own position.
 */
#include "camera/mjpeg_avi_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace vertavo {
namespace {

// The first character goes into the low byte, as le32() does with file bytes, so the two compare
// directly: "RIFF" becomes 0x46464952. The fifth array element is the terminator.
constexpr std::uint32_t fourcc(const char (&code)[5]) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])) << 24;
}

constexpr std::uint32_t kRiff = fourcc("RIFF");
constexpr std::uint32_t kList = fourcc("LIST");

std::uint32_t le32(const std::uint8_t* p) {
    // Widened to unsigned before the shift, since a byte of 0x80 or more moved up 24 bits would
    // not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Lets codec names match in either case: "mjpg" becomes "MJPG".
std::uint32_t upper(std::uint32_t code) {
    std::uint32_t out = 0;
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<unsigned char>(code >> (8 * i));
        out |= static_cast<std::uint32_t>(std::toupper(c)) << (8 * i);
    }
    return out;
}

// The widest and tallest YUYV picture taken: far beyond any webcam's, and a frame of it still
// fits a 32-bit chunk.
constexpr std::int32_t kLargestSide = 8192;

// A chunk's contents are padded to an even length.
std::uint64_t after(std::uint64_t data, std::uint32_t size) {
    // Data at 100 ends at 106 for size 5 and for size 6. The 64-bit sum keeps a size near 4 GiB
    // from wrapping.
    return data + size + (size & 1U);
}

}  // namespace

bool MjpegAviReader::readChunk(std::uint64_t at, Chunk& chunk) {
    // Checks room for the 8-byte header alone. The size that the header states may still run past
    // the file, so callers limit it themselves.
    if (at + 8 > fileSize_) {
        return false;
    }
    std::array<std::uint8_t, 8> head{};
    // An earlier read that hit the end leaves error flags set, and the seek would then fail.
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(at));
    if (!file_.read(reinterpret_cast<char*>(head.data()), 8)) {  // NOLINT
        return false;
    }
    chunk = {le32(head.data()), le32(head.data() + 4), at + 8};
    return true;
}

std::unique_ptr<MjpegAviReader> MjpegAviReader::open(const std::filesystem::path& file,
                                                     std::string& why) {
    std::unique_ptr<MjpegAviReader> reader(new MjpegAviReader());
    reader->file_.open(file, std::ios::binary);
    if (!reader->file_) {
        why = "cannot be read";
        return nullptr;
    }
    reader->file_.seekg(0, std::ios::end);
    reader->fileSize_ = static_cast<std::uint64_t>(reader->file_.tellg());

    // Reads `size` bytes (at most 64) at `at` into `out`; false past the end.
    auto bytes = [&](std::uint64_t at, std::size_t size, std::array<std::uint8_t, 64>& out) {
        if (at + size > reader->fileSize_) {
            return false;
        }
        reader->file_.clear();
        reader->file_.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(reader->file_.read(reinterpret_cast<char*>(out.data()),  // NOLINT
                                                    static_cast<std::streamsize>(size)));
    };
    std::array<std::uint8_t, 64> buf{};
    Chunk riff;
    if (!reader->readChunk(0, riff) || riff.id != kRiff || !bytes(8, 4, buf) ||
        le32(buf.data()) != fourcc("AVI ")) {
        why = "is not an AVI file";
        return nullptr;
    }
    // In a recording cut short the stated size can exceed the file, so the real end wins.
    reader->partEnd_ = std::min(after(riff.data, riff.size), reader->fileSize_);

    double microsecondsPerFrame = 0;
    std::size_t headerFrames = 0;
    int stream = -1;  // index of the video stream
    int streams = 0;  // streams seen so far
    std::uint32_t compression = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    double rate = 0;
    std::size_t length = 0;
    bool movi = false;
    // Walks the chunks between `begin` and `end`, descending into the header lists. Real files
    // nest them two deep; the limit keeps a file of nested lists from exhausting the stack.
    constexpr int kDeepestList = 4;
    auto walk = [&](auto& self, std::uint64_t begin, std::uint64_t end, int depth) -> void {
        if (depth > kDeepestList) {
            return;
        }
        // Once the frame list is found, the loops at all depths end, and header chunks placed
        // behind it are not read.
        for (std::uint64_t at = begin; at + 8 <= end && !movi;) {
            Chunk c;
            if (!reader->readChunk(at, c)) {
                return;
            }
            // Moves on by at least the 8 header bytes, so a chunk of size zero cannot hold the
            // loop in place.
            at = after(c.data, c.size);
            if (c.id == kList) {
                if (!bytes(c.data, 4, buf)) {
                    return;
                }
                const std::uint32_t type = le32(buf.data());
                // A list that claims more than its parent holds is cut at the parent's end.
                const std::uint64_t listEnd = std::min(after(c.data, c.size), end);
                if (type == fourcc("movi")) {
                    // The four bytes skipped are the list's type; its chunks start behind them.
                    reader->position_ = c.data + 4;
                    reader->moviEnd_ = listEnd;
                    movi = true;
                } else if (type == fourcc("strl")) {
                    ++streams;
                    self(self, c.data + 4, listEnd, depth + 1);
                } else if (type == fourcc("hdrl") || type == fourcc("odml")) {
                    self(self, c.data + 4, listEnd, depth + 1);
                }
            } else if (c.id == fourcc("avih") && c.size >= 20 && bytes(c.data, 20, buf)) {
                microsecondsPerFrame = le32(buf.data());
                headerFrames = le32(buf.data() + 16);
            } else if (c.id == fourcc("dmlh") && c.size >= 4 && bytes(c.data, 4, buf)) {
                // In a file of several RIFF parts the main header may count the first part alone,
                // so the larger number is kept.
                headerFrames = std::max<std::size_t>(headerFrames, le32(buf.data()));
            } else if (c.id == fourcc("strh") && stream < 0 && c.size >= 36 &&
                       bytes(c.data, 36, buf) && le32(buf.data()) == fourcc("vids")) {
                // The counter was already raised on entering this stream's list: the second stream
                // gets index 1. Later video streams are passed over because the index is no longer
                // negative.
                stream = streams - 1;
                compression = upper(le32(buf.data() + 4));
                const std::uint32_t scale = le32(buf.data() + 20);
                const std::uint32_t perSecond = le32(buf.data() + 24);
                // 30000 over 1001 gives about 29.97. A zero scale gives 0, which leaves the rate
                // to the main header's frame time.
                rate = scale > 0 ? static_cast<double>(perSecond) / scale : 0.0;
                length = le32(buf.data() + 32);
            } else if (c.id == fourcc("strf") && stream == streams - 1 && c.size >= 20 &&
                       bytes(c.data, 20, buf)) {
                // The bitmap header: the picture's size, and its compression, which names the
                // codec when the stream header does not.
                width = static_cast<std::int32_t>(le32(buf.data() + 4));
                height = static_cast<std::int32_t>(le32(buf.data() + 8));
                if (compression != fourcc("MJPG") && compression != fourcc("YUY2")) {
                    compression = upper(le32(buf.data() + 16));
                }
            }
        }
    };
    // Starts behind the 8-byte RIFF header and the 4-byte "AVI " type.
    walk(walk, 12, reader->partEnd_, 0);
    // Frame chunk ids hold the stream index as two decimal digits, so 99 is the highest that can
    // be matched.
    if (stream < 0 || stream > 99) {
        why = "has no video stream";
        return nullptr;
    }
    // Some writers spell YUY2 by the camera's name for it.
    if (compression == fourcc("YUYV")) {
        compression = fourcc("YUY2");
    }
    if (compression != fourcc("MJPG") && compression != fourcc("YUY2")) {
        why = "holds no Motion JPEG or YUYV video";
        return nullptr;
    }
    if (compression == fourcc("YUY2")) {
        // YUYV rows run top first whatever the sign of the height. Pixels come in pairs.
        height = height == INT32_MIN ? 0 : std::abs(height);
        if (width <= 0 || width % 2 != 0 || width > kLargestSide || height == 0 ||
            height > kLargestSide) {
            why = "holds YUYV video of no usable picture size";
            return nullptr;
        }
        reader->video_ = Video::yuyv;
        // Raw YUYV bytes carry no size of their own, so it must come from the header; a JPEG frame
        // states its own.
        reader->width_ = width;
        reader->height_ = height;
    }
    if (!movi) {
        why = "has no frames";
        return nullptr;
    }
    const auto digit = [](int d) { return static_cast<std::uint32_t>('0' + d); };
    const std::uint32_t number = digit(stream / 10) | digit(stream % 10) << 8;
    // The mask keeps the last two characters and the digits fill the first two: stream 1 gives
    // "01dc".
    reader->videoChunk_ = number | (fourcc("00dc") & 0xffff0000U);
    reader->videoChunkB_ = number | (fourcc("00db") & 0xffff0000U);
    // The stream's own rate comes first, then the frame time: 33333 microseconds give about 30.
    // Zero means that the file states neither.
    reader->fps_ = rate > 0 ? rate : microsecondsPerFrame > 0 ? 1e6 / microsecondsPerFrame : 0.0;
    // The larger of the stated counts, not a count of chunks found; next() does not stop by it.
    reader->frames_ = std::max(length, headerFrames);
    return reader;
}

// Long files go on in further RIFF parts of type AVIX, one behind the other. On success the
// position and end of the frame list are those of the new part.
bool MjpegAviReader::nextPart() {
    Chunk riff;
    std::array<std::uint8_t, 4> type{};
    if (!readChunk(partEnd_, riff) || riff.id != kRiff) {
        return false;
    }
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(riff.data));
    if (!file_.read(reinterpret_cast<char*>(type.data()), 4) ||  // NOLINT
        le32(type.data()) != fourcc("AVIX")) {
        return false;
    }
    partEnd_ = std::min(after(riff.data, riff.size), fileSize_);
    // 12 bytes are a chunk header and a list type, the least that a frame list needs.
    for (std::uint64_t at = riff.data + 4; at + 12 <= partEnd_;) {
        Chunk c;
        if (!readChunk(at, c)) {
            return false;
        }
        if (c.id == kList) {
            file_.clear();
            file_.seekg(static_cast<std::streamoff>(c.data));
            if (file_.read(reinterpret_cast<char*>(type.data()), 4) &&  // NOLINT
                le32(type.data()) == fourcc("movi")) {
                position_ = c.data + 4;
                moviEnd_ = std::min(after(c.data, c.size), partEnd_);
                return true;
            }
        }
        at = after(c.data, c.size);
    }
    return false;
}

bool MjpegAviReader::next() {
    // Cleared first, so that after a failed move read() gives nothing rather than the previous
    // frame.
    hasFrame_ = false;
    for (;;) {
        // No further chunk header fits in this list. After a move to the next part the test runs
        // again, since the new list may be empty.
        if (position_ + 8 > moviEnd_) {
            if (!nextPart()) {
                return false;
            }
            continue;
        }
        Chunk c;
        if (!readChunk(position_, c)) {
            return false;
        }
        if (c.id == kList) {
            // A "rec " list groups the chunks of one moment: walk into it. Others are passed.
            std::array<std::uint8_t, 4> type{};
            file_.clear();
            file_.seekg(static_cast<std::streamoff>(c.data));
            if (!file_.read(reinterpret_cast<char*>(type.data()), 4)) {  // NOLINT
                return false;
            }
            // No way back has to be remembered on entering a "rec " list: what follows the list
            // lies directly behind its last chunk.
            position_ = le32(type.data()) == fourcc("rec ") ? c.data + 4 : after(c.data, c.size);
            continue;
        }
        // Set before the id is checked, so chunks of other streams are passed and the next call
        // starts behind this frame.
        position_ = after(c.data, c.size);
        if (c.id == videoChunk_ || c.id == videoChunkB_) {
            if (c.data + c.size > fileSize_) {
                return false;  // cut off inside the frame
            }
            frame_ = c;
            hasFrame_ = true;
            return true;
        }
    }
}

bool MjpegAviReader::read(std::vector<std::uint8_t>& bytes) {
    if (!hasFrame_) {
        return false;
    }
    // next() has checked that the frame lies inside the file, so a damaged size cannot ask for a
    // buffer larger than the file.
    bytes.resize(frame_.size);
    // An empty chunk still counts as a frame and succeeds with no bytes, which callers must tell
    // apart from a picture.
    if (frame_.size == 0) {
        return true;
    }
    file_.clear();
    file_.seekg(static_cast<std::streamoff>(frame_.data));
    return static_cast<bool>(file_.read(reinterpret_cast<char*>(bytes.data()),  // NOLINT
                                        static_cast<std::streamsize>(frame_.size)));
}

}  // namespace vertavo
