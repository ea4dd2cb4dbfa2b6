// Runs the simulated week of use through the real monitor and prints the heap in use after the
// first and after the last day. The history gains six days in between (a few hundred bytes in
// the monitor, as much again in the script's own expectations); growth beyond a few kilobytes
// means something piles up per reading or per save. Exits with 1 then, or if the week itself
// broke a rule.
//
//   vertavo_week_memory_bench [TIME_ZONE]
//
// Without AddressSanitizer the figures come from mallinfo2(), which counts the blocks the
// C library keeps in its per-thread cache as in use; run it with
// GLIBC_TUNABLES=glibc.malloc.tcache_count=0 for figures that are not that cache's noise.

#include <malloc.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <vector>

#include "monitor/simulated_week.h"

#if defined(__SANITIZE_ADDRESS__)
#define VERTAVO_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VERTAVO_ASAN 1
#endif
#endif

#ifdef VERTAVO_ASAN
// The allocator's own count, from the sanitizer's runtime (its header is not always installed).
// NOLINTNEXTLINE(bugprone-reserved-identifier)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr long long allowedGrowth = 4096;

// Bytes the program holds on the heap now. Under AddressSanitizer its allocator counts them
// (freed blocks waiting in quarantine excluded); otherwise the C library's arena figures.
long long heapInUse() {
#ifdef VERTAVO_ASAN
    return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#endif
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::optional<vertavo::testing::ZoneOverride> zone;
    if (argc > 1) {
        zone.emplace(argv[1]);
    }
    const auto dir = vertavo::testing::makeScratchFolder();
    const QString file = dir->filePath(QStringLiteral("Orvanta/data.json"));
    vertavo::testing::SimulatedWeek week(file, 2026, 6, 18);
    std::vector<long long> heap;
    week.onDayEnd = [&](int /*day*/) { heap.push_back(heapInUse()); };
    heap.reserve(7);
    week.run();
    if (heap.size() != 7) {
        std::printf("the week ended after %zu days\n", heap.size());
        return 1;
    }
    const long long afterFirst = heap.front();
    const long long afterLast = heap.back();

    const vertavo::testing::WeekFigures& f = week.figures();
    const long long growth = afterLast - afterFirst;
    std::printf("readings %lld, ticks %lld, saves %d, reminders %d, days %zu, file %lld bytes\n",
                static_cast<long long>(f.readings), static_cast<long long>(f.ticks), f.saves,
                f.nudges, week.finalData().days.size(), static_cast<long long>(f.fileBytes));
    std::printf("heap in use at the end of each day:");
    for (const long long bytes : heap) {
        std::printf(" %lld", bytes);
    }
    std::printf(
        "\nheap in use after day 1: %lld bytes, after day 7: %lld bytes, growth %lld bytes\n",
        afterFirst, afterLast, growth);
    for (const std::string& problem : week.problems()) {
        std::printf("problem: %s\n", problem.c_str());
    }
    return week.problems().empty() && growth <= allowedGrowth ? 0 : 1;
}
