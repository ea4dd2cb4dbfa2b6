#pragma once

#include <QDir>
#include <QIcon>

namespace vertavo {

// The application's icon for its windows: the hicolor icons in the program's share folder
// (<program dir>/../share, where the build and the installation put them), else the icon theme's
// icon of the application id, else the logo (or its symbol fallback).
[[nodiscard]] QIcon applicationIcon();

// The same, looking for the hicolor icons under `shareDir` instead.
[[nodiscard]] QIcon applicationIcon(const QDir& shareDir);

}  // namespace vertavo
