#pragma once

#include <QDir>

namespace vertavo::gallery {

// Each writes PNG pictures of one application window into `out` and returns how many it wrote,
// or -1 (after saying why on stderr) when a picture could not be written.
int writePopoverPages(const QDir& out);
int writeSettingsPages(const QDir& out);
int writeOnboardingPages(const QDir& out);

}  // namespace vertavo::gallery
