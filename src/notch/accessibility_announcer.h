#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

#include "notch/announcer.h"

namespace vertavo {

// Raises an accessibility alert on the island panel: the text becomes the panel's accessible
// description and an Alert event is posted for it, which screen readers speak at once. Nothing
// happens while there is no panel.
class AccessibilityAnnouncer final : public Announcer {
  public:
    // `element` returns the current panel widget, or null before it exists.
    explicit AccessibilityAnnouncer(std::function<QWidget*()> element);

    void announce(const QString& text) override;

  private:
    std::function<QWidget*()> element_;
};

}  // namespace vertavo
