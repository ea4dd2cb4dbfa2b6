#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>

#include "core/posture_engine.h"

namespace vertavo {
namespace {

constexpr WallTime start = 800'000'000.0;

// Readings that stay steady enough to calibrate.
constexpr std::array<double, 20> steady = {1.00, 1.02, 0.98, 1.01, 0.99, 1.03, 0.97,
                                           1.00, 1.02, 0.98, 1.01, 0.99, 1.00, 1.04,
                                           0.96, 1.00, 1.01, 0.99, 1.02, 0.98};

// One calibrating step, averaged over whole calibrations: each twentieth step completes the
// calibration (sorting a copy of the readings) and the next one begins a new calibration.
void calibratingStep(benchmark::State& state) {
    PostureEngine engine;
    const PostureSettings settings;
    WallTime now = start;
    std::size_t i = 0;
    for (auto _ : state) {
        if (i == 0) {
            engine.beginCalibration(now);
        }
        now += 0.5;
        benchmark::DoNotOptimize(engine.sample(steady[i], now, settings));
        i = (i + 1) % steady.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(calibratingStep);

// The completing step alone; it includes copying an engine that holds 19 readings.
void completingCalibrationStep(benchmark::State& state) {
    PostureEngine prepared;
    const PostureSettings settings;
    prepared.beginCalibration(start);
    for (std::size_t i = 0; i + 1 < steady.size(); ++i) {
        prepared.sample(steady[i], start + 0.5 * static_cast<double>(i), settings);
    }
    for (auto _ : state) {
        PostureEngine engine = prepared;
        benchmark::DoNotOptimize(engine.sample(steady.back(), start + 10, settings));
    }
}
BENCHMARK(completingCalibrationStep);

// A monitoring step over a stream that goes upright, slumps, wavers in the band, recovers
// and loses the face, so every branch of the classification is taken.
void monitoringStep(benchmark::State& state) {
    constexpr std::array<double, 16> stream = {1.00, 0.99, 0.70, 0.68, 0.72, 0.86, 0.85, 0.70,
                                               0.88, 0.90, 1.01, 0.00, 0.98, 0.80, 1.00, 1.02};
    PostureEngine engine(1.0);
    const PostureSettings settings;
    WallTime now = start;
    std::size_t i = 0;
    for (auto _ : state) {
        now += 0.5;
        benchmark::DoNotOptimize(engine.sample(stream[i], now, settings));
        i = (i + 1) % stream.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(monitoringStep);

}  // namespace
}  // namespace vertavo
