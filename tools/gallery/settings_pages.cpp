#include "app_pages.h"

namespace vertavo::gallery {

int writeSettingsPages(const QDir& /*out*/) { return 0; }

}  // namespace vertavo::gallery
