/*
 * Turns a text file of "t ratio" lines into a list of timed readings, all or nothing. The file is
 * loaded whole, then cut into lines, trimmed and split into fields, and each field must convert
 * completely to a finite number. The pieces are views into the loaded text, which therefore has to
 * outlive the parsing. Problems are returned in the result's error, first with a line number and
 * then with the path in front, so a caller checks error before using the readings.
 */
#include "ratio_file_reader.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace vertavo {

namespace {

// The newline is absent because lines are already split at it; '\r' is here so that files with
// CRLF endings parse the same.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isSpace(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !isSpace(line[i])) {
            ++i;
        }
        // False only after trailing spaces, which would otherwise add an empty field.
        if (i > begin) {
            out.push_back(line.substr(begin, i - begin));
        }
    }
    return out;
}

// The offending text for an error message; control bytes are shown as \xNN so that a damaged
// file cannot send terminal escapes through stderr.
std::string quoted(std::string_view text) {
    constexpr std::size_t shown = 40;
    std::string out;
    for (const char c : text.substr(0, shown)) {
        // Where char is signed, bytes of UTF-8 text are negative and would pass the test for
        // control bytes without this cast.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned>(byte));
            out += escaped;
        } else {
            out += c;
        }
    }
    return "\"" + out + (text.size() > shown ? "…" : "") + "\"";
}

}  // namespace

std::optional<double> parseFiniteNumber(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value, std::chars_format::general);
    // from_chars stops at the first character it cannot use, so "1.5x" is caught by the end check.
    // It also accepts "inf" and "nan", which isfinite turns away.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

RatioFile parseRatios(std::string_view text) {
    RatioFile file;
    std::optional<double> previous;
    std::size_t lineNumber = 0;
    // Empty text still passes once, as a blank line, and gives no readings and no error.
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        const std::size_t newline = text.find('\n');
        const std::string_view raw = text.substr(0, newline);
        text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
        const std::string_view line = trim(raw);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Drops the readings gathered so far, so an error never comes with a partial list.
        auto fail = [&](const std::string& what) {
            file.readings.clear();
            file.error = "line " + std::to_string(lineNumber) + ": " + what;
            return file;
        };
        const std::vector<std::string_view> parts = fields(line);
        if (parts.size() != 2) {
            return fail("expected \"t ratio\" (two fields), got " + quoted(line));
        }
        const std::optional<double> t = parseFiniteNumber(parts[0]);
        if (!t) {
            return fail("t must be a finite number of seconds, got " + quoted(parts[0]));
        }
        // An equal t is refused too: 2.0 after 2.0 fails. The first reading has nothing to follow,
        // so it may even be negative.
        if (previous && !(*t > *previous)) {
            return fail("t must increase, but " + std::string(parts[0]) +
                        " does not follow the previous reading's t " + jsonNumber(*previous));
        }
        ReplayReading reading;
        reading.t = *t;
        // A "-" keeps the reading, with its time but no ratio.
        if (parts[1] != "-") {
            reading.ratio = parseFiniteNumber(parts[1]);
            if (!reading.ratio) {
                return fail("ratio must be a finite number or \"-\", got " + quoted(parts[1]));
            }
        }
        previous = t;
        file.readings.push_back(reading);
    }
    return file;
}

RatioFile readRatioFile(const std::string& path) {
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    if (in && !std::filesystem::is_directory(path, ignored)) {
        bytes << in.rdbuf();
    }
    // An empty file is not an error here: copying nothing marks the output stream as failed, not
    // the input.
    if (!in || in.bad() || std::filesystem::is_directory(path, ignored)) {
        RatioFile file;
        file.error = path + ": cannot be read";
        return file;
    }
    RatioFile file = parseRatios(bytes.str());
    if (file.error) {
        // Depends on every parse error starting with the five characters "line ", as fail() writes
        // them.
        file.error = path + ":" + file.error->substr(5);  // "line 7: …" → "path:7: …"
    }
    return file;
}

}  // namespace vertavo
