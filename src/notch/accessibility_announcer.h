#pragma once

#include <QAccessibleEvent>
#include <QWidget>
#include <functional>

#include "notch/announcer.h"

namespace vertavo {

// Speaks through the island panel. The text becomes the panel's accessible description and an
// Alert event is posted for it. Because the Linux accessibility bridge (AT-SPI) drops Alert
// events, the text is also carried by a notification element inside the panel: an invisible,
// click-through child with the accessible role Notification whose name is the text, hidden and
// shown again for every announcement. Screen readers speak a notification when it starts
// showing (AT-SPI object:state-changed:showing). Nothing happens while there is no panel.
class AccessibilityAnnouncer final : public Announcer {
  public:
    using Post = std::function<void(QAccessibleEvent*)>;

    // `element` returns the current panel widget, or null before it exists. `post` delivers the
    // Alert event to the accessibility bridge (replaced in tests, where no bridge is active).
    explicit AccessibilityAnnouncer(std::function<QWidget*()> element, Post post = {});

    void announce(const QString& text) override;

    // The notification element inside `panel`, once an announcement has created it.
    [[nodiscard]] static QWidget* notificationElement(const QWidget* panel);

  private:
    std::function<QWidget*()> element_;
    Post post_;
};

}  // namespace vertavo
