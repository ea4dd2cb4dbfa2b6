#pragma once

#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace vertavo {

class PostureMonitor;

namespace popover {
class Card;
class Dot;
class StatusTile;
}  // namespace popover

// What the popover asks of the application around it.
struct MenuBarActions {
    std::function<void()> showWelcome;
    std::function<void()> showSettings;
    std::function<void()> quit;
};

// The popover's content: header, status card, today section and the settings link. It keeps no
// state of its own: every change the monitor announces schedules one redraw on a later turn of
// the event loop (however many announcements came), which reads the monitor's values afresh.
// Every control calls one monitor operation or one of the actions.
class MenuBarView : public QWidget {
    Q_OBJECT

  public:
    static constexpr int panelWidth = 320;
    // Where the "More options" menu opens: its right edge under the button's, below it (above
    // when the screen's `area` has no room below), kept on the screen. Global coordinates.
    [[nodiscard]] static QPoint menuPosition(QPoint button, QSize buttonSize, QSize menu,
                                             const QRect& area);
    // The status texts' width: the panel less the card's insets and margins, the tile and the
    // space after it.
    static constexpr int statusTextWidth = panelWidth - 2 * 12 - 2 * 16 - 44 - 12;
    static constexpr int statusTextSpacing = 5;

    MenuBarView(PostureMonitor& monitor, MenuBarActions actions, QWidget* parent = nullptr);

    // The panel's width and the height its content needs at that width (wrapped texts
    // included), so a host window that fits itself to the hint shows everything.
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }

  signals:
    // After each redraw, when the content may have changed its height; a host window can fit
    // itself to it.
    void refreshed();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void buildHeader();
    void buildCard();
    void buildToday();
    void buildSettingsLink();
    void scheduleRefresh();
    void refresh();
    void reserveStatusHeight();
    void applyStyle();

    PostureMonitor& monitor_;
    MenuBarActions actions_;
    bool refreshPending_ = false;
    bool applyingStyle_ = false;

    // Header.
    popover::Dot* cameraDot_ = nullptr;
    QLabel* cameraLine_ = nullptr;
    QToolButton* moreOptions_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* previewAction_ = nullptr;
    QAction* calibrateAction_ = nullptr;
    QAction* stopAction_ = nullptr;
    QAction* quitAction_ = nullptr;

    // Status card.
    popover::Card* card_ = nullptr;
    popover::StatusTile* tile_ = nullptr;
    QWidget* statusTexts_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* noCameraSettings_ = nullptr;
    QLabel* detail_ = nullptr;
    QProgressBar* calibrationProgress_ = nullptr;
    QLabel* detectionHint_ = nullptr;
    QPushButton* cancelCalibration_ = nullptr;
    QLabel* storageWarning_ = nullptr;
    QPushButton* setUp_ = nullptr;
    QWidget* permissionWaiting_ = nullptr;
    QWidget* deniedControls_ = nullptr;
    QPushButton* start_ = nullptr;
    QWidget* monitoringControls_ = nullptr;
    QPushButton* resume_ = nullptr;
    QPushButton* imBack_ = nullptr;
    QPushButton* pause_ = nullptr;
    QPushButton* calibrate_ = nullptr;

    // Today.
    QLabel* uprightValue_ = nullptr;
    QLabel* trackedValue_ = nullptr;
    QLabel* todayHint_ = nullptr;
    QProgressBar* todayBar_ = nullptr;
};

}  // namespace vertavo
