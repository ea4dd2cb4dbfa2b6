#pragma once

#include <QDir>
#include <QString>
#include <functional>

class QWidget;

namespace vertavo::gallery {

// One state of an application window, shown (offscreen) over a real monitor on the test fakes,
// in the colour scheme it names.
struct WindowPage {
    QString name;
    QWidget& view;
    bool dark;
    // The popover's picture also shows its "More options" menu open.
    bool withMenu = false;
};

// Called with every page in turn while it is shown; false stops the walk.
using PageVisitor = std::function<bool(const WindowPage& page)>;

// Each shows every state of one window, light and dark, to `visit`; false when the visitor
// stopped it or a page could not be set up (said on stderr).
bool visitPopoverPages(const PageVisitor& visit);
bool visitSettingsPages(const PageVisitor& visit);
bool visitOnboardingPages(const PageVisitor& visit);

// Each writes PNG pictures of one application window into `out` and returns how many it wrote,
// or -1 (after saying why on stderr) when a picture could not be written.
int writePopoverPages(const QDir& out);
int writeSettingsPages(const QDir& out);
int writeOnboardingPages(const QDir& out);

}  // namespace vertavo::gallery
