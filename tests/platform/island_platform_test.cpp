// The choice of the windowing platform, made before the application object exists.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/island_platform.h"
#include "platform/scoped_env.h"

namespace vertavo {
namespace {

using testing::ScopedEnv;

// Checks two decisions that are taken from environment variables: whether to switch Qt to xcb, and
// whether the desktop shows its banners in the island's place. Each test writes the variables anew
// for every row of its table. For the first decision this is needed, because
// chooseIslandPlatform() itself changes QT_QPA_PLATFORM when it says yes.
TEST(IslandPlatformTest, ChoosesXcbOnlyInAWaylandSessionWithAnXServer) {
    struct Case {
        const char* name;
        const char* platform;
        const char* wayland;
        const char* session;
        const char* display;
        bool chooses;
    };
    // Absent settings are written as empty strings, not unset, so an empty DISPLAY has to count as
    // having no X server.
    const std::vector<Case> cases = {
        {"wayland with XWayland", "", "wayland-0", "wayland", ":0", true},
        {"wayland session variable only", "", "", "wayland", ":1", true},
        {"wayland without an X server", "", "wayland-0", "wayland", "", false},
        {"plain X11", "", "", "x11", ":0", false},
        {"explicit platform kept", "offscreen", "wayland-0", "wayland", ":0", false},
    };
    const ScopedEnv platform("QT_QPA_PLATFORM", {});
    const ScopedEnv wayland("WAYLAND_DISPLAY", {});
    const ScopedEnv session("XDG_SESSION_TYPE", {});
    const ScopedEnv display("DISPLAY", {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("QT_QPA_PLATFORM", c.platform);
        qputenv("WAYLAND_DISPLAY", c.wayland);
        qputenv("XDG_SESSION_TYPE", c.session);
        qputenv("DISPLAY", c.display);
        EXPECT_EQ(chooseIslandPlatform(), c.chooses);
        // A refusal must leave the variable as it was: the last row still expects offscreen, the
        // other refusals an empty value.
        EXPECT_EQ(qgetenv("QT_QPA_PLATFORM"),
                  c.chooses ? QByteArray("xcb") : QByteArray(c.platform));
    }
}

TEST(IslandPlatformTest, BannersShareTheIslandPlaceOnlyOnGnome) {
    // The expected results call for whole entries of a colon-separated list, compared without
    // regard to case: ubuntu:GNOME and gnome match, while GNOME-Flashback does not, although it
    // begins with the same word.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"GNOME", true},
        {"ubuntu:GNOME", true},
        {"GNOME-Classic:GNOME", true},
        {"gnome", true},
        {"KDE", false},
        {"XFCE", false},
        {"X-Cinnamon", false},
        {"GNOME-Flashback", false},
        {"", false},
    };
    const ScopedEnv desktop("XDG_CURRENT_DESKTOP", {});
    for (const auto& [value, shares] : cases) {
        SCOPED_TRACE(value);
        qputenv("XDG_CURRENT_DESKTOP", value);
        EXPECT_EQ(desktopBannersInIslandPlace(), shares);
    }
}

}  // namespace
}  // namespace vertavo
