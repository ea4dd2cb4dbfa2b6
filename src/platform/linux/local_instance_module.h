#pragma once

#include <QString>
#include <memory>

#include "app/instance_channel.h"

namespace vertavo {

// The local socket channel (local_instance_channel.h) as a module: it is the only user of Qt's
// network library, and it is needed only where there is no session bus.

// Makes the channel for `socketPath` (empty: its default path) with `timeoutMs` for each wait.
using MakeLocalInstanceChannel = void (*)(const QString& socketPath, int timeoutMs,
                                          std::unique_ptr<InstanceChannel>& made);

// The module's one exported function, a MakeLocalInstanceChannel.
inline constexpr char kMakeLocalInstanceChannelSymbol[] = "vertavo_make_local_instance_channel";
// The module's file in the program's module folder (installedModuleDirectory).
inline constexpr char kLocalInstanceModuleName[] = "local-instance.so";

}  // namespace vertavo
