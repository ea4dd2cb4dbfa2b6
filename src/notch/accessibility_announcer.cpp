#include "notch/accessibility_announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace vertavo {

namespace {

// The element screen readers hear: it draws nothing and lets every click through.
class AnnouncementElement final : public QWidget {
  public:
    explicit AnnouncementElement(QWidget* panel) : QWidget(panel) {
        setObjectName(QStringLiteral("islandAnnouncement"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 1, 1);
    }
};

QAccessibleInterface* notificationInterface(const QString&, QObject* object) {
    if (auto* element = dynamic_cast<AnnouncementElement*>(object)) {
        return new QAccessibleWidget(element, QAccessible::Notification);
    }
    return nullptr;
}

}  // namespace

AccessibilityAnnouncer::AccessibilityAnnouncer(std::function<QWidget*()> element, Post post)
    : element_(std::move(element)), post_(std::move(post)) {
    if (!post_) {
        post_ = [](QAccessibleEvent* event) { QAccessible::updateAccessibility(event); };
    }
    static const bool installed = [] {
        QAccessible::installFactory(notificationInterface);
        return true;
    }();
    (void)installed;
}

QWidget* AccessibilityAnnouncer::notificationElement(const QWidget* panel) {
    return panel == nullptr ? nullptr
                            : panel->findChild<AnnouncementElement*>(
                                  QStringLiteral("islandAnnouncement"), Qt::FindDirectChildrenOnly);
}

void AccessibilityAnnouncer::announce(const QString& text) {
    QWidget* panel = element_ ? element_() : nullptr;
    if (panel == nullptr) {
        return;
    }
    // Assistive technologies that honour alerts read the alert's description at once.
    panel->setAccessibleDescription(text);
    QAccessibleEvent alert(panel, QAccessible::Alert);
    post_(&alert);

    // The Linux bridge forwards showing changes instead: a notification that starts showing is
    // spoken with its name. Hiding it first makes every announcement a fresh showing change.
    QWidget* element = notificationElement(panel);
    if (element == nullptr) {
        element = new AnnouncementElement(panel);
    }
    element->hide();
    element->setAccessibleName(text);
    element->show();
}

}  // namespace vertavo
