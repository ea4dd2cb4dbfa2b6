// The program's tray item in the real shells: it appears, a click on it opens the popover by the
// item (within reach of it, on the screen, off the panel), and a click elsewhere on the desktop
// closes it. Without a tray the window stands in, and gives way once a tray appears.
#include <QDBusArgument>
#include <QDBusReply>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QStringList>
#include <algorithm>
#include <iostream>

#include <gtest/gtest.h>

#include "app/program_files.h"
#include "app/shell_session.h"
#include "app/vertavo_process.h"

namespace vertavo::testing {
namespace {

constexpr int kWaitMs = 10000;
// How near the popover must be to the item for the user to see it as the item's.
constexpr int kNearItem = 48;
// How long a double click in GNOME may go unanswered before the test tries again.
constexpr int kRetryAfterMs = 4000;
constexpr int kRetries = 3;

// Gap between two rectangles: 0 when they touch or overlap.
int distance(const QRect& a, const QRect& b) {
    const int dx = std::max({0, a.left() - b.right() - 1, b.left() - a.right() - 1});
    const int dy = std::max({0, a.top() - b.bottom() - 1, b.top() - a.bottom() - 1});
    return std::max(dx, dy);
}

std::string text(const QRect& r) {
    return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) +
           "x" + std::to_string(r.height());
}

class TrayShellTest : public ::testing::TestWithParam<Shell> {
  protected:
    void SetUp() override {
        session = sharedShellOrSkip(GetParam());
        if (session == nullptr) {
            return;
        }
        session->clearProgramData();
        ASSERT_TRUE(writeJsonFile(session->dataFile(), dataFileObject(QJsonObject(), true, false)));
        app = std::make_unique<VertavoProcess>(*session);
    }

    void TearDown() override {
        if (app && app->running()) {
            const CommandResult quit = app->command({QStringLiteral("--quit")});
            EXPECT_TRUE(quit.succeeded()) << quit.describe();
            EXPECT_TRUE(app->waitForExit(kWaitMs));
        }
    }

    // The program's visible windows other than those in `except`.
    std::vector<ShellWindow> windowsBut(const std::vector<ShellWindow>& except) const {
        std::vector<ShellWindow> found;
        for (const ShellWindow& w : session->windowsOf(app->pid())) {
            if (std::none_of(except.begin(), except.end(), [&](const ShellWindow& e) {
                    return e.geometry == w.geometry && e.title == w.title;
                })) {
                found.push_back(w);
            }
        }
        return found;
    }

    // The program's item, once it is shown and its place has settled.
    std::optional<QRect> itemPlace() const {
        std::optional<QRect> place;
        pollUntil(
            [&] {
                const std::optional<QRect> now = session->trayItemRect();
                const bool settled = now && now == place;
                place = now;
                return settled;
            },
            kWaitMs, 200);
        return place;
    }

    // Activates the item as a user does: a click on Plasma, a double click on GNOME, whose
    // extension opens the item's menu on a single click.
    QString activate(const QRect& item) const {
        return GetParam() == Shell::plasma ? session->click(item.center())
                                           : session->doubleClick(item.center());
    }

    // Whether GNOME shows a menu of its top bar (the item's, after a single click).
    bool gnomeMenuOpen() const {
        if (GetParam() == Shell::plasma) {
            return false;
        }
        const auto open = session->gnomeEval(QStringLiteral(
            "!!(Main.panel.menuManager.activeMenu && Main.panel.menuManager.activeMenu.isOpen)"));
        return open && open->toBool();
    }

    // Opens the popover from the item; returns the window that opened.
    std::optional<ShellWindow> openPopover(const QRect& item,
                                           const std::vector<ShellWindow>& before) {
        std::optional<ShellWindow> popover;
        const QString error = activate(item);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        // On a loaded machine GNOME may take the two clicks for two single ones and open the
        // item's menu instead, or see neither: then the menu is closed and the item activated
        // once more, a few times at most.
        int retries = 0;
        QElapsedTimer waited;
        waited.start();
        pollUntil(
            [&] {
                if (retries < kRetries && (gnomeMenuOpen() || (GetParam() != Shell::plasma &&
                                                               waited.elapsed() > kRetryAfterMs))) {
                    ++retries;
                    waited.restart();
                    (void)session->gnomeEval(
                        QStringLiteral("Main.panel.menuManager.activeMenu && "
                                       "Main.panel.menuManager.activeMenu.close()"));
                    const QString again = activate(item);
                    EXPECT_TRUE(again.isEmpty()) << again.toStdString();
                }
                // The popover, not the clear window the program may lay under it.
                const auto added = windowsBut(before);
                const auto smallest = std::min_element(
                    added.begin(), added.end(), [](const ShellWindow& a, const ShellWindow& b) {
                        return a.geometry.width() * a.geometry.height() <
                               b.geometry.width() * b.geometry.height();
                    });
                if (smallest != added.end()) {
                    popover = *smallest;
                }
                return popover.has_value();
            },
            kWaitMs + kRetries * kRetryAfterMs, 100);
        return popover;
    }

    ShellSession* session = nullptr;
    std::unique_ptr<VertavoProcess> app;
};

TEST_P(TrayShellTest, AClickOnTheItemOpensThePopoverByItAndAClickElsewhereClosesIt) {
    if (!session->hasTray()) {
        GTEST_SKIP() << "no tray in this shell";
    }
    ASSERT_TRUE(app->launch().isEmpty());
    ASSERT_TRUE(app->waitForStatus([](const QJsonObject&) { return true; }, 30000))
        << "the program never answered --status; it printed: " << app->output().toStdString();
    const std::optional<QRect> item = itemPlace();
    ASSERT_TRUE(item) << "the item never appeared; output " << app->output().toStdString();
    std::cout << shellName(GetParam()) << ": item at " << text(*item) << "\n";
    const std::optional<QRect> panel = session->panelRect();
    ASSERT_TRUE(panel);
    const QRect screen(QPoint(0, 0), session->screenSize());

    // Twice, to see it open again after it closed, and then closed by the item itself. (A
    // click on the shell's own panel is not tried: the panel lies above every X window and such
    // a click leaves the X focus where it is, so nothing tells an Xwayland client of it.)
    for (const int round : {1, 2}) {
        SCOPED_TRACE(round);
        const std::vector<ShellWindow> before = session->windowsOf(app->pid());
        const std::optional<ShellWindow> popover = openPopover(*item, before);
        ASSERT_TRUE(popover) << "no popover; GNOME's menu " << (gnomeMenuOpen() ? "open" : "closed")
                             << "; windows" << describe(session->windows())
                             << "\nthe program printed: " << app->output().toStdString();
        const QRect place = popover->geometry;
        std::cout << "  popover at " << text(place) << ", " << distance(place, *item)
                  << " px from the item\n";
        EXPECT_TRUE(screen.contains(place)) << text(place);
        EXPECT_FALSE(place.intersects(*panel)) << text(place) << " over the panel " << text(*panel);
        EXPECT_LE(distance(place, *item), kNearItem) << text(place) << " item " << text(*item);

        // On the bare desktop, away from the item, the popover and the panel.
        const QPoint away(screen.width() / 4, screen.height() / 2);
        ASSERT_FALSE(place.contains(away));
        // The clear window takes clicks once Xwayland has drawn it, a moment after it is
        // shown; a click before that reaches the bare desktop, where it does no harm.
        const bool closed = pollUntil(
            [&] {
                const QString error = session->click(away);
                EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                return pollUntil([&] { return windowsBut(before).empty(); }, 1000, 100);
            },
            kWaitMs, 0);
        EXPECT_TRUE(closed) << "still open after clicks on the desktop"
                            << describe(session->windows());
        // A popover left open would be closed by the next round's click instead of opened.
        if (!windowsBut(before).empty()) {
            return;
        }
    }

    // Escape closes it, where the shell gave it the keyboard: on Plasma. GNOME keeps the keys
    // for its top bar after the click on the item, though the popover is the focused window.
    if (GetParam() == Shell::plasma) {
        const std::vector<ShellWindow> before = session->windowsOf(app->pid());
        ASSERT_TRUE(openPopover(*item, before)) << describe(session->windows());
        constexpr int kEscape = 1;  // the Linux key code
        const QString error = session->pressKey(kEscape);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        EXPECT_TRUE(pollUntil([&] { return windowsBut(before).empty(); }, kWaitMs, 100))
            << "still open after Escape" << describe(session->windows());
    }

    // Activating the item again while the popover is open closes it, and only that. Not tried
    // on Plasma: there the click on the item may take the focus first, which closes the
    // popover, and the activation after it opens it again.
    if (GetParam() == Shell::plasma) {
        return;
    }
    const std::vector<ShellWindow> before = session->windowsOf(app->pid());
    ASSERT_TRUE(openPopover(*item, before)) << describe(session->windows());
    const QString error = activate(*item);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_TRUE(pollUntil([&] { return windowsBut(before).empty(); }, kWaitMs, 100))
        << "still open after the item was activated again" << describe(session->windows());
}

TEST_P(TrayShellTest, WithoutATrayTheWindowStandsInAndGivesWayWhenATrayComes) {
    if (GetParam() != Shell::gnome) {
        GTEST_SKIP() << "this shell has a tray";
    }
    ASSERT_TRUE(app->launch().isEmpty());
    auto window = [&] {
        const auto windows = session->windowsOf(app->pid());
        return std::any_of(windows.begin(), windows.end(), [](const ShellWindow& w) {
            return w.title == QLatin1String("Vertavo");
        });
    };
    ASSERT_TRUE(pollUntil(window, 20000, 200))
        << "no window titled Vertavo" << describe(session->windows());

    // The user turns on the tray extension.
    const QString error = session->setAppIndicator(true);
    ASSERT_TRUE(error.isEmpty()) << error.toStdString();
    auto items = [&] {
        const auto found =
            session->gnomeEval(QStringLiteral("Object.keys(Main.panel.statusArea).filter(k => "
                                              "k.startsWith('appindicator-')).length"));
        return found ? found->toInt() : 0;
    };
    EXPECT_TRUE(pollUntil([&] { return items() > 0; }, kWaitMs, 200)) << "no item in the top bar";
    EXPECT_TRUE(pollUntil([&] { return !window(); }, kWaitMs, 200))
        << "the window still says there is no tray" << describe(session->windows());
}

INSTANTIATE_TEST_SUITE_P(Shells, TrayShellTest, everyShell(), shellTestName);

}  // namespace
}  // namespace vertavo::testing
