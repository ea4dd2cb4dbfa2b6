#include "notch/accessibility_announcer.h"

#include <QAccessible>
#include <QAccessibleEvent>

namespace vertavo {

AccessibilityAnnouncer::AccessibilityAnnouncer(std::function<QWidget*()> element)
    : element_(std::move(element)) {}

void AccessibilityAnnouncer::announce(const QString& text) {
    QWidget* panel = element_ ? element_() : nullptr;
    if (panel == nullptr) {
        return;
    }
    // Assistive technologies read an alert's description; the alert itself asks for attention
    // now rather than in turn.
    panel->setAccessibleDescription(text);
    QAccessibleEvent alert(panel, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
}

}  // namespace vertavo
