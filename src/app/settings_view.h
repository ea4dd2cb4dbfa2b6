#pragma once

#include <QWidget>

namespace vertavo {

class PostureMonitor;

// The settings window's content: the three tabs.
class SettingsView : public QWidget {
    Q_OBJECT

  public:
    explicit SettingsView(PostureMonitor& monitor, QWidget* parent = nullptr);

  private:
    PostureMonitor& monitor_;
};

}  // namespace vertavo
