/*
 * Runs the notch alert controller against fakes on a clock that only moves when a test moves it.
 * The fake surface, the fake announcer and the signals of the controller's model all write into
 * one Timeline, so a whole presentation can be compared as a list of timed strings. A typical test
 * acts on the controller, advances the scheduler and then takes the lines. Taking also empties the
 * log, so set-up steps end with a take to keep their own lines out of the comparison. Tests that
 * run several cases build a new controller for each one, because a controller remembers the last
 * posture and whether a reminder was already given.
 */
#include "notch/notch_alert_controller.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "fakes/fake_scheduler.h"
#include "notch/announcer.h"
#include "notch/island_surface.h"
#include "notch/reduce_motion_source.h"
#include "notch/screen_change_notifier.h"

namespace vertavo {
namespace {

using testing::FakeScheduler;
using Log = std::vector<std::string>;

// Everything the controller does, as "time what" lines in the order it happened.
class Timeline {
  public:
    explicit Timeline(const FakeScheduler& scheduler) : scheduler_(scheduler) {}

    // Two decimals hide the rounding of binary floating point, so a time reached by adding 0.03
    // and 0.06 still compares equal to the text "0.09".
    void add(const std::string& what) {
        char time[32];
        std::snprintf(time, sizeof time, "%.2f ", scheduler_.now());
        lines_.push_back(time + what);
    }
    // Lines since the last take.
    Log take() { return std::exchange(lines_, {}); }

  private:
    // A reference, so when a test assigns a new FakeScheduler to the fixture's member, the lines
    // written here follow the new clock without rebuilding the timeline.
    const FakeScheduler& scheduler_;
    Log lines_;
};

// Stands in for the panel. Only show and hide reach the timeline; configuring is counted instead,
// so it never appears in an expected log.
class FakeSurface final : public IslandSurface {
  public:
    explicit FakeSurface(Timeline& timeline) : timeline_(timeline) {}

    // Tests clear hasScreen to make the controller's next attempt to present fail.
    bool chooseScreen() override { return hasScreen; }
    void configurePanel() override {
        // Hiding does not clear this, so after one presentation the panel exists but is hidden.
        // Only a test sets it back to false.
        created = true;
        ++configurations;
    }
    // The model is ignored because the fixture listens to its signals directly. The close action
    // is kept so that a test can press the button, even after the controller has gone.
    void showContent(IslandModel&, std::function<void()> closeAction) override {
        close = std::move(closeAction);
        visible = true;
        timeline_.add("show");
    }
    void hide() override {
        visible = false;
        timeline_.add("hide");
    }
    bool exists() const override { return created; }
    bool isVisible() const override { return visible; }

    bool hasScreen = true;
    bool created = false;
    bool visible = false;
    int configurations = 0;
    std::function<void()> close;

  private:
    Timeline& timeline_;
};

class FakeAnnouncer final : public Announcer {
  public:
    explicit FakeAnnouncer(Timeline& timeline) : timeline_(timeline) {}
    void announce(const QString& text) override { timeline_.add("announce " + text.toStdString()); }

  private:
    Timeline& timeline_;
};

// The flag is public and may be changed after the controller is built, which the presentation test
// does just before it calls show.
class FakeMotion final : public ReduceMotionSource {
  public:
    bool reduceMotion() const override { return reduce; }
    bool reduce = false;
};

// Gives the suffix of a timeline line, with its leading space included. A change without animation
// adds nothing, so a bare "expanded off" means the island snapped, while "expanded off ease-out
// 0.24" means it moved.
std::string describe(IslandAnimation animation) {
    char text[64] = "";
    switch (animation.curve) {
        case IslandAnimation::Curve::none:
            return "";
        case IslandAnimation::Curve::easeOut:
            std::snprintf(text, sizeof text, " ease-out %.2f", animation.duration);
            break;
        case IslandAnimation::Curve::spring:
            std::snprintf(text, sizeof text, " spring %.2f/%.2f/%.2f", animation.response,
                          animation.dampingFraction, animation.blendDuration);
            break;
    }
    return text;
}

// The log names a message by its title, so the expected lines read as the user would see them.
std::string feedbackName(IslandFeedback feedback) {
    return title(feedback).toStdString();
}

// The eight messages in their order, with their texts character for character (plain ASCII
// apostrophes, as the island has always shown them).
TEST(IslandFeedbackTest, EveryMessageHasItsExactTitleAndSubtitle) {
    // One row per message, in the order of the enum; the position of a row is part of what is
    // tested.
    struct Row {
        IslandFeedback feedback;
        const char* title;
        const char* subtitle;
    };
    const Row rows[] = {
        {IslandFeedback::warning, "A little posture reset", "Sit upright or take a stretch."},
        {IslandFeedback::reminder, "Time to reset again", "Relax your shoulders. Sit upright."},
        {IslandFeedback::recovered, "Nice reset", "Keep sitting comfortably."},
        {IslandFeedback::trackingLost, "Face out of view", "Move back into the camera's view."},
        {IslandFeedback::calibrating, "Learning your posture",
         "Sit comfortably upright and still."},
        {IslandFeedback::ready, "You're ready", "Your upright position is saved."},
        {IslandFeedback::calibrationFailed, "Let's try calibration again",
         "Keep your face visible and stay still."},
        {IslandFeedback::paused, "Monitoring paused", "Reminders resume with monitoring."},
    };
    // Stops the test on a mismatch, since the loop uses the row index to read allIslandFeedbacks.
    // A message added without a row here fails at this point.
    ASSERT_EQ(std::size(rows), allIslandFeedbacks.size());
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.title);
        EXPECT_EQ(allIslandFeedbacks.at(i), row.feedback);
        // The numeric value of each enumerator has to match its position, so reordering the enum
        // breaks the test even when the texts stay right.
        EXPECT_EQ(static_cast<std::size_t>(row.feedback), i);
        EXPECT_EQ(title(row.feedback).toStdString(), row.title);
        EXPECT_EQ(subtitle(row.feedback).toStdString(), row.subtitle);
        // The spoken text joins title and subtitle with a full stop, as in "You're ready. Your
        // upright position is saved."
        EXPECT_EQ(announcement(row.feedback).toStdString(),
                  std::string(row.title) + ". " + row.subtitle);
    }
}

class NotchAlertControllerTest : public ::testing::Test {
  protected:
    NotchAlertControllerTest() { makeController(); }

    // Builds a controller with no history and wires its model to the timeline. The new controller
    // is constructed before the assignment destroys the old one, so an old one whose panel is
    // still up would hide it, and log that, after the new one exists.
    void makeController() {
        controller =
            std::make_unique<NotchAlertController>(scheduler, surface, announcer, motion, screens);
        IslandModel& model = controller->model();
        // The connections name no receiver object, so they last until the sending model is
        // destroyed. Each new controller brings a new model and needs them made again.
        QObject::connect(&model, &IslandModel::expandedChanged, [this](bool on, auto animation) {
            timeline.add(std::string("expanded ") + (on ? "on" : "off") + describe(animation));
        });
        QObject::connect(
            &model, &IslandModel::contentVisibleChanged, [this](bool on, auto animation) {
                timeline.add(std::string("content ") + (on ? "on" : "off") + describe(animation));
            });
        QObject::connect(&model, &IslandModel::feedbackChanged, [this](auto feedback, auto a) {
            timeline.add("feedback " + feedbackName(feedback) + describe(a));
        });
    }

    // A reminder brought up and left until its content is in: the island is Showing.
    void presentShowing() {
        controller->show(false, NotchAlertAppearance::black);
        // With full motion the island grows at 0.03 s and the content follows 0.06 s later, so
        // 0.09 s is the exact moment the content and its announcement arrive. The 4 s hold starts
        // here.
        scheduler.advance(0.09);
        timeline.take();
    }

    IslandFeedback feedback() const { return controller->model().feedback(); }

    // Members are destroyed in reverse order, so the controller, declared last, goes first. Its
    // destructor may still hide the panel and cancel waiting work, which needs the scheduler,
    // surface and timeline alive.
    FakeScheduler scheduler;
    Timeline timeline{scheduler};
    FakeSurface surface{timeline};
    FakeAnnouncer announcer{timeline};
    FakeMotion motion;
    ScreenChangeNotifier screens;
    std::unique_ptr<NotchAlertController> controller;
};

// Full motion runs 0.03 to grow, 0.09 for the content, 4 s of hold to 4.09, and 0.28 more to the
// hide at 4.37, just after the 0.24 s shrink has ended. With reduced motion the content comes in
// the same instant as the growth, and the hide follows 0.14 s after the 0.12 s shrink starts, at
// 4.03 + 0.14 = 4.17.
TEST_F(NotchAlertControllerTest, PresentationGrowsFadesInHoldsAndShrinks) {
    struct Case {
        bool reduceMotion;
        Log expected;
    };
    const std::vector<Case> cases = {
        {false,
         {"0.00 show", "0.03 expanded on spring 0.28/0.88/0.00", "0.09 content on ease-out 0.18",
          "0.09 announce A little posture reset. Sit upright or take a stretch.",
          "4.09 content off ease-out 0.24", "4.09 expanded off ease-out 0.24", "4.37 hide"}},
        {true,
         {"0.00 show", "0.03 expanded on ease-out 0.15", "0.03 content on ease-out 0.18",
          "0.03 announce A little posture reset. Sit upright or take a stretch.",
          "4.03 content off ease-out 0.12", "4.03 expanded off ease-out 0.12", "4.17 hide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reduceMotion ? "reduce motion" : "full motion");
        // Puts the clock back to zero so that the expected times of each case can be written out
        // in full. The earlier controller has nothing waiting at this point.
        scheduler = FakeScheduler();
        // A kept controller would remember the reminder of the first case and show "Time to reset
        // again" in the second.
        makeController();
        motion.reduce = c.reduceMotion;
        controller->show(false, NotchAlertAppearance::white);
        EXPECT_EQ(controller->model().appearance(), NotchAlertAppearance::white);
        // Sixty seconds is far longer than a presentation takes, so whatever is scheduled gets its
        // turn, and the checks below can ask for an idle controller with nothing pending.
        scheduler.advance(60);
        EXPECT_EQ(timeline.take(), c.expected);
        EXPECT_FALSE(surface.visible);
        EXPECT_FALSE(controller->hasLifecycle());
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

// With reduced motion the wait between growth and content is zero seconds, yet it still goes
// through the scheduler. If the content were shown directly, a dismissal could not get in between
// the two.
TEST_F(NotchAlertControllerTest, ZeroDelayBeforeContentIsStillAWaitThatCanBeCancelled) {
    motion.reduce = true;
    controller->show(false, NotchAlertAppearance::system);
    timeline.take();
    // Runs a single waiting step rather than advancing the clock, because an advance to 0.03 would
    // run the content step as well.
    ASSERT_TRUE(scheduler.runNext());  // grows at 0.03
    EXPECT_TRUE(controller->model().expanded());
    EXPECT_FALSE(controller->model().contentVisible()) << "the content waits for a later turn";
    EXPECT_EQ(scheduler.pending(), 1u);
    controller->dismiss();
    scheduler.advance(60);
    // The log has no content line and no announcement: the content was cancelled before it came
    // on, so there was nothing to switch off either. The hide falls at 0.03 + 0.14 = 0.17.
    EXPECT_EQ(timeline.take(), (Log{"0.03 expanded on ease-out 0.15",
                                    "0.03 expanded off ease-out 0.12", "0.17 hide"}));
}

// Each message stays for 1.5 s from 0.09, so the changes come at 1.59, 3.09, 4.59, 6.09 and 7.59.
// The last change, to "Nice reset", coincides with the start of the shrink, so it only shows while
// the island leaves.
TEST_F(NotchAlertControllerTest, PreviewCyclesFiveMessagesInSevenAndAHalfSeconds) {
    // A real reminder comes first so that repeatedWarning is true before the preview. The preview
    // must open with the first warning all the same, and must leave the flag set.
    presentShowing();
    scheduler.advance(60);
    ASSERT_TRUE(controller->repeatedWarning());
    timeline.take();

    const double start = scheduler.now();
    controller->show(true, NotchAlertAppearance::liquidGlass);
    EXPECT_TRUE(controller->model().preview);
    scheduler.advance(60);
    Log log = timeline.take();
    // Times relative to the presentation.
    for (std::string& line : log) {
        // The clock stands at 60.09 when the preview starts, so a line such as "60.12 expanded on"
        // becomes "0.03 expanded on". The number is parsed from the front of the line and the text
        // from the first space on is kept.
        char time[32];
        std::snprintf(time, sizeof time, "%.2f", std::stod(line) - start);
        line = time + line.substr(line.find(' '));
    }
    EXPECT_EQ(
        log,
        (Log{"0.00 show", "0.03 expanded on spring 0.28/0.88/0.00", "0.09 content on ease-out 0.18",
             "0.09 announce A little posture reset. Sit upright or take a stretch.",
             "1.59 feedback Time to reset again ease-out 0.18",
             "3.09 feedback Face out of view ease-out 0.18",
             "4.59 feedback Learning your posture ease-out 0.18",
             "6.09 feedback You're ready ease-out 0.18", "7.59 feedback Nice reset ease-out 0.18",
             "7.59 content off ease-out 0.24", "7.59 expanded off ease-out 0.24", "7.87 hide"}));
    EXPECT_FALSE(controller->model().preview);
    EXPECT_TRUE(controller->repeatedWarning()) << "a preview leaves the reminder choice alone";
}

// The first reminder uses the warning text and later ones the reminder text, until a good posture
// starts the sequence over. A preview shows the warning but neither advances nor resets the
// sequence, so the show after it still gives the reminder text.
TEST_F(NotchAlertControllerTest, ReminderTextDependsOnPostureSinceTheLastOne) {
    struct Step {
        const char* action;
        IslandFeedback shown;
    };
    const std::vector<Step> steps = {
        {"show", IslandFeedback::warning},  {"show", IslandFeedback::reminder},
        {"show", IslandFeedback::reminder}, {"preview", IslandFeedback::warning},
        {"show", IslandFeedback::reminder}, {"good", IslandFeedback::warning},
        {"show", IslandFeedback::reminder},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.action);
        const std::string action = step.action;
        if (action == "good") {
            // Going through slouching makes good a change of posture, since repeating the last
            // posture does nothing. The island is hidden here, so the two updates only affect
            // which text the next show picks.
            controller->update(DetectionState::slouching);
            controller->update(DetectionState::good);
            controller->show(false, NotchAlertAppearance::system);
        } else {
            controller->show(action == "preview", NotchAlertAppearance::system);
        }
        // Checked before time moves on, because a preview would replace its first message 1.5 s
        // after the content appears.
        EXPECT_EQ(feedback(), step.shown);
        scheduler.advance(60);
    }
}

// A morph on a visible island: new message with a short fade, announced, then held before the
// island is dismissed.
TEST_F(NotchAlertControllerTest, MorphsHoldTheirMessageThenDismiss) {
    struct Case {
        const char* name;
        std::vector<DetectionState> before;  // while hidden, to set the last posture
        IslandFeedback showing;              // brought to this message first
        std::function<void(NotchAlertController&)> action;
        IslandFeedback to;
        // Seconds from the morph to the start of the dismissal: 4 when the island returns to the
        // warning, 2 for the other messages in this table.
        double hold;
    };
    auto posture = [](DetectionState state) {
        // Captures the state by value, as the returned action is called long after this helper has
        // returned.
        return [state](NotchAlertController& c) { c.update(state); };
    };
    const std::vector<Case> cases = {
        {"good",
         {DetectionState::slouching},
         IslandFeedback::warning,
         posture(DetectionState::good),
         IslandFeedback::recovered,
         2},
        {"no person",
         {DetectionState::slouching},
         IslandFeedback::warning,
         posture(DetectionState::noPerson),
         IslandFeedback::trackingLost,
         2},
        {"calibration failed",
         {DetectionState::slouching},
         IslandFeedback::warning,
         posture(DetectionState::calibrationFailed),
         IslandFeedback::calibrationFailed,
         2},
        {"relapse after recovery",
         {DetectionState::slouching, DetectionState::good},
         IslandFeedback::recovered,
         posture(DetectionState::slouching),
         IslandFeedback::warning,
         4},
        {"relapse after lost tracking",
         {DetectionState::slouching, DetectionState::noPerson},
         IslandFeedback::trackingLost,
         posture(DetectionState::slouching),
         IslandFeedback::warning,
         4},
        {"calibrating then no person",
         {DetectionState::calibrating},
         IslandFeedback::calibrating,
         posture(DetectionState::noPerson),
         IslandFeedback::trackingLost,
         2},
        {"paused",
         {DetectionState::slouching},
         IslandFeedback::warning,
         [](NotchAlertController& c) { c.dismissDetectionAlert(); },
         IslandFeedback::paused,
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock is not reset between these cases, only the controller. Expected times are
        // therefore built from the moment of the action instead of being written out.
        makeController();
        presentShowing();
        // The island is already up when these arrive, so they also bring it to the message the
        // case starts from: slouching leaves the warning alone, then good turns it into "Nice
        // reset".
        for (DetectionState state : c.before) {
            controller->update(state);
        }
        scheduler.advance(0.09);  // a calibrating presentation grows again
        ASSERT_EQ(feedback(), c.showing);
        ASSERT_TRUE(surface.visible);
        timeline.take();

        const double at = scheduler.now();
        c.action(*controller);
        scheduler.advance(60);
        char hold[16];
        char hidden[16];
        char now[16];
        // In the first case the action comes at 0.18, after two advances of 0.09. With a hold of 2
        // the content leaves at 2.18 and the panel hides at 2.46. The hold counts from the action,
        // whatever was left of the earlier one.
        std::snprintf(now, sizeof now, "%.2f ", at);
        std::snprintf(hold, sizeof hold, "%.2f ", at + c.hold);
        std::snprintf(hidden, sizeof hidden, "%.2f ", at + c.hold + 0.28);
        EXPECT_EQ(timeline.take(), (Log{now + ("feedback " + feedbackName(c.to) + " ease-out 0.18"),
                                        now + ("announce " + announcement(c.to).toStdString()),
                                        hold + std::string("content off ease-out 0.24"),
                                        hold + std::string("expanded off ease-out 0.24"),
                                        hidden + std::string("hide")}));
    }
}

// Covers the updates that must produce no line at all, first on a visible island and then on a
// hidden one.
TEST_F(NotchAlertControllerTest, PostureChangesThatLeaveTheIslandAlone) {
    // Slouching again while a reminder or calibration message shows.
    presentShowing();
    controller->update(DetectionState::slouching);
    EXPECT_EQ(timeline.take(), Log{});
    EXPECT_EQ(feedback(), IslandFeedback::warning);

    // The same posture twice: the second call does nothing.
    controller->update(DetectionState::noPerson);
    timeline.take();
    controller->update(DetectionState::noPerson);
    EXPECT_EQ(timeline.take(), Log{});

    // Hidden: only calibrating and the end of a calibration bring the island up.
    scheduler.advance(60);
    timeline.take();
    // A failed calibration stays hidden here because it follows needsCalibration. It only brings
    // up a hidden island when the posture just before it was calibrating.
    for (DetectionState state :
         {DetectionState::good, DetectionState::slouching, DetectionState::noPerson,
          DetectionState::needsCalibration, DetectionState::calibrationFailed}) {
        controller->update(state);
    }
    controller->dismissDetectionAlert();
    controller->dismiss();
    scheduler.advance(60);
    EXPECT_EQ(timeline.take(), Log{});
    EXPECT_FALSE(controller->hasLifecycle());
}

TEST_F(NotchAlertControllerTest, FirstGoodPostureWhileHiddenOnlyResetsTheReminderChoice) {
    controller->show(false, NotchAlertAppearance::system);
    scheduler.advance(60);
    ASSERT_TRUE(controller->repeatedWarning());
    // Showing a reminder records no posture, so the good below is the first one the controller
    // receives and has no earlier one to be compared with.
    ASSERT_FALSE(controller->lastPosture());
    timeline.take();

    controller->update(DetectionState::good);
    EXPECT_FALSE(controller->repeatedWarning());
    EXPECT_EQ(controller->lastPosture(), DetectionState::good);
    EXPECT_EQ(timeline.take(), Log{});
    EXPECT_FALSE(controller->hasLifecycle());
}

TEST_F(NotchAlertControllerTest, CalibrationMessagesComeUpEvenWhenHidden) {
    // The white appearance is given here because an update carries none of its own; the
    // calibration message must take it over from this presentation.
    controller->show(false, NotchAlertAppearance::white);
    scheduler.advance(60);
    timeline.take();

    controller->update(DetectionState::calibrating);
    EXPECT_EQ(controller->model().appearance(), NotchAlertAppearance::white)
        << "the appearance of the last presentation";
    scheduler.advance(60);
    Log log = timeline.take();
    ASSERT_FALSE(log.empty());
    // No animation follows the title: the message is set while the island is still hidden, so
    // there is nothing to fade.
    EXPECT_EQ(log.front(), "60.00 feedback Learning your posture");
    // Hidden 4 s after its content appeared.
    EXPECT_EQ(log.at(log.size() - 3), "64.09 content off ease-out 0.24");
    ASSERT_FALSE(surface.visible);

    struct Case {
        DetectionState end;
        IslandFeedback shown;
    };
    for (Case c : {Case{DetectionState::good, IslandFeedback::ready},
                   Case{DetectionState::calibrationFailed, IslandFeedback::calibrationFailed}}) {
        // In the first round the last posture is already calibrating, so this call does nothing.
        // In the second it follows good and brings the island up, and the advance lets it leave
        // again, so the final update always starts from a hidden island.
        controller->update(DetectionState::calibrating);
        scheduler.advance(60);
        ASSERT_FALSE(surface.visible);
        controller->update(c.end);
        EXPECT_TRUE(surface.visible);
        EXPECT_EQ(feedback(), c.shown);
        // The result of a calibration on a hidden island is a full presentation that grows first,
        // not a morph, so its content is still 0.09 s away.
        EXPECT_FALSE(controller->model().contentVisible());
        scheduler.advance(0.09);
        EXPECT_TRUE(controller->model().contentVisible());
        scheduler.advance(60);
    }
    timeline.take();

    // Leaving calibration any other way follows the usual rules: hidden stays hidden.
    controller->update(DetectionState::calibrating);
    scheduler.advance(60);
    timeline.take();
    controller->update(DetectionState::noPerson);
    EXPECT_EQ(timeline.take(), Log{});
}

// Good normally clears the reminder choice, but straight after calibrating it means the
// calibration succeeded. The earlier reminder therefore still counts, and the next one would use
// the repeated text.
TEST_F(NotchAlertControllerTest, CalibratingToGoodKeepsTheReminderChoiceAsItWas) {
    controller->show(false, NotchAlertAppearance::system);
    controller->update(DetectionState::calibrating);
    controller->update(DetectionState::good);
    EXPECT_EQ(feedback(), IslandFeedback::ready);
    EXPECT_TRUE(controller->repeatedWarning());
}

// The island leaves at once, without a new message and without waiting for the rest of its hold.
TEST_F(NotchAlertControllerTest, NeedsCalibrationDismissesAVisibleIsland) {
    presentShowing();
    controller->update(DetectionState::needsCalibration);
    scheduler.advance(60);
    EXPECT_EQ(timeline.take(), (Log{"0.09 content off ease-out 0.24",
                                    "0.09 expanded off ease-out 0.24", "0.37 hide"}));
}

// The first pause at 0.09 starts a 2 s hold that ends at 2.09. If the second pause, at 1.59,
// restarted it, the island would stay until 3.59 and the line looked up here would be a different
// one.
TEST_F(NotchAlertControllerTest, PausedWhileShowingPausedKeepsItsHold) {
    presentShowing();
    controller->dismissDetectionAlert();
    scheduler.advance(1.5);
    controller->dismissDetectionAlert();
    scheduler.advance(0.5);
    Log log = timeline.take();
    // The clock stops exactly at 2.09, before the hide at 2.37, so the last two lines are content
    // off and expanded off.
    EXPECT_EQ(log.at(log.size() - 2), "2.09 content off ease-out 0.24");
}

TEST_F(NotchAlertControllerTest, PreviewIgnoresPosturesAndPausing) {
    controller->update(DetectionState::slouching);
    controller->show(true, NotchAlertAppearance::system);
    scheduler.advance(2.0);  // showing "Time to reset again"
    timeline.take();

    controller->update(DetectionState::good);
    controller->update(DetectionState::calibrating);
    controller->update(DetectionState::needsCalibration);
    controller->dismissDetectionAlert();
    EXPECT_EQ(timeline.take(), Log{});
    // Postures that arrive during a preview are not remembered either. That is why calibrating,
    // sent once during the preview, still counts as a change when it is sent again after it.
    EXPECT_EQ(controller->lastPosture(), DetectionState::slouching);

    // The cycle goes on undisturbed, and postures count again once it is over.
    scheduler.advance(60);
    EXPECT_EQ(timeline.take().back(), "7.87 hide");
    controller->update(DetectionState::calibrating);
    EXPECT_EQ(feedback(), IslandFeedback::calibrating);
}

TEST_F(NotchAlertControllerTest, ShowAndDismissStillActDuringAPreview) {
    controller->show(true, NotchAlertAppearance::system);
    scheduler.advance(2.0);
    controller->show(false, NotchAlertAppearance::system);
    EXPECT_FALSE(controller->model().preview);
    // The preview did not count as a reminder, so the first real one still gets the warning text.
    EXPECT_EQ(feedback(), IslandFeedback::warning);
    scheduler.advance(60);
    Log log = timeline.take();
    // The reminder starts at 2.00 and takes the usual 4.37 s, which gives 6.37; the interrupted
    // preview would have hidden at 7.87.
    EXPECT_EQ(log.back(), "6.37 hide") << "a plain presentation's hold, not the cycle";

    controller->show(true, NotchAlertAppearance::system);
    scheduler.advance(2.0);
    timeline.take();
    controller->dismiss();
    scheduler.advance(60);
    EXPECT_EQ(timeline.take(), (Log{"64.00 content off ease-out 0.24",
                                    "64.00 expanded off ease-out 0.24", "64.28 hide"}));
    EXPECT_FALSE(controller->model().preview);
}

// Every new sequence cancels the one before; the cancelled one never acts again.
TEST_F(NotchAlertControllerTest, NewSequencesCancelTheRunningOne) {
    struct Case {
        const char* name;
        double after;  // seconds into a reminder's presentation
        std::function<void(NotchAlertController&)> action;
        Log expected;  // from the action on
    };
    // A reminder starts to leave at 4.09 and hides at 4.37, so 4.2 falls within its dismissal. A
    // morph there does not grow the island back: it holds for 2 s, finds shape and content already
    // off at 6.20, and only the hide at 6.48 is logged. A new presentation there grows again from
    // the start. The morph at 0.05 likewise cancels the content due at 0.09, so that content never
    // comes on.
    const std::vector<Case> cases = {
        {"new presentation while showing",
         2.0,
         [](NotchAlertController& c) { c.show(false, NotchAlertAppearance::system); },
         {"2.00 feedback Time to reset again", "2.00 expanded off", "2.00 content off", "2.00 show",
          "2.03 expanded on spring 0.28/0.88/0.00", "2.09 content on ease-out 0.18",
          "2.09 announce Time to reset again. Relax your shoulders. Sit upright.",
          "6.09 content off ease-out 0.24", "6.09 expanded off ease-out 0.24", "6.37 hide"}},
        {"morph while growing keeps the shape reached",
         0.05,
         [](NotchAlertController& c) { c.update(DetectionState::noPerson); },
         {"0.05 feedback Face out of view ease-out 0.18",
          "0.05 announce Face out of view. Move back into the camera's view.",
          "2.05 expanded off ease-out 0.24", "2.33 hide"}},
        {"new presentation while dismissing",
         4.2,
         [](NotchAlertController& c) { c.show(false, NotchAlertAppearance::system); },
         {"4.20 feedback Time to reset again", "4.20 show",
          "4.23 expanded on spring 0.28/0.88/0.00", "4.29 content on ease-out 0.18",
          "4.29 announce Time to reset again. Relax your shoulders. Sit upright.",
          "8.29 content off ease-out 0.24", "8.29 expanded off ease-out 0.24", "8.57 hide"}},
        {"morph while dismissing",
         4.2,
         [](NotchAlertController& c) { c.update(DetectionState::good); },
         {"4.20 feedback Nice reset ease-out 0.18",
          "4.20 announce Nice reset. Keep sitting comfortably.", "6.48 hide"}},
        {"morph during a morph's hold",
         1.0,
         [](NotchAlertController& c) {
             // Both morphs happen in the same instant. The 2 s hold of the first is dropped and
             // the 4 s hold of the second counts, so the island leaves at 5.00 and not at 3.00.
             c.update(DetectionState::noPerson);
             c.update(DetectionState::slouching);
         },
         {"1.00 feedback Face out of view ease-out 0.18",
          "1.00 announce Face out of view. Move back into the camera's view.",
          "1.00 feedback A little posture reset ease-out 0.18",
          "1.00 announce A little posture reset. Sit upright or take a stretch.",
          "5.00 content off ease-out 0.24", "5.00 expanded off ease-out 0.24", "5.28 hide"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scheduler = FakeScheduler();
        makeController();
        // Sent while the island is hidden, so it shows nothing and only sets the posture that the
        // actions later change from.
        controller->update(DetectionState::slouching);
        controller->show(false, NotchAlertAppearance::system);
        scheduler.advanceTo(c.after);
        timeline.take();
        c.action(*controller);
        scheduler.advance(60);
        EXPECT_EQ(timeline.take(), c.expected);
        // Checks that a replaced sequence leaves no step waiting in the scheduler.
        EXPECT_EQ(scheduler.pending(), 0u);
    }
}

TEST_F(NotchAlertControllerTest, CloseButtonDismissesAndOutlivesTheController) {
    presentShowing();
    ASSERT_TRUE(surface.close);
    surface.close();
    scheduler.advance(60);
    EXPECT_EQ(timeline.take(), (Log{"0.09 content off ease-out 0.24",
                                    "0.09 expanded off ease-out 0.24", "0.37 hide"}));

    presentShowing();
    // The action is called after the controller is destroyed, so it must be able to tell that its
    // target is gone instead of reaching into freed memory.
    std::function<void()> close = surface.close;
    controller.reset();
    close();  // nothing left to dismiss
    EXPECT_EQ(scheduler.pending(), 0u);
}

// The hide was due at 0.37, but destruction brings it forward to 0.09. The waiting step must be
// cancelled as well, or it would run later on a destroyed controller.
TEST_F(NotchAlertControllerTest, ReleasedDuringADismissalTheControllerStillHidesThePanel) {
    presentShowing();
    controller->dismiss();
    timeline.take();
    controller.reset();
    EXPECT_EQ(timeline.take(), Log{"0.09 hide"});
    EXPECT_EQ(scheduler.pending(), 0u);
}

// The panel's view draws from the controller's model, so the panel leaves with the controller
// whatever it was doing.
TEST_F(NotchAlertControllerTest, ReleasedWhileVisibleTheControllerTakesThePanelWithIt) {
    // Seconds to wait before the release, counted from the show, or from the morph in the morphed
    // case. Growing at 0.05 lies between the growth at 0.03 and the content at 0.09.
    const std::vector<std::pair<const char*, double>> moments = {
        {"growing", 0.05}, {"showing", 1.0}, {"morphed", 0.0}, {"previewing", 3.0}};
    for (const auto& [name, after] : moments) {
        SCOPED_TRACE(name);
        scheduler = FakeScheduler();
        makeController();
        const std::string moment = name;
        controller->show(moment == "previewing", NotchAlertAppearance::system);
        if (moment == "morphed") {
            scheduler.advance(0.09);
            controller->update(DetectionState::noPerson);
        }
        scheduler.advance(after);
        ASSERT_TRUE(surface.visible);
        timeline.take();
        controller.reset();
        EXPECT_FALSE(surface.visible);
        EXPECT_EQ(scheduler.pending(), 0u);
    }
    // Hidden already: nothing more to do.
    makeController();
    // Drops the hide line that the last release in the loop left behind, so the log below covers
    // only a controller that never presented anything.
    timeline.take();
    controller.reset();
    EXPECT_EQ(timeline.take(), Log{});
}

// The screen is chosen before anything else changes, so a failed presentation leaves the message,
// the appearance, the panel and the running hold as they were.
TEST_F(NotchAlertControllerTest, WithoutAScreenAPresentationChangesNothing) {
    presentShowing();
    surface.hasScreen = false;
    controller->show(false, NotchAlertAppearance::white);
    EXPECT_EQ(feedback(), IslandFeedback::warning);
    EXPECT_EQ(controller->model().appearance(), NotchAlertAppearance::black);
    EXPECT_EQ(surface.configurations, 1);
    scheduler.advance(60);
    EXPECT_EQ(timeline.take().back(), "4.37 hide") << "the running hold went on";

    // Never presented at all: there is no panel to morph or dismiss.
    makeController();
    // The fake keeps this flag once it is set, so it is cleared by hand to get back to a panel
    // that was never made.
    surface.created = false;
    controller->show(false, NotchAlertAppearance::system);
    // Calibrating would normally bring up a hidden island, but this path needs a screen too.
    controller->update(DetectionState::calibrating);
    controller->dismissDetectionAlert();
    EXPECT_FALSE(surface.exists());
    EXPECT_EQ(timeline.take(), Log{});
}

TEST_F(NotchAlertControllerTest, ScreenChangeHidesAVisibleIslandUntilShutdown) {
    presentShowing();
    emit screens.screenParametersChanged();
    EXPECT_EQ(timeline.take(), Log{}) << "handled on a later turn of the main loop";
    // Delivers the queued reaction to the screen change. The fake clock does not move meanwhile,
    // so the dismissal still starts at 0.09.
    QCoreApplication::sendPostedEvents();
    scheduler.advance(60);
    EXPECT_EQ(timeline.take(), (Log{"0.09 content off ease-out 0.24",
                                    "0.09 expanded off ease-out 0.24", "0.37 hide"}));

    presentShowing();
    controller->shutdown();
    EXPECT_EQ(timeline.take(), Log{"60.18 hide"}) << "at once, without animation";
    EXPECT_FALSE(controller->hasLifecycle());
    presentShowing();
    emit screens.screenParametersChanged();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(surface.visible);
}

TEST_F(NotchAlertControllerTest, EachPresentationReconfiguresThePanelAndResetsTheModel) {
    presentShowing();
    presentShowing();
    EXPECT_EQ(surface.configurations, 2);
    controller->show(false, NotchAlertAppearance::white);
    const IslandModel& model = controller->model();
    EXPECT_FALSE(model.expanded());
    EXPECT_FALSE(model.contentVisible());
    EXPECT_EQ(model.appearance(), NotchAlertAppearance::white);
    // The message gets no line because the second and third presentations both use the reminder
    // text, and an unchanged value is not logged.
    EXPECT_EQ(timeline.take(), (Log{"0.18 expanded off", "0.18 content off", "0.18 show"}))
        << "snapped back without animation";
}

}  // namespace
}  // namespace vertavo
