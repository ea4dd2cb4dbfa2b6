#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QStringList>
#include <QWidget>
#include <filesystem>
#include <string>

namespace vertavo {

// The week as the chart draws it, oldest day first.
struct HistoryChartWeek {
    QStringList days;
    QList<qreal> uprightMinutes;
    QList<qreal> slouchingMinutes;
    // The minutes axis and the distance of its ticks.
    qreal lowest = 0;
    qreal highest = 0;
    qreal step = 0;
};

// The chart's colours and font, from the window's palette.
struct HistoryChartStyle {
    QColor upright;
    QColor slouching;
    QColor text;
    QColor secondary;
    QColor grid;
    QFont font;
};

// The History tab's stacked bars of the week. Qt Charts, with the OpenGL libraries it pulls in,
// draws them from a module that the program loads only when the tab is first shown.
class HistoryChart : public QWidget {
  public:
    using QWidget::QWidget;
    virtual void draw(const HistoryChartWeek& week) = 0;
    virtual void applyStyle(const HistoryChartStyle& style) = 0;
};

// The module's file in the program's module folder.
inline constexpr char kHistoryChartModuleName[] = "history-chart.so";
// Its one exported function, a MakeHistoryChart: a new chart, a child of `parent`.
inline constexpr char kMakeHistoryChartSymbol[] = "vertavo_make_history_chart";
using MakeHistoryChart = HistoryChart* (*)(QWidget* parent);

// A new chart, a child of `parent`, from the module in `moduleDirectory`, or in the program's
// module folder when that is empty. Null with a one-line reason in `error` when the module is
// missing or broken. The module stays loaded for the life of the process.
[[nodiscard]] HistoryChart* loadHistoryChart(const std::filesystem::path& moduleDirectory,
                                             QWidget* parent, std::string& error);

}  // namespace vertavo
