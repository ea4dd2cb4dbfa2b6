// vertavo-replay on composed image folders and videos: the real pipeline, detector and engine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "support/face_sequence.h"
#include "video_input.h"

namespace vertavo {
namespace {

using testing::FaceSequence;
using testing::FaceSequenceComposer;
using testing::FaceSequenceOptions;

// The result of one run of the tool. The raw output is kept beside the parsed lines, so a test can
// also ask for no output at all.
struct ToolRun {
    int status = -1;
    std::vector<QJsonObject> lines;  // every stdout line, parsed
    QByteArray out;
    QString err;
};

ToolRun replay(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(VERTAVO_REPLAY_BINARY), arguments);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(process.waitForFinished(120000));
    // An exit code means something only after a normal exit. A crash becomes -1, which equals
    // neither the 0 nor the 2 that the tests expect.
    ToolRun run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                {},
                process.readAllStandardOutput(),
                QString::fromUtf8(process.readAllStandardError())};
    for (const QByteArray& line : run.out.split('\n')) {
        // The newline at the end of the output leaves an empty last piece, which is not a line.
        if (!line.isEmpty()) {
            // A line that is not a JSON object becomes an empty object and still counts, so stray
            // text shows up in the line counts.
            run.lines.push_back(QJsonDocument::fromJson(line).object());
        }
    }
    return run;
}

FaceSequence uprightOnly(int frames) {
    FaceSequenceOptions options;
    options.uprightFrames = frames;
    options.slouchedFrames = 0;
    options.recoveredFrames = 0;
    return FaceSequenceComposer::uprightSlouchUpright(options);
}

class ReplayVideo : public ::testing::Test {
  protected:
    // Each test has its own directory, deleted with its contents when the fixture goes.
    QTemporaryDir dir;
    // The default sequence with a slouch. A test that wants another one assigns it before calling
    // folder(), which writes whatever is here at that moment.
    FaceSequence sequence = FaceSequenceComposer::uprightSlouchUpright();

    QString folder() {
        const QString path = dir.filePath("frames");
        testing::writeFrames(sequence, path.toStdString());
        return path;
    }
};

// Runs with the default options. The output is one line per reading and then one summary, hence
// one line more than there are frames.
TEST_F(ReplayVideo, ImageFolderGivesTheTimelineWithHints) {
    const ToolRun run = replay({folder()});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("vertavo-replay: face detector: blazeface-tracking"))
        << run.err.toStdString();
    // Default 2 frames a second and 0.5 s between readings: every frame is read.
    ASSERT_EQ(run.lines.size(), sequence.frames.size() + 1);
    std::optional<double> slouchStart;
    std::optional<double> slouchEnd;
    for (std::size_t i = 0; i < sequence.frames.size(); ++i) {
        const QJsonObject& line = run.lines[i];
        EXPECT_DOUBLE_EQ(line["t"].toDouble(), 0.5 * static_cast<double>(i));
        // The hint speaks of the face being visible, not of the posture, so it is the same during
        // the slouch.
        EXPECT_EQ(line["hint"].toString(),
                  "Your face is visible. Stay comfortably upright while we learn your head "
                  "position.");
        const bool slouching = line["state"].toString() == "slouching";
        // Keeps the first slouching time, and below it the first time after that with another
        // state; later changes do not move either.
        if (slouching && !slouchStart) {
            slouchStart = line["t"].toDouble();
        }
        if (!slouching && slouchStart && !slouchEnd) {
            slouchEnd = line["t"].toDouble();
        }
    }
    const double begin = 0.5 * static_cast<double>(sequence.slouchBegin);
    const double end = 0.5 * static_cast<double>(sequence.slouchEnd);
    ASSERT_TRUE(slouchStart && slouchEnd);
    EXPECT_GE(*slouchStart, begin);
    // Three readings of 0.5 s make 1.5 s, and the bound is exclusive: begin, begin + 0.5 and begin
    // + 1.0 pass.
    EXPECT_LT(*slouchStart, begin + 1.5);  // within 3 readings
    EXPECT_GE(*slouchEnd, end);
    EXPECT_LT(*slouchEnd, end + 1.5);
    const QJsonObject summary = run.lines.back()["summary"].toObject();
    EXPECT_TRUE(summary["calibrated"].toBool());
    // One reminder for the whole slouch, not one per slouching reading.
    EXPECT_EQ(summary["nudges"].toInt(), 1);
    EXPECT_EQ(summary["readings"].toInt(), static_cast<int>(sequence.frames.size()));
}

TEST_F(ReplayVideo, CalibrationSamplesEveryHalfSecondThenTheInterval) {
    sequence = uprightOnly(60);  // 15 s at 4 frames a second
    // Frames are 0.25 s apart here, so calibration uses every second frame and the 1.5 s interval
    // every sixth.
    const ToolRun run = replay({folder(), "--fps", "4", "--interval", "1.5", "--detector", "haar"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("face detector: haar"));
    // Makes sure the longer step is really seen. Calibration reads from 0 to 9.5 s, then follow
    // 11, 12.5 and 14 s: 23 readings and the summary.
    ASSERT_GT(run.lines.size(), 22U);
    // 20 calibration readings 0.5 s apart, then 1.5 s apart on the frame time.
    for (std::size_t i = 0; i + 1 < run.lines.size() - 1; ++i) {
        const double step = run.lines[i + 1]["t"].toDouble() - run.lines[i]["t"].toDouble();
        // Reading 19 is the twentieth and completes the calibration, so the step after it is the
        // first long one.
        EXPECT_DOUBLE_EQ(step, i < 19 ? 0.5 : 1.5) << "after reading " << i;
    }
    EXPECT_EQ(run.lines[19]["state"].toString(), "good");
    EXPECT_EQ(run.lines[18]["state"].toString(), "calibrating");
}

TEST_F(ReplayVideo, VideoFileAtItsOwnFrameRate) {
    sequence = uprightOnly(60);
    const QString path = dir.filePath("sequence.avi");
    {
        // The writer lives in its own block: its destructor finishes the file, which must happen
        // before the tool opens it.
        cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 4,
                               {640, 480});
        if (!writer.isOpened()) {
            // Whether this codec is there depends on how OpenCV was built, so its absence skips
            // the test instead of failing it.
            GTEST_SKIP() << "OpenCV here cannot write MJPG video";
        }
        for (const auto& frame : sequence.frames) {
            writer.write(frame.image);
        }
    }
    // No --fps, so the rate has to come from the file. At the 2 frames a second used for folders,
    // these 60 frames would last 30 s and give 60 readings instead of 30. --quiet leaves only the
    // summary line.
    const ToolRun run = replay({path, "--quiet"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_EQ(run.lines.size(), 1U);
    const QJsonObject summary = run.lines.back()["summary"].toObject();
    // 60 frames at 4 a second are 15 s: one reading every other frame.
    EXPECT_EQ(summary["readings"].toInt(), 30);
    EXPECT_TRUE(summary["calibrated"].toBool());
}

TEST_F(ReplayVideo, CadenceFollowsTheCalibrationThatStartsAtTheFirstReading) {
    // The first file does not decode, so the first reading is at 0.5 s; with no face the
    // calibration times out 45 s after it, and only then does the interval take over.
    const QString path = dir.filePath("faceless");
    ASSERT_TRUE(QDir().mkpath(path));
    {
        // The block closes the file, and so flushes it, before the tool runs.
        QFile f(path + "/frame-0000.png");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    const cv::Mat blank(48, 64, CV_8UC3, cv::Scalar::all(120));
    // At 2 frames a second the last of these stands at 50 s, late enough for the reading expected
    // at 47.5 s.
    for (int i = 1; i <= 100; ++i) {
        // Numbers padded with zeros keep the order by name equal to the order in time.
        const QString name = QString("%1/frame-%2.png").arg(path).arg(i, 4, 10, QChar('0'));
        ASSERT_TRUE(cv::imwrite(name.toStdString(), blank));
    }
    const ToolRun run = replay({path, "--interval", "2", "--detector", "haar"});
    ASSERT_EQ(run.status, 0) << run.err.toStdString();
    ASSERT_GT(run.lines.size(), 3U);
    std::size_t failed = 0;
    // Looks for the first failed state; the check after the loop stops the test if there is none,
    // before the line is used.
    while (failed < run.lines.size() && run.lines[failed]["state"] != "calibrationFailed") {
        ++failed;
    }
    ASSERT_LT(failed, run.lines.size());
    // The undecodable frame gives no reading but still takes up its 0.5 s.
    EXPECT_DOUBLE_EQ(run.lines[0]["t"].toDouble(), 0.5);
    // 0.5 + 45: counted from the first reading. Counted from the start of the input it would be
    // 45.0.
    EXPECT_DOUBLE_EQ(run.lines[failed]["t"].toDouble(), 45.5);
    // The reading after the failure is the first at the 2 s interval: 45.5 + 2.
    EXPECT_DOUBLE_EQ(run.lines[failed + 1]["t"].toDouble(), 47.5);
}

TEST_F(ReplayVideo, UnreadableInputsFailWithStatusTwoAndNoOutput) {
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString garbage = dir.filePath("garbage.mp4");
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a video");
    }
    // Image files that do not decode: no frame gives a reading.
    const QString undecodable = dir.filePath("undecodable");
    ASSERT_TRUE(QDir().mkpath(undecodable));
    for (const char* name : {"a.png", "b.jpg"}) {
        QFile f(undecodable + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    // Beside the four unreadable inputs: a rate of zero, an unknown detector, a video input
    // together with --ratios, and options without any input.
    for (const QStringList& arguments :
         {QStringList{dir.filePath("missing")}, QStringList{empty}, QStringList{garbage},
          QStringList{undecodable}, QStringList{folder(), "--fps", "0"},
          QStringList{folder(), "--detector", "dlib"}, QStringList{folder(), "--ratios", garbage},
          QStringList{"--fps", "2"}}) {
        const ToolRun run = replay(arguments);
        EXPECT_EQ(run.status, 2) << arguments.join(' ').toStdString() << "\n"
                                 << run.err.toStdString();
        // Not even a summary, so a script reading the output cannot take a failed run for an empty
        // one.
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        EXPECT_TRUE(run.err.contains("vertavo-replay: ")) << run.err.toStdString();
    }
}

TEST(SplitVideoArguments, SeparatesTheVideoFormFromTheSharedOptions) {
    // "-0.2" belongs to --tolerance although it starts with a dash, so "clip.mp4" is the only
    // input.
    const VideoArguments a =
        splitVideoArguments({"--tolerance", "-0.2", "clip.mp4", "--fps", "5", "--quiet"});
    ASSERT_FALSE(a.error) << *a.error;
    EXPECT_EQ(a.input, "clip.mp4");
    EXPECT_EQ(a.fps, 5.0);
    EXPECT_EQ(a.detector, FaceDetectorKind::tracking);
    // --fps and its value are taken out, and the input is added at the end as the value of
    // --ratios, so the shared options see a complete command line.
    EXPECT_EQ(a.remaining,
              (std::vector<std::string>{"--tolerance", "-0.2", "--quiet", "--ratios", "clip.mp4"}));

    const VideoArguments ratios = splitVideoArguments({"--ratios", "r.txt", "--interval", "1"});
    EXPECT_FALSE(ratios.error);
    // Without a video input the arguments pass through unchanged and in order.
    EXPECT_FALSE(ratios.input);
    EXPECT_EQ(ratios.remaining, (std::vector<std::string>{"--ratios", "r.txt", "--interval", "1"}));

    EXPECT_TRUE(splitVideoArguments({"a.mp4", "b.mp4"}).error);
    EXPECT_TRUE(splitVideoArguments({"a.mp4", "--fps"}).error);
    // A shared option without its value is named, not handed the input path instead.
    EXPECT_EQ(splitVideoArguments({"a.mp4", "--interval"}).error, "--interval needs a value");
    // "inf" reads as a number but is no usable frame rate.
    EXPECT_TRUE(splitVideoArguments({"a.mp4", "--fps", "inf"}).error);
    // With --help the zero rate is not reported, so asking for help works beside a bad value.
    EXPECT_FALSE(splitVideoArguments({"a.mp4", "--fps", "0", "--help"}).error);
    EXPECT_EQ(splitVideoArguments({"a.mp4", "--detector", "blazeface"}).detector,
              FaceDetectorKind::blazeFace);
    EXPECT_EQ(splitVideoArguments({"a.mp4", "--detector", "haar"}).detector,
              FaceDetectorKind::haar);
    // Detector names must match exactly; a near miss is an error and does not fall back to the
    // default.
    EXPECT_TRUE(splitVideoArguments({"a.mp4", "--detector", "tracker"}).error);
}

}  // namespace
}  // namespace vertavo
