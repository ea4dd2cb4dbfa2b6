#pragma once

#include <QTextStream>
#include <vector>

#include "app/instance_channel.h"

namespace vertavo {

// A control option of `vertavo`: hands `command` to the running instance through the first
// channel that reaches one and prints its answer (the status JSON) on `out`. Returns 0, or 1
// with one line on `err` when no instance answered (nothing is started then).
int runInstanceCommand(InstanceCommand command, const std::vector<InstanceChannel*>& channels,
                       QTextStream& out, QTextStream& err);

}  // namespace vertavo
