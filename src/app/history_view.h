#pragma once

#include <QWidget>
#include <filesystem>
#include <optional>
#include <vector>

#include "store/daily_summary.h"

class QPushButton;
class QStackedWidget;
class QTreeWidget;

namespace vertavo {

class Clock;
class HistoryChart;
class PostureMonitor;

// The History tab: the last seven days as stacked bars and a list, or the invitation to
// calibrate while nothing has been tracked, and the footer with "Clear history…". The chart comes
// from its module (loadHistoryChart) in `chartModules`, by default the program's module folder,
// when the tab is first shown; without the module the tab says so in its place.
class HistoryView : public QWidget {
    Q_OBJECT

  public:
    HistoryView(PostureMonitor& monitor, const Clock& clock, QWidget* parent = nullptr,
                std::filesystem::path chartModules = {});

    void setClock(const Clock& clock);
    // Draws the tab from the monitor's days and the clock's date.
    void refresh();

  signals:
    // "Clear history…" was pressed: the window asks before anything is cleared.
    void clearRequested();

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void loadChart();
    void drawChart(const std::vector<DailySummary>& week);
    void drawList(const std::vector<DailySummary>& week);
    void applyChartColours();

    PostureMonitor& monitor_;
    const Clock* clock_;
    std::filesystem::path chartModules_;
    std::optional<std::vector<DailySummary>> drawnWeek_;

    QStackedWidget* content_ = nullptr;
    QWidget* emptyState_ = nullptr;
    QWidget* filled_ = nullptr;
    // Holds the chart, or the note that it cannot be shown, once the tab was first shown.
    QWidget* chartArea_ = nullptr;
    bool chartLoaded_ = false;
    HistoryChart* chart_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QPushButton* clear_ = nullptr;
};

}  // namespace vertavo
