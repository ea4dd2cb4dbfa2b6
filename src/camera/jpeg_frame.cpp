#include "camera/jpeg_frame.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "camera/picture_size.h"

namespace vertavo {
namespace {

// Larger than any webcam picture; a header that claims more is damage, not a frame.
constexpr JDIMENSION kMaxJpegSide = 16384;
// Rows and columns decoded around a region on every side, so the smoothing of the colour planes
// at the region's edges sees the same neighbours as in a decode of the whole picture.
constexpr int kRegionMargin = 16;

int log2Of(int reduction) {
    return reduction == 8 ? 3 : reduction == 4 ? 2 : reduction == 2 ? 1 : 0;
}

struct Failure {
    jpeg_error_mgr manager{};
    std::jmp_buf jump{};
};

// libjpeg reports a fatal error by calling this, which must not return.
[[noreturn]] void onFatal(j_common_ptr info) {
    std::longjmp(reinterpret_cast<Failure*>(info->err)->jump,  // NOLINT
                 1);
}

// Warnings (a stray byte after the picture, a short last row) keep the picture, unprinted.
void onMessage(j_common_ptr /*info*/, int /*level*/) {}

// The decoder and its error handling. The steps that can fail run in the functions below, which
// hold no C++ object that a jump out of libjpeg would skip the destructor of.
struct Decoder {
    jpeg_decompress_struct info{};
    Failure failure;
    Decoder() {
        info.err = jpeg_std_error(&failure.manager);
        failure.manager.error_exit = onFatal;
        failure.manager.emit_message = onMessage;
    }
    ~Decoder() { jpeg_destroy_decompress(&info); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;
};

// Reads the header and, when `reduction` is given, starts decoding to BGR at that scale.
bool start(Decoder& d, const std::uint8_t* data, std::size_t size, int reduction) {
    if (setjmp(d.failure.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&d.info);
    jpeg_mem_src(&d.info, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&d.info, TRUE) != JPEG_HEADER_OK || d.info.image_width == 0 ||
        d.info.image_height == 0 || d.info.image_width > kMaxJpegSide ||
        d.info.image_height > kMaxJpegSide ||
        static_cast<std::uint64_t>(d.info.image_width) * d.info.image_height > kMaxPicturePixels) {
        return false;
    }
    if (reduction > 0) {
        d.info.out_color_space = JCS_EXT_BGR;
        d.info.scale_num = 1;
        d.info.scale_denom = static_cast<unsigned int>(reduction);
        jpeg_start_decompress(&d.info);
    }
    return true;
}

// Decodes the columns from `left` (`width` of them) of the rows from `top` down to `bottom`,
// and copies the part `want` of them into `out`. `row` holds one whole decoded row.
bool readSpan(Decoder& d, int left, int width, int top, const cv::Rect& want, std::uint8_t* out,
              std::size_t step, std::uint8_t* row) {
    if (setjmp(d.failure.jump) != 0) {
        return false;
    }
    JDIMENSION x = static_cast<JDIMENSION>(left);
    JDIMENSION w = static_cast<JDIMENSION>(width);
    if (x > 0 || w < d.info.output_width) {
        jpeg_crop_scanline(&d.info, &x, &w);  // widened to whole blocks
    }
    if (top > 0) {
        jpeg_skip_scanlines(&d.info, static_cast<JDIMENSION>(top));
    }
    const auto bottom = static_cast<JDIMENSION>(want.y + want.height);
    const std::size_t offset = static_cast<std::size_t>(want.x - static_cast<int>(x)) * 3;
    const std::size_t bytes = static_cast<std::size_t>(want.width) * 3;
    while (d.info.output_scanline < bottom) {
        JSAMPROW line = row;
        if (jpeg_read_scanlines(&d.info, &line, 1) != 1) {
            return false;
        }
        const int y = static_cast<int>(d.info.output_scanline) - 1;
        if (y >= want.y) {
            std::memcpy(out + static_cast<std::size_t>(y - want.y) * step, row + offset, bytes);
        }
    }
    return true;
}

}  // namespace

cv::Size jpegSize(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr || size == 0) {
        return {};
    }
    Decoder d;
    if (!start(d, data, size, 0)) {
        return {};
    }
    return {static_cast<int>(d.info.image_width), static_cast<int>(d.info.image_height)};
}

cv::Mat decodeJpeg(const std::uint8_t* data, std::size_t size, int reduction,
                   const cv::Rect& area) {
    if (data == nullptr || size == 0 || !isReduction(reduction)) {
        return {};
    }
    Decoder d;
    if (!start(d, data, size, reduction)) {
        return {};
    }
    const cv::Rect whole(0, 0, static_cast<int>(d.info.output_width),
                         static_cast<int>(d.info.output_height));
    const cv::Rect want = area.empty() ? whole : area;
    if ((want & whole) != want || want.empty()) {
        return {};
    }
    cv::Rect span(want.x - kRegionMargin, want.y - kRegionMargin, want.width + 2 * kRegionMargin,
                  want.height + kRegionMargin);
    span &= whole;
    if (want == whole) {
        span = whole;
    }
    cv::Mat out(want.size(), CV_8UC3);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(whole.width) * 3);
    if (!readSpan(d, span.x, span.width, span.y, want, out.data, out.step, row.data())) {
        return {};
    }
    return out;
}

cv::Size JpegFrame::size() {
    if (!size_read_) {
        size_read_ = jpegSize(data_, size_);
    }
    return *size_read_;
}

cv::Mat JpegFrame::image() {
    return region(cv::Rect({}, size()), 1);
}

cv::Mat JpegFrame::region(const cv::Rect& area, int reduction) {
    if (!isReduction(reduction)) {
        return {};
    }
    const int i = log2Of(reduction);
    const cv::Rect whole({}, reducedSize(size(), reduction));
    if (!decoded_[i] && area == whole) {
        decoded_[i] = true;
        whole_[i] = decodeJpeg(data_, size_, reduction);
    }
    if (decoded_[i]) {
        return whole_[i].empty() ? cv::Mat() : pictureRegion(whole_[i], area, 1);
    }
    region_ = decodeJpeg(data_, size_, reduction, area);
    return region_;
}

void FetchedJpegFrame::reset(Fetch fetch) {
    fetch_ = std::move(fetch);
    loaded_ = false;
    jpeg_.reset();
}

JpegFrame* FetchedJpegFrame::load() {
    if (!loaded_) {
        loaded_ = true;
        if (fetch_ && fetch_(bytes_) && !bytes_.empty()) {
            jpeg_.emplace(bytes_.data(), bytes_.size());
        }
    }
    return jpeg_ ? &*jpeg_ : nullptr;
}

cv::Size FetchedJpegFrame::size() {
    JpegFrame* jpeg = load();
    return jpeg ? jpeg->size() : cv::Size();
}

cv::Mat FetchedJpegFrame::image() {
    JpegFrame* jpeg = load();
    return jpeg ? jpeg->image() : cv::Mat();
}

cv::Mat FetchedJpegFrame::region(const cv::Rect& area, int reduction) {
    JpegFrame* jpeg = load();
    return jpeg ? jpeg->region(area, reduction) : cv::Mat();
}

}  // namespace vertavo
