#include <benchmark/benchmark.h>

#include <QFile>
#include <QTemporaryDir>

#include "store/local_data_json.h"
#include "store/local_store.h"

namespace vertavo {
namespace {

constexpr WallTime today = 1'750'000'000.0;

// A full history: 90 days ending today, with a calibration.
LocalData fullHistory() {
    LocalData data;
    data.calibration = Calibration(0.61, QStringLiteral("usb-0000:00:14.0-4"), today - 3600);
    for (int i = LocalData::maximumDays - 1; i >= 0; --i) {
        data.record(DetectionState::good, 7.25, false, today - i * 86400.0);
        data.record(DetectionState::slouching, 3.5, true, today - i * 86400.0);
    }
    return data;
}

// The common case: one analysed frame credited to today's entry, the last of 90.
void recordToday(benchmark::State& state) {
    LocalData data = fullHistory();
    for (auto _ : state) {
        data.record(DetectionState::good, 0.5, false, today);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(recordToday);

// The first frame of a new day: append, sort and drop the oldest entry.
void recordNewDay(benchmark::State& state) {
    LocalData data = fullHistory();
    WallTime day = today;
    for (auto _ : state) {
        day += 86400.0;
        data.record(DetectionState::good, 0.5, false, day);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(recordNewDay);

// Building the JSON object alone, without writing its text.
void buildFullHistoryObject(benchmark::State& state) {
    const LocalData data = fullHistory();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeLocalData(data));
    }
}
BENCHMARK(buildFullHistoryObject);

void encodeFullHistory(benchmark::State& state) {
    const LocalData data = fullHistory();
    for (auto _ : state) {
        benchmark::DoNotOptimize(encodeLocalDataFile(data));
    }
    state.SetBytesProcessed(state.iterations() * encodeLocalDataFile(data)->size());
}
BENCHMARK(encodeFullHistory);

void decodeFullHistory(benchmark::State& state) {
    const QByteArray bytes = *encodeLocalDataFile(fullHistory());
    for (auto _ : state) {
        benchmark::DoNotOptimize(decodeLocalDataFile(bytes));
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(decodeFullHistory);

// The whole save: folder check, encoding, temporary file, flush to disk and replacement.
void saveFullHistory(benchmark::State& state) {
    QTemporaryDir dir;
    const LocalStore store(dir.filePath(QStringLiteral("Orvanta/data.json")));
    const LocalData data = fullHistory();
    for (auto _ : state) {
        if (store.save(data)) {
            state.SkipWithError("save failed");
            break;
        }
    }
    state.counters["fileBytes"] = static_cast<double>(QFile(store.filePath()).size());
}
BENCHMARK(saveFullHistory)->Unit(benchmark::kMicrosecond);

void loadFullHistory(benchmark::State& state) {
    QTemporaryDir dir;
    const LocalStore store(dir.filePath(QStringLiteral("Orvanta/data.json")));
    if (store.save(fullHistory())) {
        state.SkipWithError("save failed");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(store.load());
    }
}
BENCHMARK(loadFullHistory)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace vertavo
