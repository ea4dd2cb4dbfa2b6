// The thread limits set while a program's libraries load, and the user's environment put back.
#include <cstdlib>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/library_thread_limits.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;

// Checks that LibraryThreadLimits::apply() sets each of its variables to 1 and that restore()
// brings back what was there before, even if that was no value at all. Each parameter is one
// starting state, put into every listed variable before apply() runs. Values are read as
// optionals, so that an unset variable and an empty one compare as different.
std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe): one thread
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

struct Before {
    const char* label;
    std::optional<std::string> value;  // nothing: unset
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// Before.
void PrintTo(const Before& before, std::ostream* out) {
    *out << before.label;
}

class LibraryThreadLimitsTest : public ::testing::TestWithParam<Before> {};

TEST_P(LibraryThreadLimitsTest, SetsEveryVariableToOneAndPutsBackWhatWasThere) {
    const std::optional<std::string>& before = GetParam().value;
    // An empty list would let every loop below pass without checking anything.
    ASSERT_FALSE(LibraryThreadLimits::variables().empty());
    std::vector<std::unique_ptr<ScopedEnv>> scoped;
    for (const char* name : LibraryThreadLimits::variables()) {
        // The unset case passes an empty string with the last argument true; the assertion that
        // follows confirms that the variable really is absent.
        scoped.push_back(std::make_unique<ScopedEnv>(
            name, QByteArray::fromStdString(before.value_or("")), !before.has_value()));
        ASSERT_EQ(environment(name), before) << name;
    }

    const LibraryThreadLimits limits = LibraryThreadLimits::apply();
    for (const char* name : LibraryThreadLimits::variables()) {
        EXPECT_EQ(environment(name), std::optional<std::string>("1")) << name;
    }

    limits.restore();
    for (const char* name : LibraryThreadLimits::variables()) {
        EXPECT_EQ(environment(name), before) << name;
    }
}

// The labels become part of the test names, so they must differ and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    UserEnvironments, LibraryThreadLimitsTest,
    ::testing::Values(Before{"unset", std::nullopt}, Before{"empty", std::string()},
                      Before{"more_threads", std::string("8")}, Before{"one", std::string("1")},
                      Before{"not_a_number", std::string("all of them")}),
    [](const ::testing::TestParamInfo<Before>& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace vertavo
