// Frames per second through vertavo-replay's video form: file session, pipeline, detector.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <filesystem>
#include <opencv2/videoio.hpp>
#include <sstream>

#include "support/face_sequence.h"
#include "video_input.h"

namespace {

namespace fs = std::filesystem;

// 40 composed frames, written once as an image folder and as a 30 fps MJPG video.
struct Inputs {
    // The process id in the name keeps two benchmarks running at once from overwriting or removing
    // each other's files.
    fs::path root;
    fs::path folder;
    fs::path video;
    std::size_t frames = 0;

    // The constructor does not create the root itself, so the video depends on writeFrames having
    // made the folders first. The writer is local: its file is finished when the constructor ends,
    // before a benchmark can read it.
    Inputs() {
        root = fs::temp_directory_path() / ("vertavo-replay-bench-" + std::to_string(::getpid()));
        folder = root / "frames";
        video = root / "sequence.avi";
        vertavo::testing::FaceSequenceOptions options;
        options.uprightFrames = 25;
        options.slouchedFrames = 15;
        options.recoveredFrames = 0;
        const auto sequence = vertavo::testing::FaceSequenceComposer::uprightSlouchUpright(options);
        frames = sequence.frames.size();
        vertavo::testing::writeFrames(sequence, folder);
        cv::VideoWriter writer(video.string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30,
                               {640, 480});
        for (const auto& f : sequence.frames) {
            writer.write(f.image);
        }
    }
    // The error_code form reports a failed removal instead of throwing, and the result is ignored:
    // an exception leaving a destructor would end the program.
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

// Built on the first call and shared by the benchmarks after that; the folder is removed when the
// program exits.
const Inputs& inputs() {
    static const Inputs instance;
    return instance;
}

// One iteration reads the whole folder or video. The arguments are built before the loop, so
// composing and writing the frames is not timed.
void replay(benchmark::State& state, bool video, const char* detector) {
    vertavo::VideoArguments arguments = vertavo::splitVideoArguments(
        {(video ? inputs().video : inputs().folder).string(), "--detector", detector});
    std::size_t readings = 0;
    for (auto _ : state) {
        std::ostringstream log;
        const vertavo::RatioFile result =
            vertavo::readVideoReadings(arguments, vertavo::PostureSettings{}, log);
        if (result.error) {
            // The benchmark library requires leaving the loop after this call, hence the return.
            state.SkipWithError(result.error->c_str());
            return;
        }
        readings = result.readings.size();
    }
    // Frames of the input, not readings, over wall time: 10 iterations of 40 frames in 2 s give
    // 200 frames/s.
    state.counters["frames/s"] = benchmark::Counter(
        static_cast<double>(inputs().frames) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate);
    state.counters["readings"] = static_cast<double>(readings);
}

// Image folder at 2 frames a second: every frame is analysed.
BENCHMARK_CAPTURE(replay, folder_tracking, false, "tracking")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(replay, folder_blazeface, false, "blazeface")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(replay, folder_haar, false, "haar")->Unit(benchmark::kMillisecond)->UseRealTime();
// Video at 30 frames a second: one frame in 15 is analysed, the rest are skipped.
BENCHMARK_CAPTURE(replay, video30_tracking, true, "tracking")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Skipped frames count in frames/s as well, so compare this with the other video run, not with the
// folder ones.
BENCHMARK_CAPTURE(replay, video30_blazeface, true, "blazeface")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
