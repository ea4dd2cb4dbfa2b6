#pragma once

#include <QObject>

class QScreen;

namespace vertavo {

// One signal for every change of the screen configuration: a screen added or removed, the
// primary screen changed, or a screen's geometry, available area or resolution changed.
class ScreenChangeNotifier final : public QObject {
    Q_OBJECT

  public:
    // Listens to the running QGuiApplication; without one it never fires by itself.
    explicit ScreenChangeNotifier(QObject* parent = nullptr);

  signals:
    void screenParametersChanged();

  private:
    void watch(QScreen* screen);
};

}  // namespace vertavo
