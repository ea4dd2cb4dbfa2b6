#pragma once

#include <QWidget>
#include <optional>
#include <vector>

#include "store/daily_summary.h"

class QBarCategoryAxis;
class QBarSet;
class QChart;
class QChartView;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QValueAxis;

namespace vertavo {

class Clock;
class PostureMonitor;

// The History tab: the last seven days as stacked bars and a list, or the invitation to
// calibrate while nothing has been tracked, and the footer with "Clear history…".
class HistoryView : public QWidget {
    Q_OBJECT

  public:
    HistoryView(PostureMonitor& monitor, const Clock& clock, QWidget* parent = nullptr);

    void setClock(const Clock& clock);
    // Draws the tab from the monitor's days and the clock's date.
    void refresh();

  signals:
    // "Clear history…" was pressed: the window asks before anything is cleared.
    void clearRequested();

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void buildChart();
    void drawChart(const std::vector<DailySummary>& week);
    void drawList(const std::vector<DailySummary>& week);
    void applyChartColours();

    PostureMonitor& monitor_;
    const Clock* clock_;
    std::optional<std::vector<DailySummary>> drawnWeek_;

    QStackedWidget* content_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* filled_ = nullptr;
    QChart* chart_ = nullptr;
    QChartView* chartView_ = nullptr;
    QBarSet* upright_ = nullptr;
    QBarSet* slouching_ = nullptr;
    QBarCategoryAxis* days_ = nullptr;
    QValueAxis* minutes_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace vertavo
