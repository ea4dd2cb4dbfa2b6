/*
 * Exercises delayed callbacks and accessibility announcements against a real Qt event loop. The
 * scheduler tests register callbacks that append to local variables, then pump events by hand,
 * because nothing runs until the loop gets control. The announcer tests hand in a panel lookup
 * and, in two of them, a replacement for event delivery, so the raised event and the hidden
 * element can be inspected without a screen reader. In the last test an event filter records the
 * element's show and hide events together with the text it carried at that moment.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleEvent>
#include <QAccessibleInterface>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <string>
#include <utility>
#include <vector>

#include "notch/accessibility_announcer.h"
#include "notch/island_feedback.h"
#include "notch/qt_scheduler.h"

namespace vertavo {
namespace {

// Spins the event loop until `done` or a generous deadline; the waits below are a few ms.
template <typename Done>
bool spinUntil(Done done) {
    // The deadline is a ceiling for slow machines. The loop ends as soon as the condition holds,
    // and the final done() call decides the result, so success during the last pass still counts.
    QDeadlineTimer deadline(5000);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return done();
}

TEST(QtSchedulerTest, RunsWaitsLaterInOrderAndDropsCancelledOnes) {
    QtScheduler scheduler;
    std::vector<std::string> ran;
    // Registered first but due last, so the expected order can come from due times and not from
    // the order of registration.
    scheduler.wait(0.02, [&] { ran.push_back("later"); });
    const auto cancelled = scheduler.wait(0.0, [&] { ran.push_back("cancelled"); });
    scheduler.wait(0.0, [&] {
        ran.push_back("now");
        // A continuation may start the next wait.
        scheduler.wait(0.0, [&] { ran.push_back("chained"); });
    });
    // Cancelled before the event loop has had a turn, so the callback is certain to be still
    // pending.
    scheduler.cancel(cancelled);
    scheduler.cancel(9999);  // unknown: ignored
    EXPECT_TRUE(ran.empty()) << "a 0 s wait never runs inline";

    // Three entries are expected: now, chained and later. One more event pass follows, so that a
    // cancelled callback still queued would show up as a fourth entry.
    ASSERT_TRUE(spinUntil([&] { return ran.size() >= 3; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "chained", "later"}));
}

TEST(QtSchedulerTest, PendingWaitsDieWithTheScheduler) {
    bool ran = false;
    {
        // The inner scope destroys the scheduler before events are processed. The flag lives
        // outside it, so a callback that survived would set it and fail the test.
        QtScheduler scheduler;
        scheduler.wait(0.0, [&] { ran = true; });
    }
    QCoreApplication::processEvents();
    // Deferred deletions need their own flush here, since processEvents() does not deliver them
    // outside a running loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(ran);
}

TEST(AccessibilityAnnouncerTest, RaisesAnAlertOnThePanelCarryingTheText) {
    struct Alert {
        QObject* object;
        QAccessible::Event type;
        QString description;
    };
    std::vector<Alert> alerts;
    // Captured by reference, so the panel can appear after the announcer was built, as it does
    // further down.
    QWidget* current = nullptr;
    AccessibilityAnnouncer announcer(
        [&] { return current; },
        [&](QAccessibleEvent* event) {
            // The description is read while the event is being delivered, which shows that the
            // text was set on the widget before the alert was raised.
            auto* widget = qobject_cast<QWidget*>(event->object());
            alerts.push_back({event->object(), event->type(), widget->accessibleDescription()});
        });

    announcer.announce(announcement(IslandFeedback::recovered));
    EXPECT_TRUE(alerts.empty()) << "no panel yet: nothing to raise it on";

    QWidget panel;
    current = &panel;
    announcer.announce(announcement(IslandFeedback::recovered));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].object, &panel);
    EXPECT_EQ(alerts[0].type, QAccessible::Alert);
    EXPECT_EQ(alerts[0].description, QStringLiteral("Nice reset. Keep sitting comfortably."));
}

// Without an active bridge the real delivery is a harmless no-op.
TEST(AccessibilityAnnouncerTest, RealDeliveryIsSafeWithoutAScreenReader) {
    QWidget panel;
    // With no second argument the announcer uses its own delivery, and the description must be set
    // all the same.
    AccessibilityAnnouncer announcer([&] { return &panel; });
    announcer.announce(QStringLiteral("Monitoring paused. Reminders resume with monitoring."));
    EXPECT_EQ(panel.accessibleDescription(),
              QStringLiteral("Monitoring paused. Reminders resume with monitoring."));
}

// Records what the element carries each time it is shown or hidden: Qt's Linux bridge turns
// exactly these into AT-SPI showing changes, the event screen readers speak notifications on.
class ShowingRecorder final : public QObject {
  public:
    std::vector<std::pair<QEvent::Type, QString>> changes;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
            // The name is copied at event time, because the element is reused and its name changes
            // with the next announcement.
            changes.emplace_back(event->type(), qobject_cast<QWidget*>(watched)->accessibleName());
        }
        // False lets the event go on to the widget, so recording does not alter how it shows or
        // hides.
        return false;
    }
};

TEST(AccessibilityAnnouncerTest, ShowsANotificationTheLinuxBridgeForwards) {
    QWidget panel;
    panel.resize(368, 120);
    // A child widget counts as visible only while its parent is shown, so the isVisible() check
    // below depends on this.
    panel.show();
    AccessibilityAnnouncer announcer([&] { return &panel; }, [](QAccessibleEvent*) {});
    const QString ready = announcement(IslandFeedback::ready);
    const QString paused = announcement(IslandFeedback::paused);

    announcer.announce(ready);
    QWidget* element = AccessibilityAnnouncer::notificationElement(&panel);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->isVisible());
    EXPECT_TRUE(element->testAttribute(Qt::WA_TransparentForMouseEvents));
    QAccessibleInterface* notification = QAccessible::queryAccessibleInterface(element);
    ASSERT_NE(notification, nullptr);
    EXPECT_EQ(notification->role(), QAccessible::Notification);
    EXPECT_EQ(notification->text(QAccessible::Name), ready);
    EXPECT_FALSE(notification->state().invisible);
    ASSERT_NE(notification->parent(), nullptr);
    EXPECT_EQ(notification->parent()->object(), &panel);

    ShowingRecorder recorder;
    element->installEventFilter(&recorder);
    announcer.announce(paused);
    announcer.announce(paused);  // the same text again is spoken again
    using Change = std::pair<QEvent::Type, QString>;
    // Each announcement hides the element with the old text and shows it with the new one. The
    // name therefore has to change between the two steps, and a repeated text must still go
    // through both.
    EXPECT_EQ(recorder.changes, (std::vector<Change>{{QEvent::Hide, ready},
                                                     {QEvent::Show, paused},
                                                     {QEvent::Hide, paused},
                                                     {QEvent::Show, paused}}));
    EXPECT_EQ(panel.findChildren<QWidget*>().size(), 1) << "one element, reused";
}

}  // namespace
}  // namespace vertavo
