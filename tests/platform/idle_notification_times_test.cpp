// The compositor's idled and resumed events turned into idle seconds, on an injected uptime.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/idle_notification_times.h"

namespace vertavo {
namespace {

// Plays scripted sequences of events into IdleNotificationTimes and checks the idle seconds it
// reads at given uptimes. Each case gets a fresh object with a timeout of ten seconds, so nothing
// carries over, and its steps run in order because a reading depends on the events before it.
// Uptimes are plain numbers, so no real time has to pass.
TEST(IdleNotificationTimes, IdleSinceTheIdledMomentMinusTheTimeoutAndZeroAfterInput) {
    enum class Event { idled, resumed, read };
    struct Step {
        Event event;
        double uptime;
        double seconds;  // expected reading for Event::read
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // With a timeout of 10, idled at 1010 puts the last input at 1000, so a reading at 1300 gives
    // 300. After idled at 1600, a reading at 1605 gives 5 + 10 = 15. A reading at 1005, before the
    // idled moment, gives 10 and not 5.
    const Case cases[] = {
        {"no event yet: below the timeout, read as 0",
         {{Event::read, 1000, 0}, {Event::read, 1009.9, 0}}},
        {"idled: the timeout plus the time since",
         {{Event::idled, 1010, 0}, {Event::read, 1010, 10}, {Event::read, 1300, 300}}},
        {"resumed: 0 at once",
         {{Event::idled, 1010, 0},
          {Event::read, 1200, 200},
          {Event::resumed, 1201, 0},
          {Event::read, 1201, 0},
          {Event::read, 1210, 0}}},
        {"idled again: counted from the new moment",
         {{Event::idled, 1010, 0},
          {Event::resumed, 1500, 0},
          {Event::idled, 1600, 0},
          {Event::read, 1605, 15}}},
        {"a reading stamped before the idled moment keeps the timeout",
         {{Event::idled, 1010, 0}, {Event::read, 1005, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IdleNotificationTimes times(10.0);
        for (const Step& step : c.steps) {
            switch (step.event) {
                case Event::idled:
                    times.idled(step.uptime);
                    break;
                case Event::resumed:
                    times.resumed();
                    break;
                case Event::read:
                    EXPECT_DOUBLE_EQ(times.idleSeconds(step.uptime), step.seconds)
                        << "at " << step.uptime;
                    break;
            }
        }
    }
}

}  // namespace
}  // namespace vertavo
