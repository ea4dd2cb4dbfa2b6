#pragma once

#include <QWidget>
#include <functional>

namespace vertavo {

class CameraPipeline;
class PostureMonitor;

// The welcome window's content. `pipeline` (may be null: no live picture) feeds the preview.
class OnboardingView : public QWidget {
    Q_OBJECT

  public:
    OnboardingView(PostureMonitor& monitor, CameraPipeline* pipeline, std::function<void()> finish,
                   QWidget* parent = nullptr);

  private:
    PostureMonitor& monitor_;
    CameraPipeline* pipeline_;
    std::function<void()> finish_;
};

}  // namespace vertavo
