#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "camera/blaze_face_detector.h"
#include "camera/face_detector.h"

namespace vertavo {

// Follows the user's face from frame to frame at a fraction of a full-frame search. The reading
// always comes from the cheap "front" model on a square crop of about twice the last face box.
// To find the face again, the "front" model searches the whole frame first; the "back" model,
// which finds smaller faces at several times the cost, only when that finds no one and, at a
// fixed slow cadence, to count the faces in view.
//
// A crop sees only the user, so two or more faces are noticed only by a whole-frame look. While
// a calibration runs (the pipeline passes the monitor's word on) every reading looks, so a
// calibration with someone else in view is refused. Otherwise a look runs once per lookInterval
// of frame time, and on every reading while the last look saw someone else. A person who
// crosses the view between two looks goes unnoticed.
//
// Frame time is counted in readings times the sampling interval the pipeline announced, since
// the pipeline admits one frame per interval. State lives here, on the camera queue; a new run or
// a frame of another size starts afresh.
//
// Each model asks the frame only for what it reads, shrunk as far as its input allows: the crop,
// and the whole frame at half size (at 640x480) for the "back" model's 256 pixels, a quarter for
// the "front" model's 128. A camera frame then converts or decodes little more than that.
class TrackingFaceDetector final : public FaceDetector {
  public:
    // The crop's side, as a multiple of the face box's longer side.
    static constexpr double cropScale = 2.0;
    // The crop is held still until the face's centre moves more than this share of the crop's
    // side from where the crop was placed, or its size changes by more than this share; moving
    // it on every frame makes a still head's ratio jitter more.
    static constexpr double recentreMove = 0.12;
    static constexpr double recentreResize = 0.20;
    // A face box this close (share of the crop's side) to a crop edge inside the frame may be
    // cut off: the face is searched for again on the whole frame.
    static constexpr double edgeMargin = 0.02;
    // A score this far below the one the crop was placed with sends the search to the whole
    // frame too.
    static constexpr double confidenceDrop = 0.2;
    // Frame time between two whole-frame looks with the "back" model, while tracking and while
    // no face is found.
    static constexpr double lookInterval = 10.0;
    // The sampling interval assumed until the pipeline announces one.
    static constexpr double defaultInterval = 0.5;

    // Both models from the folder; absent (with the reason in error) when either is missing.
    [[nodiscard]] static std::unique_ptr<TrackingFaceDetector> load(
        const std::filesystem::path& modelDirectory, std::string* error = nullptr);

    TrackingFaceDetector(std::unique_ptr<BlazeFaceDetector> back,
                         std::unique_ptr<BlazeFaceDetector> front);
    ~TrackingFaceDetector() override;
    TrackingFaceDetector(const TrackingFaceDetector&) = delete;
    TrackingFaceDetector& operator=(const TrackingFaceDetector&) = delete;

    [[nodiscard]] std::string name() const override { return "blazeface-tracking"; }
    // The picture as a frame (tools and tests); the same rules as a delivered frame.
    [[nodiscard]] FaceDetectionResult detect(const cv::Mat& frame) override;
    [[nodiscard]] FaceDetectionResult detectFrame(CaptureFrame& frame) override;
    void beginRun(double interval) override;
    void changeInterval(double interval) override;
    void setCalibrating(bool calibrating) override;

    // Model runs since construction, for tests and benchmarks.
    struct Work {
        long cropRuns = 0;        // "front" on the crop
        long frontFrameRuns = 0;  // "front" on the whole frame, looking for a lost face
        long backFrameRuns = 0;   // "back" on the whole frame
        long acquisitions = 0;    // crops placed after a search of the whole frame
        long recentres = 0;       // crops moved to follow the face
    };
    [[nodiscard]] const Work& work() const { return work_; }
    // Why either model runs through OpenCV DNN rather than our executor ("back: …; front: …");
    // empty when ours runs both.
    [[nodiscard]] std::string openCvReason() const;
    // The crop in frame pixels, absent while no face is tracked.
    [[nodiscard]] std::optional<cv::Rect> crop() const;

  private:
    struct State;
    std::unique_ptr<BlazeFaceDetector> back_;
    std::unique_ptr<BlazeFaceDetector> front_;
    std::unique_ptr<State> state_;
    Work work_;
};

}  // namespace vertavo
