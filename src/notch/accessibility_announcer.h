#pragma once

#include <QAccessibleEvent>
#include <QWidget>
#include <functional>

#include "notch/announcer.h"

namespace vertavo {

// Raises an accessibility alert on the island panel: the text becomes the panel's accessible
// description and an Alert event is posted for it, which screen readers speak at once. Nothing
// happens while there is no panel.
class AccessibilityAnnouncer final : public Announcer {
  public:
    using Post = std::function<void(QAccessibleEvent*)>;

    // `element` returns the current panel widget, or null before it exists. `post` delivers the
    // event to the accessibility bridge (replaced in tests, where no bridge is active).
    explicit AccessibilityAnnouncer(std::function<QWidget*()> element, Post post = {});

    void announce(const QString& text) override;

  private:
    std::function<QWidget*()> element_;
    Post post_;
};

}  // namespace vertavo
