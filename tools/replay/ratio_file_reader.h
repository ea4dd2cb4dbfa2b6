#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "replay_timeline.h"

namespace vertavo {

// The readings of a ratio file, or the first problem found (naming its line).
struct RatioFile {
    std::vector<ReplayReading> readings;
    std::optional<std::string> error;
};

// One reading per line: "t ratio", t in seconds (finite, increasing), ratio a finite number or
// "-" for no reading. Blank lines and lines starting with "#" are skipped.
[[nodiscard]] RatioFile parseRatios(std::string_view text);
// Reads and parses the file at `path`; errors begin with the path ("ratios.txt:7: …").
[[nodiscard]] RatioFile readRatioFile(const std::string& path);

// A whole finite number in JSON-compatible notation (also used for command-line values).
[[nodiscard]] std::optional<double> parseFiniteNumber(std::string_view text);

}  // namespace vertavo
