#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vertavo {

// The largest picture the file camera decodes: above a 4K camera's and a 12-megapixel photo's.
// Its decoded form (3 bytes a pixel) is then at most 48 MB; a larger header is refused before
// anything is decoded.
inline constexpr std::uint64_t kMaxPicturePixels = 4096ULL * 4096ULL;

struct PictureSize {
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    [[nodiscard]] std::uint64_t pixels() const { return width * height; }
};

// The picture size an image file's header states (PNG, JPEG, BMP, PBM/PGM/PPM, TIFF, WebP),
// read by its content, not its name, without decoding anything. Nothing when the file is no
// regular file or its header is not one of these or unreadable.
[[nodiscard]] std::optional<PictureSize> readPictureSize(const std::filesystem::path& file);

// Why `file` must not be decoded: its header states more than kMaxPicturePixels. Nothing when
// it may be (a header that cannot be read is left to the decoder, which then fails cleanly).
[[nodiscard]] std::optional<std::string> oversizePicture(const std::filesystem::path& file);

}  // namespace vertavo
