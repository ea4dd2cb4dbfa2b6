#pragma once

#include <QWidget>
#include <functional>

namespace vertavo {

class PostureMonitor;

// What the popover asks of the application around it.
struct MenuBarActions {
    std::function<void()> showWelcome;
    std::function<void()> showSettings;
    std::function<void()> quit;
};

// The popover's content: header, status card, today section and the settings link.
class MenuBarView : public QWidget {
    Q_OBJECT

  public:
    MenuBarView(PostureMonitor& monitor, MenuBarActions actions, QWidget* parent = nullptr);

  private:
    PostureMonitor& monitor_;
    MenuBarActions actions_;
};

}  // namespace vertavo
