/*
 * Checks the title, detail and symbol that MonitorStatus derives from its fields. Several rows of
 * the table set more than one condition at once, so they pin down which condition wins, and the
 * three texts don't always follow the same one. One test compares every row exactly; the other
 * checks typographic characters by code point.
 */
#include "monitor/monitor_status.h"

#include <gtest/gtest.h>

#include "monitor/pause_reason.h"

namespace vertavo {
namespace {

namespace reason = pause_reason;

// A running, ready camera: every earlier rule is out of the way.
MonitorStatus runningWith(DetectionState state) {
    // The hint is set for every state, so the rows built from this also show that it stays out of
    // the detail unless the state is noPerson.
    MonitorStatus s;
    s.isRunning = true;
    s.cameraReady = true;
    s.state = state;
    s.detectionHint = "Move into the frame.";
    return s;
}

// The name appears in the failure message to identify the row. The expected texts are pointers to
// string literals, which live as long as the program.
struct StatusCase {
    const char* name;
    MonitorStatus status;
    const char* title;
    const char* detail;
    const char* symbol;
};

std::vector<StatusCase> cases() {
    std::vector<StatusCase> all;
    auto add = [&](const char* name, MonitorStatus s, const char* t, const char* d,
                   const char* sym) {
        // The status arrives by value and is moved into the row, so a block can go on changing its
        // own copy after add() and add a further row.
        all.push_back({name, std::move(s), t, d, sym});
    };

    {
        MonitorStatus s = runningWith(DetectionState::good);
        // Sets up a conflict: permission pending, not running and an error. The title and detail
        // take the pending text, while the symbol is the one an error gives.
        s.permissionPending = true;
        s.isRunning = false;
        s.cameraError = QStringLiteral("boom");
        add("pending beats an error, symbol follows the error", s, "Waiting for camera permission",
            "Choose Allow in the camera permission dialog to continue. If it is behind another "
            "window, bring Vertavo to the front.",
            "camera.badge.ellipsis");
    }
    {
        // With no error to follow, the symbol falls back to the one for a monitor that isn't
        // running, which shows that pending has no symbol of its own.
        MonitorStatus s;
        s.permissionPending = true;
        add("pending alone", s, "Waiting for camera permission",
            "Choose Allow in the camera permission dialog to continue. If it is behind another "
            "window, bring Vertavo to the front.",
            "pause.circle");
    }
    {
        MonitorStatus s;
        s.cameraDenied = true;
        add("denied with monitoring off", s, "Camera permission needed",
            "Vertavo may not open the camera. Add your user to the video group (then log in again) "
            "or allow camera access in your desktop’s privacy settings, then try again.",
            "camera.badge.ellipsis");
        // Continues with the same status, so cameraDenied is still true and now competes with an
        // error and a pause. All three texts must stay as in the row before.
        s.cameraError = QStringLiteral("boom");
        s.pauseReasons = {reason::userPaused};
        add("denied beats an error and a pause", s, "Camera permission needed",
            "Vertavo may not open the camera. Add your user to the video group (then log in again) "
            "or allow camera access in your desktop’s privacy settings, then try again.",
            "camera.badge.ellipsis");
    }
    {
        MonitorStatus s;
        s.cameraError = QStringLiteral("No camera found. Connect a camera and try again.");
        // The error's text becomes the detail unchanged, and neither the title nor the symbol
        // mentions the pause.
        s.pauseReasons = {reason::userPaused};
        add("an error left from before a pause wins over it", s, "Camera unavailable",
            "No camera found. Connect a camera and try again.", "camera.badge.ellipsis");
    }
    {
        MonitorStatus s;
        // Here the title and detail follow different reasons: the title names the locked screen,
        // but the detail tells the user to choose Resume, because unlocking alone doesn't lift a
        // pause the user made.
        s.pauseReasons = {reason::screenLocked, reason::userPaused};
        add("locked and paused by the user", s, "Paused · Screen locked",
            "Your camera is off. Choose Resume when you’re ready.", "pause.circle");
    }
    {
        MonitorStatus s;
        // Away is listed beside two other reasons and must supply both the title and the detail.
        s.pauseReasons = {reason::away, reason::cameraBusy, reason::asleep};
        add("away sorts first", s, "Paused · Away from keyboard",
            "Your camera is off after 5 minutes without input. Move your mouse, press a key, or "
            "choose I’m back.",
            "pause.circle");
    }
    {
        // Built on a running, ready camera in a good state, so the row shows that a pause reason
        // outranks all of that. Camera busy also wins over the locked screen, in the detail as
        // well as the title.
        MonitorStatus s = runningWith(DetectionState::good);
        s.pauseReasons = {reason::cameraBusy, reason::screenLocked};
        add("camera busy", s, "Paused · Camera used by another app",
            "Close the other app’s camera session. Vertavo will resume automatically.",
            "pause.circle");
    }
    {
        MonitorStatus s;
        s.pauseReasons = {reason::asleep};
        add("asleep only", s, "Paused · Computer asleep",
            "Your camera is off. Monitoring resumes when your computer is active again.",
            "pause.circle");
    }
    {
        MonitorStatus s;
        // Gives the same detail as the asleep row; only the title tells the two apart.
        s.pauseReasons = {reason::screenLocked};
        add("locked only", s, "Paused · Screen locked",
            "Your camera is off. Monitoring resumes when your computer is active again.",
            "pause.circle");
    }
    // A default status has no error, no pause and nothing running, which leaves the idle
    // invitation.
    add("off", MonitorStatus{}, "Ready when you are",
        "Start a session to check your posture on this computer.", "pause.circle");
    {
        // Slouching is chosen because its symbol is easy to tell from the idle one: the title and
        // detail wait for cameraReady, but the symbol already follows the state.
        MonitorStatus s = runningWith(DetectionState::slouching);
        s.cameraReady = false;
        add("starting shows the state's symbol", s, "Starting your camera",
            "Opening the camera. This usually takes a few seconds.", "figure.seated.side");
    }
    // From here on the rows differ only in the state, since nothing ranked above it is set.
    add("needs calibration", runningWith(DetectionState::needsCalibration),
        "Find your upright position",
        "Sit comfortably upright, face the camera, then calibrate your head position.",
        "viewfinder");
    add("calibrating", runningWith(DetectionState::calibrating), "Learning your posture",
        "Stay comfortably upright for about 10 seconds. Keep your face in view.", "scope");
    add("good", runningWith(DetectionState::good), "Sitting comfortably",
        "Small, comfortable adjustments make a difference.", "checkmark.circle");
    add("slouching", runningWith(DetectionState::slouching), "Time for a posture check",
        "Reset your position or take a short stretch.", "figure.seated.side");
    // The detail is the hint that runningWith() set, not a fixed text.
    add("no person shows the hint", runningWith(DetectionState::noPerson), "Looking for you",
        "Move into the frame.", "person.crop.rectangle");
    add("calibration failed", runningWith(DetectionState::calibrationFailed),
        "Let's try calibration again",
        "We couldn't get a steady reading. Improve the lighting and keep still, then retry. "
        "Your previous calibration is preserved.",
        "viewfinder");
    return all;
}

TEST(MonitorStatus, FirstMatchingRuleGivesTitleDetailAndSymbol) {
    // The checks are EXPECT, so one wrong row doesn't hide those after it.
    for (const StatusCase& c : cases()) {
        EXPECT_EQ(c.status.title(), QString::fromUtf8(c.title)) << c.name;
        EXPECT_EQ(c.status.detail(), QString::fromUtf8(c.detail)) << c.name;
        EXPECT_EQ(c.status.symbol(), QString::fromUtf8(c.symbol)) << c.name;
    }
}

// The code points are written as numbers, so this check doesn't rest on how the source file's own
// characters are read: 0x00B7 is the middle dot in a paused title and 0x2019 the curly apostrophe.
TEST(MonitorStatus, TextsUseTypographicCharacters) {
    MonitorStatus s;
    s.pauseReasons = {reason::userPaused};
    EXPECT_TRUE(s.title().contains(QChar(0x00B7)));
    EXPECT_TRUE(s.detail().contains(QChar(0x2019)));
    MonitorStatus denied;
    denied.cameraDenied = true;
    EXPECT_TRUE(denied.detail().contains(QStringLiteral("desktop\u2019s")));
}

}  // namespace
}  // namespace vertavo
