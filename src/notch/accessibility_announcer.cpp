#include "notch/accessibility_announcer.h"

#include <QAccessible>

namespace vertavo {

AccessibilityAnnouncer::AccessibilityAnnouncer(std::function<QWidget*()> element, Post post)
    : element_(std::move(element)), post_(std::move(post)) {
    if (!post_) {
        post_ = [](QAccessibleEvent* event) { QAccessible::updateAccessibility(event); };
    }
}

void AccessibilityAnnouncer::announce(const QString& text) {
    QWidget* panel = element_ ? element_() : nullptr;
    if (panel == nullptr) {
        return;
    }
    // Assistive technologies read an alert's description; the alert itself asks for attention
    // now rather than in turn.
    panel->setAccessibleDescription(text);
    QAccessibleEvent alert(panel, QAccessible::Alert);
    post_(&alert);
}

}  // namespace vertavo
