/*
 * Lays out the tab as a stack of two pages, an invitation and the week's chart over a day list,
 * and keeps them in step with the monitor's days. refresh() picks the page, works out the week and
 * redraws only when it differs from drawnWeek_, the last week drawn. The chart arrives later than
 * the rest, on the first show event, and catches up from drawnWeek_. A palette change runs through
 * applyChartColours(), which restyles the chart and rebuilds the list from that same stored week.
 */
#include "app/history_view.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <string>

#include "app/form_widgets.h"
#include "app/history_chart.h"
#include "app/history_rules.h"
#include "core/clock.h"
#include "monitor/posture_monitor.h"
#include "notch/symbol_icon.h"

namespace vertavo {
namespace {

using form::Caption;
using form::TextSize;

// A fixed colour, unlike the palette's text and grid colours. The static is built on the first
// call and lives on, so the returned reference stays valid.
const QColor& uprightColour() {
    static const QColor colour(38, 166, 154);
    return colour;
}

const QColor& slouchingColour() {
    static const QColor colour(245, 140, 40);
    return colour;
}

// The values 0, 1 and 2 serve directly as column indexes and must fit the column count given to
// the list.
enum Column { dayColumn, uprightColumn, remindersColumn };

// Pixels. Both the rows' size hint and the list's maximum height use it, so that the height fits
// the rows.
constexpr int rowHeight = 24;

}  // namespace

// The monitor and the clock are borrowed, not owned: the monitor must outlive the view, the clock
// at least until setClock() replaces it. The widgets are built first because the two calls at the
// end use the list, the empty page and the clear button.
HistoryView::HistoryView(PostureMonitor& monitor, const Clock& clock, QWidget* parent,
                         std::filesystem::path chartModules)
    : QWidget(parent), monitor_(monitor), clock_(&clock), chartModules_(std::move(chartModules)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Your last 7 days"), this);
    title->setFont(form::textFont(TextSize::title, QFont::DemiBold));
    heading->addWidget(title);
    heading->addWidget(
        new Caption(QStringLiteral("An estimate based on clear, calibrated readings. "
                                   "Paused time and missing detections are excluded."),
                    this, TextSize::callout));
    layout->addLayout(heading);

    content_ = new QStackedWidget(this);
    content_->setObjectName(QStringLiteral("historyContent"));

    // The invitation while nothing has been tracked.
    emptyState_ = new QWidget(content_);
    emptyState_->setObjectName(QStringLiteral("historyEmptyState"));
    {
        auto* column = new QVBoxLayout(emptyState_);
        column->setSpacing(10);
        column->addStretch(1);
        // The label has no picture yet. applyChartColours() finds it by the object name set here
        // and gives it one in the current colours.
        auto* symbol = new QLabel(emptyState_);
        symbol->setObjectName(QStringLiteral("historyEmptySymbol"));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol);
        auto* emptyTitle = new QLabel(QStringLiteral("Your history starts here"), emptyState_);
        emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
        emptyTitle->setAlignment(Qt::AlignCenter);
        QFont titleFont = form::textFont(TextSize::body, QFont::DemiBold);
        titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
        emptyTitle->setFont(titleFont);
        column->addWidget(emptyTitle);
        auto* description = new Caption(
            QStringLiteral("Calibrate and start monitoring to see your daily upright time."),
            emptyState_, TextSize::callout);
        description->setAlignment(Qt::AlignCenter);
        column->addWidget(description);
        column->addStretch(1);
    }
    content_->addWidget(emptyState_);

    // The chart over the day list.
    filled_ = new QWidget(content_);
    {
        auto* column = new QVBoxLayout(filled_);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        // Stays empty until loadChart() puts the chart, or a note, into its layout.
        chartArea_ = new QWidget(filled_);
        auto* inArea = new QVBoxLayout(chartArea_);
        inArea->setContentsMargins(0, 0, 0, 0);
        column->addWidget(chartArea_);

        auto* card = new form::Card(filled_);
        auto* inCard = new QVBoxLayout(card);
        inCard->setContentsMargins(10, 6, 10, 6);
        list_ = new QTreeWidget(card);
        list_->setObjectName(QStringLiteral("historyDays"));
        list_->setAccessibleName(QStringLiteral("Daily totals"));
        list_->setColumnCount(3);
        list_->setHeaderHidden(true);
        list_->setRootIsDecorated(false);
        list_->setItemsExpandable(false);
        list_->setSelectionMode(QAbstractItemView::NoSelection);
        list_->setFocusPolicy(Qt::NoFocus);
        list_->setUniformRowHeights(true);
        list_->setAlternatingRowColors(true);
        list_->setFrameShape(QFrame::NoFrame);
        // Together with the transparent Base colour set in applyChartColours(), this lets the card
        // show through behind the rows.
        list_->viewport()->setAutoFillBackground(false);
        list_->setIndentation(0);
        // The header is hidden but still sets the widths. The day column takes what the two fixed
        // ones leave: a 600 pixel list gives it 600 - 130 - 120 = 350.
        list_->header()->setStretchLastSection(false);
        list_->header()->setSectionResizeMode(dayColumn, QHeaderView::Stretch);
        list_->header()->setSectionResizeMode(uprightColumn, QHeaderView::Fixed);
        list_->header()->setSectionResizeMode(remindersColumn, QHeaderView::Fixed);
        list_->header()->resizeSection(uprightColumn, 130);
        list_->header()->resizeSection(remindersColumn, 120);
        form::styleScrollBar(list_->verticalScrollBar(), palette());
        inCard->addWidget(list_);
        column->addWidget(card);
        // Takes the space left below the card once the list has reached its maximum height.
        column->addStretch(1);
    }
    content_->addWidget(filled_);
    layout->addWidget(content_, 1);

    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    footer->addWidget(
        new Caption(QStringLiteral("Stored on this computer for up to 90 days."), this), 1);
    clear_ = new form::Button(QStringLiteral("Clear history\u2026"), this);
    clear_->setObjectName(QStringLiteral("clearHistory"));
    form::markDestructive(clear_);
    connect(clear_, &QPushButton::clicked, this, &HistoryView::clearRequested);
    footer->addWidget(clear_);
    layout->addLayout(footer);

    // No week is stored and no chart exists yet, so this sets just the list's palette and the
    // symbol; refresh() then draws the first rows.
    applyChartColours();
    refresh();
}

void HistoryView::loadChart() {
    // Set before the attempt, so a failed load is not repeated each time the tab is shown.
    chartLoaded_ = true;
    std::string error;
    chart_ = loadHistoryChart(chartModules_, chartArea_, error);
    if (chart_ == nullptr) {
        auto* note = new Caption(
            QStringLiteral("The chart cannot be shown: %1.").arg(QString::fromStdString(error)),
            chartArea_, TextSize::callout);
        note->setObjectName(QStringLiteral("historyChartMissing"));
        note->setWordWrap(true);
        chartArea_->layout()->addWidget(note);
        note->show();
        return;
    }
    chartArea_->layout()->addWidget(chart_);
    // The tab is already visible here, and a child made under a visible parent starts hidden until
    // it is shown.
    chart_->show();
    applyChartColours();
    // Earlier refreshes skipped the missing chart and would now find the week unchanged, so it is
    // drawn from the stored week. With none stored, the first refresh that has tracked time draws
    // it.
    if (drawnWeek_) {
        drawChart(*drawnWeek_);
    }
}

void HistoryView::setClock(const Clock& clock) {
    clock_ = &clock;
    refresh();
}

void HistoryView::refresh() {
    const std::vector<DailySummary>& days = monitor_.days();
    // Depends on stored days, not on tracked time: a single stored day with 0 seconds shows the
    // invitation, yet can still be cleared.
    clear_->setEnabled(!days.empty());
    if (history_rules::showsEmptyState(days)) {
        content_->setCurrentWidget(emptyState_);
        // drawnWeek_ is left alone because the hidden list still holds that week, so the next
        // comparison remains right.
        return;
    }
    content_->setCurrentWidget(filled_);
    std::vector<DailySummary> week = history_rules::week(days, clock_->now());
    // An empty optional equals no vector, so the first pass gets through even when the week itself
    // is empty.
    if (drawnWeek_ == week) {
        return;
    }
    drawChart(week);
    drawList(week);
    // Moved last, since both draw calls still read the week.
    drawnWeek_ = std::move(week);
}

// Does nothing while there is no chart. The three lists run in parallel, one entry a day, oldest
// first. A week whose tallest day has 7200 s upright and 1800 s slouching stacks to 120 + 30 = 150
// minutes; chartScale() then gives 0 to 150 with a step of 50. An empty week still gets 0 to 10
// with a step of 2.
void HistoryView::drawChart(const std::vector<DailySummary>& week) {
    if (chart_ == nullptr) {
        return;
    }
    HistoryChartWeek bars;
    for (const DailySummary& day : week) {
        bars.days << history_rules::chartCategory(day.id);
        bars.uprightMinutes << history_rules::chartMinutes(day.goodSeconds);
        bars.slouchingMinutes << history_rules::chartMinutes(day.slouchSeconds);
    }
    const history_rules::ChartScale scale = history_rules::chartScale(week);
    bars.lowest = scale.lowest;
    bars.highest = scale.highest;
    bars.step = scale.step;
    chart_->draw(bars);
}

void HistoryView::drawList(const std::vector<DailySummary>& week) {
    list_->clear();
    const QColor secondary = form::secondaryColor(palette());
    // Today first.
    for (auto day = week.rbegin(); day != week.rend(); ++day) {
        // Giving the list as parent appends the row and hands over its ownership; clear() above
        // deleted the previous rows.
        auto* item = new QTreeWidgetItem(list_);
        item->setText(dayColumn, day->id);
        item->setText(uprightColumn, history_rules::uprightText(*day));
        item->setText(remindersColumn, history_rules::remindersText(*day));
        item->setTextAlignment(uprightColumn, Qt::AlignRight | Qt::AlignVCenter);
        item->setTextAlignment(remindersColumn, Qt::AlignRight | Qt::AlignVCenter);
        // The colour is stored in the row, so it does not follow a palette change by itself;
        // applyChartColours() rebuilds the rows for that.
        item->setForeground(uprightColumn, secondary);
        item->setForeground(remindersColumn, secondary);
        item->setSizeHint(dayColumn, QSize(0, rowHeight));
    }
    // The card ends with the last day; it scrolls only when the window is too short.
    list_->setMaximumHeight(rowHeight * static_cast<int>(week.size()) + 2);
}

void HistoryView::applyChartColours() {
    if (list_ == nullptr) {
        return;
    }
    const QPalette& p = palette();
    const QColor text = p.color(QPalette::WindowText);
    const QColor secondary = form::secondaryColor(p);
    // Alternate rows as a faint tint over the card.
    QPalette listPalette = form::ownRoles(list_->palette());
    QColor band = text;
    band.setAlphaF(form::isDark(p) ? 0.05F : 0.035F);
    listPalette.setColor(QPalette::AlternateBase, band);
    listPalette.setColor(QPalette::Base, Qt::transparent);
    // The palette change this causes goes to the list, not to this widget, so changeEvent() does
    // not call back into here.
    list_->setPalette(listPalette);
    if (chart_ != nullptr) {
        QColor grid = text;
        grid.setAlphaF(form::isDark(p) ? 0.16F : 0.12F);
        // The values follow the field order of HistoryChartStyle. Five of them in a row are
        // colours, so a swapped pair would still compile.
        chart_->applyStyle({uprightColour(), slouchingColour(), text, secondary, grid,
                            form::textFont(TextSize::caption)});
    }

    auto* symbol = emptyState_->findChild<QLabel*>(QStringLiteral("historyEmptySymbol"));
    // The pixmap has its colour and pixel ratio drawn in, so a new palette needs a new one.
    symbol->setPixmap(SymbolIcon::pixmap("chart.bar", 44, secondary, devicePixelRatioF()));
    if (drawnWeek_) {
        drawList(*drawnWeek_);
    }
}

void HistoryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events come again with each return to the tab; the flag lets the first one load the
    // module.
    if (!chartLoaded_) {
        loadChart();
    }
}

void HistoryView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The button is created after the list and the empty page, so once it exists everything used
    // below does too. Events that arrive during construction are passed over, and the constructor
    // applies the colours itself.
    if (event->type() == QEvent::PaletteChange && clear_ != nullptr) {
        form::markDestructive(clear_);
        applyChartColours();
        if (list_ != nullptr) {
            form::styleScrollBar(list_->verticalScrollBar(), palette());
        }
    }
}

}  // namespace vertavo
