#include "app/onboarding_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "monitor/posture_monitor.h"

namespace vertavo {

OnboardingView::OnboardingView(PostureMonitor& monitor, CameraPipeline* pipeline,
                               std::function<void()> finish, QWidget* parent)
    : QWidget(parent), monitor_(monitor), pipeline_(pipeline), finish_(std::move(finish)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Welcome to Vertavo"), this));
    resize(520, 560);
}

}  // namespace vertavo
