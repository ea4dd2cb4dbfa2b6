#include "app/settings_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "monitor/posture_monitor.h"

namespace vertavo {

SettingsView::SettingsView(PostureMonitor& monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Settings"), this));
    resize(620, 630);
}

}  // namespace vertavo
