#pragma once

namespace vertavo {

// One reverse-DNS id for the desktop file, the AppStream metainfo, the session-bus name and the
// notifications' desktop-entry hint.
inline constexpr const char* kApplicationId = "org.vertavo.Vertavo";

}  // namespace vertavo
