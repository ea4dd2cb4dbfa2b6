#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/posture_settings.h"

namespace vertavo {

// The command line of vertavo-replay.
struct ReplayOptions {
    std::string ratiosPath;
    std::optional<double> interval;
    std::optional<double> tolerance;
    std::optional<int> threshold;
    std::optional<double> cooldown;
    std::optional<std::string> settingsPath;
    bool quiet = false;
    bool help = false;
};

struct ParsedReplayOptions {
    ReplayOptions options;
    std::optional<std::string> error;
};

// Parses the arguments after the program name. --help wins over anything else.
[[nodiscard]] ParsedReplayOptions parseReplayOptions(const std::vector<std::string>& arguments);

// The settings of the run: those of --settings (read with the data file's own decoder) or the
// defaults, then the flags on top. Fails with a description when the file cannot be used.
struct ResolvedSettings {
    PostureSettings settings;
    std::optional<std::string> error;
};
[[nodiscard]] ResolvedSettings resolveSettings(const ReplayOptions& options);

[[nodiscard]] const char* replayUsage();
[[nodiscard]] const char* replayHelp();

}  // namespace vertavo
