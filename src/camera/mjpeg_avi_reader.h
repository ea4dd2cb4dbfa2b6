#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace vertavo {

// The Motion JPEG or uncompressed YUYV video stream of an AVI file, read frame by frame without
// a codec library: every frame is a JPEG picture on its own, or a YUYV picture of the size the
// stream's format states (what a webcam sends either way). Moving to the next frame reads only
// the headers of the chunks before it; a frame's bytes are read only when asked for. The chunks
// are walked in file order (the index is not needed), through the extension parts of a large
// (OpenDML) file.
class MjpegAviReader {
  public:
    enum class Video { mjpeg, yuyv };

    // Absent when the file is not an AVI whose first video stream is Motion JPEG or YUYV
    // (fourcc YUY2) of a sane size; `why` then says what it is not (the file camera hands such
    // files to the codec library).
    [[nodiscard]] static std::unique_ptr<MjpegAviReader> open(const std::filesystem::path& file,
                                                              std::string& why);

    [[nodiscard]] Video video() const { return video_; }
    // The picture's size in pixels as the stream's format states it: what a YUYV frame holds,
    // top row first (a JPEG states its own size).
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }

    // The frame rate the stream states (absent when it states none), and its frame count (an
    // estimate when the header is out of date, as after a recording that was cut short).
    [[nodiscard]] double fps() const { return fps_; }
    [[nodiscard]] std::size_t frameCount() const { return frames_; }

    // Moves to the next frame; false at the end of the stream or of a cut-off file.
    bool next();
    // The bytes of the frame moved to last; false when they cannot be read. An empty chunk (a
    // frame the recorder dropped) reads as no bytes.
    bool read(std::vector<std::uint8_t>& bytes);

  private:
    struct Chunk {
        std::uint32_t id = 0;
        std::uint32_t size = 0;
        std::uint64_t data = 0;  // file offset of the contents
    };
    MjpegAviReader() = default;
    bool readChunk(std::uint64_t at, Chunk& chunk);
    // Moves to the movi list of the next RIFF part; false when there is none.
    bool nextPart();

    std::ifstream file_;
    std::uint64_t fileSize_ = 0;
    double fps_ = 0;
    Video video_ = Video::mjpeg;
    int width_ = 0;
    int height_ = 0;
    std::size_t frames_ = 0;
    std::uint32_t videoChunk_ = 0;   // "NNdc" of the video stream
    std::uint32_t videoChunkB_ = 0;  // "NNdb", the uncompressed spelling some writers use
    std::uint64_t partEnd_ = 0;      // end of the current RIFF part
    std::uint64_t position_ = 0;     // next chunk in the current movi list
    std::uint64_t moviEnd_ = 0;
    Chunk frame_;
    bool hasFrame_ = false;
};

}  // namespace vertavo
