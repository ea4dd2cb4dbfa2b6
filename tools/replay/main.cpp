// vertavo-replay: the posture engine and the daily history on a recorded stream of readings.
#include <iostream>
#include <string>
#include <vector>

#include "ratio_file_reader.h"
#include "replay_options.h"
#include "replay_timeline.h"
#include "video_input.h"

// The module the vertavo-replay executable loads (platform/linux/program_launcher.h).
extern "C" __attribute__((visibility("default"))) int vertavo_program_main(int argc, char** argv) {
    using namespace vertavo;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const VideoArguments video = splitVideoArguments(arguments);
    if (video.error) {
        std::cerr << "vertavo-replay: " << *video.error << '\n'
                  << replayUsage() << videoReplayUsage();
        return 2;
    }
    const ParsedReplayOptions parsed = parseReplayOptions(video.remaining);
    if (parsed.options.help) {
        std::cout << replayHelp() << videoReplayHelp();
        return 0;
    }
    if (parsed.error) {
        std::cerr << "vertavo-replay: " << *parsed.error << '\n'
                  << replayUsage() << videoReplayUsage();
        return 2;
    }
    const ResolvedSettings settings = resolveSettings(parsed.options);
    if (settings.error) {
        std::cerr << "vertavo-replay: " << *settings.error << '\n';
        return 2;
    }
    // Every reading is read before anything is printed, so bad input leaves stdout empty.
    // Other inputs (video, images) produce the same readings and join here.
    const RatioFile input = video.input ? readVideoReadings(video, settings.settings, std::cerr)
                                        : readRatioFile(parsed.options.ratiosPath);
    if (input.error) {
        std::cerr << "vertavo-replay: " << *input.error << '\n';
        return 2;
    }
    ReplayTimeline timeline(settings.settings, ReplayTimeline::defaultStart(),
                            QTimeZone::systemTimeZone(), video.input.has_value());
    runReplay(input.readings, timeline, parsed.options.quiet, std::cout);
    std::cout.flush();
    return std::cout ? 0 : 1;
}
