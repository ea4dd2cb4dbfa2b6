// The history chart's module: the week's stacked bars in Qt Charts.
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QGraphicsLayout>
#include <QLegend>
#include <QStackedBarSeries>
#include <QVBoxLayout>
#include <QValueAxis>
#include <type_traits>

#include "app/history_chart.h"

namespace vertavo {
namespace {

// Builds the bar chart's whole Qt Charts object tree once in the constructor and afterwards only
// changes its contents. draw() refills the two bar sets and moves the axes, while applyStyle()
// touches nothing but colours and fonts, so the two can be called in either order and repeatedly.
// The raw pointers are shortcuts for these updates: series, axes and chart belong to the view,
// which belongs to this widget. The exported C function at the end is how the loading program gets
// an instance.
class BarHistoryChart final : public HistoryChart {
  public:
    explicit BarHistoryChart(QWidget* parent) : HistoryChart(parent) {
        upright_ = new QBarSet(QStringLiteral("Upright"));
        slouching_ = new QBarSet(QStringLiteral("Slouching"));
        auto* series = new QStackedBarSeries;
        series->setName(QStringLiteral("Posture"));
        series->setBarWidth(0.55);
        // The series takes ownership of the sets. Append order is stacking order: upright starts
        // at 0 and slouching sits on top of it.
        series->append(upright_);
        series->append(slouching_);

        chart_ = new QChart;
        chart_->addSeries(series);
        chart_->setBackgroundVisible(false);
        chart_->setPlotAreaBackgroundVisible(false);
        chart_->setMargins(QMargins(0, 0, 0, 0));
        chart_->layout()->setContentsMargins(0, 0, 0, 0);
        chart_->setAnimationOptions(QChart::NoAnimation);
        chart_->legend()->setAlignment(Qt::AlignBottom);

        days_ = new QBarCategoryAxis;
        days_->setTitleText(QStringLiteral("Day"));
        days_->setTitleVisible(false);
        // The labels are the only marks of the day axis.
        days_->setGridLineVisible(false);
        days_->setLineVisible(false);
        // An axis has to be on the chart before the series can attach to it, and the series needs
        // both axes attached for its bars to follow their categories and range.
        chart_->addAxis(days_, Qt::AlignBottom);
        series->attachAxis(days_);

        minutes_ = new QValueAxis;
        minutes_->setTitleText(QStringLiteral("Minutes"));
        // %g drops trailing zeros, so a tick at 10 reads "10", not "10.000000".
        minutes_->setLabelFormat(QStringLiteral("%g"));
        minutes_->setLineVisible(false);
        chart_->addAxis(minutes_, Qt::AlignLeft);
        series->attachAxis(minutes_);

        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* view = new QChartView(chart_, this);
        view->setObjectName(QStringLiteral("historyChart"));
        view->setAccessibleName(QStringLiteral("Upright and slouching minutes of the last 7 days"));
        view->setRenderHint(QPainter::Antialiasing);
        view->setFixedHeight(210);
        view->setFrameShape(QFrame::NoFrame);
        // With the chart's two backgrounds hidden above, the view's own is the last layer that
        // would cover the window's colour.
        view->setStyleSheet(QStringLiteral("background: transparent"));
        layout->addWidget(view);
    }

    void draw(const HistoryChartWeek& week) override {
        // append() adds to what is there, so without emptying the sets a second draw would leave
        // 14 bars' values for 7 days.
        upright_->remove(0, upright_->count());
        slouching_->remove(0, slouching_->count());
        upright_->append(week.uprightMinutes);
        slouching_->append(week.slouchingMinutes);
        if (days_->categories() != week.days) {
            days_->setCategories(week.days);
        }
        minutes_->setRange(week.lowest, week.highest);
        // Ticks at whole steps from 0, not the axis's own division of the range.
        minutes_->setTickType(QValueAxis::TicksDynamic);
        minutes_->setTickAnchor(0);
        // A step of 0, the struct's default, falls back to the whole range: 0 to 10 then has ticks
        // at 0 and 10.
        minutes_->setTickInterval(week.step > 0 ? week.step : week.highest - week.lowest);
    }

    void applyStyle(const HistoryChartStyle& style) override {
        upright_->setColor(style.upright);
        // The border takes the fill's colour, so no outline in another colour shows between the
        // stacked parts.
        upright_->setBorderColor(style.upright);
        slouching_->setColor(style.slouching);
        slouching_->setBorderColor(style.slouching);
        days_->setLabelsColor(style.secondary);
        minutes_->setLabelsColor(style.secondary);
        minutes_->setTitleBrush(style.secondary);
        minutes_->setGridLineColor(style.grid);
        chart_->legend()->setLabelColor(style.text);
        days_->setLabelsFont(style.font);
        minutes_->setLabelsFont(style.font);
        minutes_->setTitleFont(style.font);
        chart_->legend()->setFont(style.font);
    }

  private:
    QChart* chart_ = nullptr;
    QBarSet* upright_ = nullptr;
    QBarSet* slouching_ = nullptr;
    QBarCategoryAxis* days_ = nullptr;
    QValueAxis* minutes_ = nullptr;
};

}  // namespace
}  // namespace vertavo

// C linkage keeps the name unmangled, so it matches kMakeHistoryChartSymbol, and default
// visibility exports it even from a build that hides its symbols. Renaming it means changing that
// constant too.
extern "C" __attribute__((visibility("default"))) vertavo::HistoryChart* vertavo_make_history_chart(
    QWidget* parent) {
    return new vertavo::BarHistoryChart(parent);
}
// The History tab calls it through this type.
static_assert(std::is_same_v<decltype(&vertavo_make_history_chart), vertavo::MakeHistoryChart>);
