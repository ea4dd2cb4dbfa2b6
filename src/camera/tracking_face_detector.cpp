#include "camera/tracking_face_detector.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <opencv2/core/utility.hpp>
#include <stdexcept>
#include <utility>
#include <vector>

#include "camera/frame_analysis.h"

namespace vertavo {

namespace {

using Face = BlazeFaceDetector::Face;

constexpr double kMinusInfinity = -std::numeric_limits<double>::infinity();
// Frame time is a sum of intervals; this absorbs its rounding.
constexpr double timeSlack = 1e-9;
// A crop narrower than this (pixels) would hold too little of any face worth measuring.
constexpr int minimumCropSide = 32;
// Two boxes this much overlapped are the same face.
constexpr double sameFaceOverlap = 0.3;

cv::Point2d centre(const cv::Rect2d& r) {
    return {r.x + r.width / 2, r.y + r.height / 2};
}

double side(const cv::Rect2d& r) {
    return std::max(r.width, r.height);
}

double overlap(const cv::Rect2d& a, const cv::Rect2d& b) {
    const double inter = (a & b).area();
    const double uni = a.area() + b.area() - inter;
    return uni > 0 ? inter / uni : 0.0;
}

bool sameFace(const cv::Rect2d& a, const cv::Rect2d& b) {
    return overlap(a, b) > sameFaceOverlap || a.contains(centre(b)) || b.contains(centre(a));
}

// The faces the analysis would keep, judged in frame pixels.
bool counts(const Face& f, cv::Size frame) {
    return f.score > FrameAnalysis::minimumConfidence &&
           f.box.height / frame.height >= FrameAnalysis::minimumFaceHeight;
}

// The largest face the analysis would count: the one nearest the camera is taken to be the
// user. Absent when none counts.
std::optional<Face> largest(const std::vector<Face>& faces, cv::Size frame) {
    std::optional<Face> best;
    for (const Face& f : faces) {
        if (counts(f, frame) && (!best || f.box.area() > best->box.area())) {
            best = f;
        }
    }
    return best;
}

// The frame gave no pixels for a part it has: it holds no picture after all.
struct NoPicture {};

// What `model` finds in the part `pixels` of the frame (frame pixels), asked for as shrunk as
// the model's input allows; the faces in frame pixels.
std::vector<Face> facesIn(BlazeFaceDetector& model, CaptureFrame& frame, const cv::Rect& pixels) {
    const int reduction =
        reductionKeeping(std::max(pixels.width, pixels.height), model.inputSide());
    // The shrunk pixels that cover the part.
    const cv::Point from(pixels.x / reduction, pixels.y / reduction);
    const cv::Point to((pixels.x + pixels.width + reduction - 1) / reduction,
                       (pixels.y + pixels.height + reduction - 1) / reduction);
    const cv::Rect area(from, to);
    const cv::Mat image = frame.region(area, reduction);
    if (image.empty()) {
        throw NoPicture{};
    }
    std::vector<Face> faces = model.detectFaces(image);
    // A pixel of the shrunk picture spans `reduction` frame pixels from the top-left corner.
    const cv::Point2d origin(area.tl());
    auto toFrame = [&](const cv::Point2d& p) { return (p + origin) * reduction; };
    for (Face& f : faces) {
        f.box = cv::Rect2d(toFrame(f.box.tl()), toFrame(f.box.br()));
        for (auto& k : f.keypoints) {
            k = toFrame(k);
        }
    }
    return faces;
}

FaceObservation observe(const Face& f, cv::Size frame) {
    FaceObservation o;
    o.confidence = f.score;
    o.boundingBox = normalizedFromTopLeft(f.box, frame);
    o.yaw = BlazeFaceDetector::yawFromKeypoints(f.keypoints);
    return o;
}

}  // namespace

struct TrackingFaceDetector::State {
    cv::Size frameSize;
    double interval = defaultInterval;
    double now = 0;  // frame time of the current reading
    double lastBackRun = kMinusInfinity;
    // A calibration is running: every reading looks. The monitor's word, so a new run keeps it.
    bool calibrating = false;
    // The last look saw someone besides the user: look again on the next reading.
    bool crowded = false;

    std::optional<cv::Rect> crop;
    // The face's centre and side when the crop was placed, and the score it then read with.
    cv::Point2d anchorCentre;
    double anchorSide = 0;
    std::optional<float> anchorScore;

    void forgetFace() {
        crop.reset();
        anchorScore.reset();
    }

    void reset(double newInterval) {
        const bool keep = calibrating;
        *this = State{};
        calibrating = keep;
        interval = newInterval > 0 && std::isfinite(newInterval) ? newInterval : defaultInterval;
    }

    [[nodiscard]] bool backDue() const { return now - lastBackRun >= lookInterval - timeSlack; }
};

std::unique_ptr<TrackingFaceDetector> TrackingFaceDetector::load(
    const std::filesystem::path& modelDirectory, std::string* error) {
    // Before any other OpenCV work: otherwise OpenCV starts a worker per core for a job that
    // needs one thread at a slow pace.
    cv::setNumThreads(1);
    auto back = BlazeFaceDetector::load(modelDirectory / BlazeFaceDetector::modelFileName, error,
                                        BlazeFaceDetector::backInputSide);
    if (!back) {
        return nullptr;
    }
    auto front = BlazeFaceDetector::load(modelDirectory / BlazeFaceDetector::frontModelFileName,
                                         error, BlazeFaceDetector::frontInputSide);
    if (!front) {
        return nullptr;
    }
    return std::make_unique<TrackingFaceDetector>(std::move(back), std::move(front));
}

TrackingFaceDetector::TrackingFaceDetector(std::unique_ptr<BlazeFaceDetector> back,
                                           std::unique_ptr<BlazeFaceDetector> front)
    : back_(std::move(back)), front_(std::move(front)), state_(std::make_unique<State>()) {}

TrackingFaceDetector::~TrackingFaceDetector() = default;

std::string TrackingFaceDetector::openCvReason() const {
    std::string reason;
    for (const auto& [model, detector] :
         {std::pair{"back: ", back_.get()}, {"front: ", front_.get()}}) {
        if (!detector->openCvReason().empty()) {
            reason += (reason.empty() ? "" : "; ") + std::string(model) + detector->openCvReason();
        }
    }
    return reason;
}

void TrackingFaceDetector::beginRun(double interval) {
    state_->reset(interval);
}

void TrackingFaceDetector::changeInterval(double interval) {
    if (interval > 0 && std::isfinite(interval)) {
        state_->interval = interval;
    }
}

void TrackingFaceDetector::setCalibrating(bool calibrating) {
    state_->calibrating = calibrating;
}

std::optional<cv::Rect> TrackingFaceDetector::crop() const {
    return state_->crop;
}

FaceDetectionResult TrackingFaceDetector::detect(const cv::Mat& frame) {
    if (frame.empty() || frame.dims != 2 || frame.depth() != CV_8U ||
        (frame.channels() != 3 && frame.channels() != 4)) {
        return FaceDetectionResult::failed("frame is not a 2-D 8-bit BGR or BGRA image");
    }
    PictureFrame picture(frame);
    return detectFrame(picture);
}

FaceDetectionResult TrackingFaceDetector::detectFrame(CaptureFrame& frame) {
    const cv::Size size = frame.size();
    if (size.empty()) {
        return FaceDetectionResult::withoutPicture();
    }
    State& s = *state_;
    if (size != s.frameSize) {
        // Nothing seen in frames of another size applies; the run goes on.
        s.forgetFace();
        s.crowded = false;
        s.lastBackRun = kMinusInfinity;
        s.frameSize = size;
    }
    s.now += s.interval;
    const cv::Rect whole(0, 0, size.width, size.height);

    // The square around a face, clamped into the frame; it stays where it is until moved.
    auto place = [&](const Face& f) {
        const double wanted = cropScale * side(f.box);
        const int limit = std::min(size.width, size.height);
        const int cropSide = std::clamp(static_cast<int>(std::lround(wanted)),
                                        std::min(minimumCropSide, limit), limit);
        const cv::Point2d c = centre(f.box);
        const int x = std::clamp(static_cast<int>(std::lround(c.x - cropSide / 2.0)), 0,
                                 size.width - cropSide);
        const int y = std::clamp(static_cast<int>(std::lround(c.y - cropSide / 2.0)), 0,
                                 size.height - cropSide);
        s.crop = cv::Rect(x, y, cropSide, cropSide);
        s.anchorCentre = c;
        s.anchorSide = side(f.box);
        s.anchorScore.reset();
    };
    // The best face the front model sees in the crop, in frame pixels.
    auto readCrop = [&]() -> std::optional<Face> {
        ++work_.cropRuns;
        std::optional<Face> best;
        for (const Face& f : facesIn(*front_, frame, *s.crop & whole)) {
            if (f.score > FrameAnalysis::minimumConfidence && (!best || f.score > best->score)) {
                best = f;
            }
        }
        return best;
    };
    std::vector<Face> wholeFrame;
    bool looked = false;
    auto runBack = [&] {
        ++work_.backFrameRuns;
        wholeFrame = facesIn(*back_, frame, whole);
        s.lastBackRun = s.now;
        looked = true;
    };
    // Places the crop on the user found in wholeFrame and reads from it; absent when the whole
    // frame holds no face to track or the crop cannot read it.
    auto acquire = [&]() -> std::optional<Face> {
        const std::optional<Face> user = largest(wholeFrame, size);
        if (!user) {
            s.forgetFace();
            return std::nullopt;
        }
        ++work_.acquisitions;
        place(*user);
        std::optional<Face> reading = readCrop();
        if (reading) {
            s.anchorScore = reading->score;
        } else {
            s.forgetFace();
        }
        return reading;
    };
    // The edge of the crop lies inside the frame and the face box reaches it.
    auto cutOff = [&](const Face& f) {
        const cv::Rect& c = *s.crop;
        const double m = edgeMargin * c.width;
        return (c.x > 0 && f.box.x < c.x + m) || (c.y > 0 && f.box.y < c.y + m) ||
               (c.x + c.width < size.width && f.box.x + f.box.width > c.x + c.width - m) ||
               (c.y + c.height < size.height && f.box.y + f.box.height > c.y + c.height - m);
    };

    // The front model on the whole frame first, as it costs about what a crop does; the back
    // model, which finds smaller faces, only when that finds nobody and `backIfNone` says so.
    bool searched = false;
    auto search = [&](bool backIfNone) -> std::optional<Face> {
        searched = true;
        ++work_.frontFrameRuns;
        wholeFrame = facesIn(*front_, frame, whole);
        if (!largest(wholeFrame, size) && backIfNone) {
            runBack();
        }
        return acquire();
    };

    try {
        std::optional<Face> reading;
        bool justLost = false;
        if (s.crop) {
            reading = readCrop();
            if (reading && (cutOff(*reading) ||
                            (s.anchorScore && reading->score < *s.anchorScore - confidenceDrop))) {
                // Still there but perhaps cut off or half lost: search the whole frame.
                reading = search(true);
            } else if (!reading) {
                s.forgetFace();
                justLost = true;
            } else if (std::abs(centre(reading->box).x - s.anchorCentre.x) >
                           recentreMove * s.crop->width ||
                       std::abs(centre(reading->box).y - s.anchorCentre.y) >
                           recentreMove * s.crop->width ||
                       std::abs(side(reading->box) / s.anchorSide - 1) > recentreResize) {
                // This reading stands; the next one comes from a crop around the face.
                ++work_.recentres;
                const float score = reading->score;
                place(*reading);
                s.anchorScore = score;
            }
        }
        if (!s.crop && !searched) {
            // Lost or not yet found: the back model right after the face was lost, then at most
            // once per look interval, so an empty room costs about what a tracked face does.
            reading = search(justLost || s.backDue());
        }
        if (reading && !looked && (s.calibrating || s.crowded || s.backDue())) {
            runBack();
        }

        std::vector<FaceObservation> faces;
        if (reading) {
            faces.push_back(observe(*reading, size));
        } else if (std::count_if(wholeFrame.begin(), wholeFrame.end(),
                                 [&](const Face& f) { return counts(f, size); }) == 1) {
            // A lone face the crop could not read gives no ratio from the whole frame, whose
            // boxes sit a little apart; turned away, it still asks to face the camera.
            const Face f = *largest(wholeFrame, size);
            const std::optional<double> yaw = BlazeFaceDetector::yawFromKeypoints(f.keypoints);
            wholeFrame.clear();
            if (yaw && std::abs(*yaw) > FrameAnalysis::yawLimit) {
                wholeFrame.push_back(f);
            }
        }
        // Everyone else the whole frame shows, so the analysis counts them.
        bool others = false;
        for (const Face& f : wholeFrame) {
            if (!reading || !sameFace(f.box, reading->box)) {
                faces.push_back(observe(f, size));
                others = others || counts(f, size);
            }
        }
        if (looked) {
            s.crowded = reading && others;
        }
        return FaceDetectionResult::found(std::move(faces));
    } catch (const NoPicture&) {
        s.forgetFace();
        return FaceDetectionResult::withoutPicture();
    } catch (const std::exception& e) {
        s.forgetFace();
        return FaceDetectionResult::failed(e.what());
    }
}

}  // namespace vertavo
