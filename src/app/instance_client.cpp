/*
 * Tries the channels in order and stops at the first that delivers the command. An empty answer
 * still counts as delivered; the text is printed for `status` alone.
 */
#include "app/instance_client.h"

#include "app/command_line.h"

namespace vertavo {

int runInstanceCommand(InstanceCommand command, const std::vector<InstanceChannel*>& channels,
                       QTextStream& out, QTextStream& err) {
    for (InstanceChannel* channel : channels) {
        if (const std::optional<QString> answer = channel->send(command)) {
            if (command == InstanceCommand::status) {
                out << *answer << '\n';
                out.flush();
            }
            return kExitOk;
        }
    }
    err << "vertavo: Vertavo is not running.\n";
    err.flush();
    return kExitNotRunning;
}

}  // namespace vertavo
