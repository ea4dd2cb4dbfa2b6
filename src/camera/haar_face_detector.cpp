/*
 * Finds faces with an OpenCV cascade classifier and turns its hit counts into confidences. load()
 * checks the file and builds the classifier before any detector object exists, so detect() can
 * rely on a loaded cascade. Each detect() call makes an equalized grey picture, searches it at
 * several scales and reports boxes normalized to the frame. OpenCV exceptions end as an error text
 * or a failed result.
 */
#include "camera/haar_face_detector.h"

#include <cmath>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>
#include <system_error>

namespace vertavo {

namespace {
// The neighbour count separates faces (4 and more, often dozens) from false hits (8 at most).
constexpr double neighbourScale = 8.0;
constexpr double minimumFaceFraction = 0.12;  // of the frame height
}  // namespace

struct HaarFaceDetector::Impl {
    cv::CascadeClassifier cascade;
    // Kept between calls so frames of one size reuse its memory; as detect() overwrites it, two
    // calls on one detector must not overlap.
    cv::Mat gray;
};

std::filesystem::path HaarFaceDetector::defaultCascadeFile() {
#ifdef VERTAVO_HAAR_CASCADE_FILE
    return VERTAVO_HAAR_CASCADE_FILE;
#else
    // The empty path makes load() fail with its "not found" text.
    return {};
#endif
}

std::unique_ptr<HaarFaceDetector> HaarFaceDetector::load(const std::filesystem::path& cascadeFile,
                                                         std::string* error) {
    auto fail = [&](std::string text) -> std::unique_ptr<HaarFaceDetector> {
        if (error) {
            *error = std::move(text);
        }
        return nullptr;
    };
    // With an error code, is_regular_file() reports a file system error as false instead of
    // throwing.
    std::error_code ec;
    if (cascadeFile.empty() || !std::filesystem::is_regular_file(cascadeFile, ec)) {
        return fail("Haar cascade not found: " + cascadeFile.string());
    }
    auto impl = std::make_unique<Impl>();
    try {
        // Like the default detector, one thread: detection shares the machine at a slow pace.
        cv::setNumThreads(1);
        if (!impl->cascade.load(cascadeFile.string()) || impl->cascade.empty()) {
            return fail("Haar cascade could not be loaded: " + cascadeFile.string());
        }
    } catch (const cv::Exception& e) {
        return fail("Haar cascade could not be loaded: " + std::string(e.what()));
    }
    // The constructor is private, so std::make_unique cannot reach it.
    return std::unique_ptr<HaarFaceDetector>(new HaarFaceDetector(std::move(impl)));
}

std::unique_ptr<FaceDetector> HaarFaceDetector::loadDefault(std::string& error) {
    return load(defaultCascadeFile(), &error);
}

HaarFaceDetector::HaarFaceDetector(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because destroying impl_ needs the complete Impl.
HaarFaceDetector::~HaarFaceDetector() = default;

FaceDetectionResult HaarFaceDetector::detect(const cv::Mat& frame) {
    if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U ||
        (frame.channels() != 3 && frame.channels() != 4)) {
        return FaceDetectionResult::failed("frame is not a 2-D 8-bit BGR or BGRA image");
    }
    try {
        cv::cvtColor(frame, impl_->gray,
                     frame.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
        cv::equalizeHist(impl_->gray, impl_->gray);
        std::vector<cv::Rect> boxes;
        std::vector<int> neighbours;
        // The smallest face side searched for: a frame of 480 rows gives 57.6, rounded to 58
        // pixels.
        const int minSide =
            static_cast<int>(std::lround(minimumFaceFraction * static_cast<double>(frame.rows)));
        // The search window grows by 1.1 per step, and a box needs at least 3 neighbours to be
        // reported.
        impl_->cascade.detectMultiScale(impl_->gray, boxes, neighbours, 1.1, 3, 0,
                                        cv::Size(minSide, minSide));
        std::vector<FaceObservation> faces;
        faces.reserve(boxes.size());
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const double n = i < neighbours.size() ? neighbours[i] : 0.0;
            FaceObservation face;
            // Maps the count into 0 to 1: 8 neighbours give 0.5, which FrameAnalysis still drops,
            // and 9 give about 0.53.
            face.confidence = static_cast<float>(n / (n + neighbourScale));
            face.boundingBox = normalizedFromTopLeft(cv::Rect2d(boxes[i]), frame.size());
            faces.push_back(face);
        }
        return FaceDetectionResult::found(std::move(faces));
    } catch (const cv::Exception& e) {
        return FaceDetectionResult::failed(e.what());
    }
}

}  // namespace vertavo
