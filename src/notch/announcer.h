#pragma once

#include <QString>

namespace vertavo {

// Speaks a short message through the desktop's assistive technologies. Every announcement of
// the notch alert is high priority: it should interrupt whatever is being read.
class Announcer {
  public:
    virtual ~Announcer() = default;
    virtual void announce(const QString& text) = 0;
};

}  // namespace vertavo
