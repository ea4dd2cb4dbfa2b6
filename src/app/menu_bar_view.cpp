#include "app/menu_bar_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "monitor/posture_monitor.h"

namespace vertavo {

MenuBarView::MenuBarView(PostureMonitor& monitor, MenuBarActions actions, QWidget* parent)
    : QWidget(parent), monitor_(monitor), actions_(std::move(actions)) {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Vertavo"), this));
    setFixedWidth(320);
}

}  // namespace vertavo
