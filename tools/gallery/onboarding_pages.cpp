#include "app_pages.h"

namespace vertavo::gallery {

int writeOnboardingPages(const QDir& /*out*/) { return 0; }

}  // namespace vertavo::gallery
