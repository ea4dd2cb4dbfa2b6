#include "camera/capture_frame.h"

#include <opencv2/imgproc.hpp>

namespace vertavo {

bool isReduction(int reduction) {
    return reduction == 1 || reduction == 2 || reduction == 4 || reduction == 8;
}

cv::Size reducedSize(cv::Size size, int reduction) {
    if (!isReduction(reduction) || size.width <= 0 || size.height <= 0) {
        return {};
    }
    return {(size.width + reduction - 1) / reduction, (size.height + reduction - 1) / reduction};
}

int reductionKeeping(int side, int least) {
    int reduction = 1;
    while (reduction < 8 && (side + 2 * reduction - 1) / (2 * reduction) >= least) {
        reduction *= 2;
    }
    return reduction;
}

cv::Mat pictureRegion(const cv::Mat& picture, const cv::Rect& area, int reduction) {
    const cv::Size shrunk = reducedSize(picture.size(), reduction);
    if (picture.empty() || picture.dims != 2 || area.empty() ||
        (area & cv::Rect({}, shrunk)) != area) {
        return {};
    }
    if (reduction == 1) {
        return picture(area);
    }
    // Only the blocks the area covers are averaged; the last row or column of blocks may be
    // cut short by the picture's edge. Halving step by step (2x2 averages) is several times
    // cheaper than averaging larger blocks at once.
    const cv::Rect blocks = cv::Rect(area.x * reduction, area.y * reduction, area.width * reduction,
                                     area.height * reduction) &
                            cv::Rect({}, picture.size());
    cv::Mat out = picture(blocks);
    for (int step = reduction; step > 1; step /= 2) {
        cv::Mat half;
        cv::resize(out, half, reducedSize(out.size(), 2), 0, 0, cv::INTER_AREA);
        out = half;
    }
    return out;
}

}  // namespace vertavo
