/*
 * Builds the popover's widgets once and then keeps them in step with the monitor. The constructor
 * stacks four sections, styles them and fills them; after that the monitor's willChange queues a
 * refresh(), which reads the monitor and sets texts, visibility and height. Which control to show
 * is decided by the functions of menu_bar_rules.h from one PopoverFacts value, so refresh() only
 * applies answers. Colours go a separate way: applyStyle() derives them from the palette and runs
 * again when the palette changes. Clicks go straight to the monitor or to the callbacks in
 * actions_.
 */
#include "app/menu_bar_view.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/app_theme.h"
#include "app/menu_bar_rules.h"
#include "app/menu_bar_widgets.h"
#include "app/settings_rules.h"
#include "monitor/monitor_status.h"
#include "monitor/posture_monitor.h"
#include "notch/symbol_icon.h"

namespace vertavo {

namespace {

using popover::secondaryColor;

// Works on a copy, so the family and other traits of the base font stay and only size and weight
// are replaced.
QFont sizedFont(const QFont& base, int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font = base;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// The "secondary" property is only stored here; applyStyle() reads it later to pick the label's
// colour. Plain text format keeps Qt from reading markup into texts that come from the monitor,
// such as a storage error.
QLabel* makeLabel(const QString& name, int pixels, QFont::Weight weight, bool secondary,
                  QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setFont(sizedFont(label->font(), pixels, weight));
    label->setTextFormat(Qt::PlainText);
    label->setProperty("secondary", secondary);
    return label;
}

// The "prominent" property selects the style sheet in applyStyle(). A button made after that
// method has run stays unstyled until its next run.
QPushButton* makeButton(const QString& name, const QString& text, bool prominent, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setProperty("prominent", prominent);
    button->setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not taken by a click: a clicked button often gives way to another, and the
    // focus it held would move on and light up the next control.
    button->setFocusPolicy(Qt::TabFocus);
    button->setIconSize(QSize(16, 11));
    return button;
}

// A button's symbol with room after it, since the style sets the symbol against the text.
QIcon buttonIcon(std::string_view symbol, const QColor& tint) {
    // The icon measures 16 by 11 but is drawn on 32 by 22 real pixels to stay sharp on dense
    // screens. The symbol fills the left 11 by 11, which leaves 5 as the gap before the text.
    constexpr double ratio = 2;
    QPixmap pixmap(QSize(16, 11) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    SymbolIcon::paint(painter, QRectF(0, 0, 11, 11), symbol, tint);
    // The returned icon is built before the locals are destroyed, so painting has to be ended by
    // hand before the pixmap is handed over.
    painter.end();
    return QIcon(pixmap);
}

// Writes a colour for a style sheet with alpha as a fraction of three decimals: opaque white
// becomes "rgba(255, 255, 255, 1.000)".
QString css(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alphaF(), 0, 'f', 3);
}

// Replaces the alpha rather than scaling it. The colour is taken by value, so the caller's own is
// unchanged.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// One figure of the today section: the value over its label.
QWidget* metricColumn(const QString& name, const QString& label, QLabel** value, QWidget* parent) {
    // The value label goes back through `value` so that refresh() can fill it later, while the
    // column stays its parent and owner. The caption is fixed here.
    auto* column = new QWidget(parent);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(3);
    *value = makeLabel(name, 19, QFont::DemiBold, false, column);
    layout->addWidget(*value);
    // The caption's object name follows from the value's: "uprightValue" gives
    // "uprightValueLabel".
    QLabel* caption = makeLabel(name + QStringLiteral("Label"), 11, QFont::Normal, true, column);
    caption->setText(label);
    layout->addWidget(caption);
    return column;
}

}  // namespace

// The order matters. Each build method appends its section to the same vertical layout, so the
// calls set the order from top to bottom. applyStyle() and refresh() use the widgets those methods
// create and must come after them. The first refresh() is called directly, not queued, so the view
// has its texts and size before it can be shown.
MenuBarView::MenuBarView(PostureMonitor& monitor, MenuBarActions actions, QWidget* parent)
    : QWidget(parent), monitor_(monitor), actions_(std::move(actions)) {
    setObjectName(QStringLiteral("menuBarView"));
    setAccessibleName(QStringLiteral("Vertavo"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    buildCard();
    buildToday();
    buildSettingsLink();
    applyStyle();
    refresh();
    connect(&monitor_, &PostureMonitor::willChange, this, &MenuBarView::scheduleRefresh);
}

// The width is fixed but the height is not: wrapped labels and hidden rows make it depend on the
// current content, so the layout is asked for the height it needs at that width.
QSize MenuBarView::sizeHint() const {
    return {panelWidth, heightForWidth(panelWidth)};
}

// Creates the brand, the camera line and the menu. The camera text, the calibrate item's text and
// the state of the items are set by refresh(), and the icons by applyStyle().
void MenuBarView::buildHeader() {
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(18, 14, 18, 14);
    row->setSpacing(8);

    // Decoration only: the name beside it says the same.
    auto* brand = new popover::BrandMark(30, header);
    brand->setObjectName(QStringLiteral("brandImage"));
    row->addWidget(brand);

    QLabel* name = makeLabel(QStringLiteral("appName"), 14, QFont::DemiBold, false, header);
    name->setText(QStringLiteral("Vertavo"));
    row->addWidget(name);
    // The stretch takes the spare width, which pushes the camera line and the menu button to the
    // right edge.
    row->addStretch(1);

    auto* camera = new QHBoxLayout;
    camera->setSpacing(5);
    cameraDot_ = new popover::Dot(header);
    cameraDot_->setObjectName(QStringLiteral("cameraDot"));
    camera->addWidget(cameraDot_, 0, Qt::AlignVCenter);
    cameraLine_ = makeLabel(QStringLiteral("cameraLine"), 11, QFont::Normal, true, header);
    camera->addWidget(cameraLine_);
    row->addLayout(camera);

    moreOptions_ = new QToolButton(header);
    moreOptions_->setObjectName(QStringLiteral("moreOptions"));
    moreOptions_->setToolTip(QStringLiteral("More options"));
    moreOptions_->setAccessibleName(QStringLiteral("More options"));
    // The button has no action of its own, so a plain click opens the menu at once.
    moreOptions_->setPopupMode(QToolButton::InstantPopup);
    moreOptions_->setAutoRaise(true);
    moreOptions_->setIconSize(QSize(15, 15));
    moreOptions_->setCursor(Qt::PointingHandCursor);
    row->addWidget(moreOptions_);

    menu_ = new QMenu(moreOptions_);
    menu_->setObjectName(QStringLiteral("moreOptionsMenu"));
    previewAction_ = menu_->addAction(QStringLiteral("Preview notch alert"));
    previewAction_->setObjectName(QStringLiteral("previewAction"));
    connect(previewAction_, &QAction::triggered, this, [this] { monitor_.previewNotchAlert(); });
    calibrateAction_ = menu_->addAction(QStringLiteral("Calibrate…"));
    calibrateAction_->setObjectName(QStringLiteral("calibrateAction"));
    connect(calibrateAction_, &QAction::triggered, this, [this] { monitor_.beginCalibration(); });
    stopAction_ = menu_->addAction(QStringLiteral("Stop monitoring"));
    stopAction_->setObjectName(QStringLiteral("stopAction"));
    connect(stopAction_, &QAction::triggered, this, [this] { monitor_.stop(); });
    menu_->addSeparator();
    quitAction_ = menu_->addAction(QStringLiteral("Quit Vertavo"));
    quitAction_->setObjectName(QStringLiteral("quitAction"));
    quitAction_->setShortcut(QKeySequence::Quit);
    // Some platform themes bind no key to the standard quit shortcut, which leaves the sequence
    // empty; Ctrl+Q then takes its place.
    if (quitAction_->shortcut().isEmpty()) {
        quitAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    }
    // The shortcut works while the popover is open, not only inside the menu.
    quitAction_->setShortcutContext(Qt::WindowShortcut);
    // A shortcut is live through the widgets its action is added to. Adding it to the view as well
    // ties it to the popover's window while the menu is closed.
    addAction(quitAction_);
    connect(quitAction_, &QAction::triggered, this, [this] {
        // An unset callback leaves the item without effect; calling an empty std::function would
        // throw.
        if (actions_.quit) {
            actions_.quit();
        }
    });
    moreOptions_->setMenu(menu_);
    // Qt hangs the menu from the button's left edge, past the panel's right edge; it is moved
    // under the button's right edge as it shows.
    menu_->installEventFilter(this);
    layout()->addWidget(header);
}

// Creates the widgets for all states of the card at once. Nothing is made or deleted later:
// refresh() shows those that fit the state, and the column closes up around the hidden ones.
void MenuBarView::buildCard() {
    auto* holder = new QWidget(this);
    auto* margins = new QVBoxLayout(holder);
    margins->setContentsMargins(12, 0, 12, 0);
    card_ = new popover::Card(holder);
    card_->setObjectName(QStringLiteral("statusCard"));
    margins->addWidget(card_);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(16);

    auto* status = new QHBoxLayout;
    status->setSpacing(12);
    tile_ = new popover::StatusTile(card_);
    tile_->setObjectName(QStringLiteral("statusTile"));
    // Aligned to the top, so the tile stays beside the title when the detail wraps onto more
    // lines.
    status->addWidget(tile_, 0, Qt::AlignTop);
    statusTexts_ = new QWidget(card_);
    statusTexts_->setObjectName(QStringLiteral("statusTexts"));
    auto* texts = new QVBoxLayout(statusTexts_);
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(statusTextSpacing);
    title_ = makeLabel(QStringLiteral("statusTitle"), 16, QFont::DemiBold, false, statusTexts_);
    title_->setWordWrap(true);
    texts->addWidget(title_);
    detail_ = makeLabel(QStringLiteral("statusDetail"), 12, QFont::Normal, true, statusTexts_);
    detail_->setWordWrap(true);
    detail_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    texts->addWidget(detail_);
    status->addWidget(statusTexts_, 1);
    column->addLayout(status);

    // The calibration block: a layout of its own, so its wrapped hint gets its full height.
    auto* calibration = new QVBoxLayout;
    calibration->setSpacing(8);
    calibrationProgress_ = new QProgressBar(card_);
    calibrationProgress_->setObjectName(QStringLiteral("calibrationProgress"));
    calibrationProgress_->setAccessibleName(QStringLiteral("Calibration progress"));
    // Thousandths rather than percent, so the bar moves in fine steps; refresh() scales the
    // progress to match.
    calibrationProgress_->setRange(0, 1000);
    calibrationProgress_->setTextVisible(false);
    calibration->addWidget(calibrationProgress_);
    detectionHint_ = makeLabel(QStringLiteral("detectionHint"), 11, QFont::Normal, true, card_);
    detectionHint_->setWordWrap(true);
    calibration->addWidget(detectionHint_);
    cancelCalibration_ = makeButton(QStringLiteral("cancelCalibrationButton"),
                                    QStringLiteral("Cancel calibration"), false, card_);
    connect(cancelCalibration_, &QPushButton::clicked, this,
            [this] { monitor_.cancelCalibration(); });
    calibration->addWidget(cancelCalibration_, 0, Qt::AlignLeft);
    column->addLayout(calibration);

    // Not marked secondary: applyStyle() knows this label by its pointer and gives it the warning
    // colour.
    storageWarning_ = makeLabel(QStringLiteral("storageWarning"), 11, QFont::Normal, false, card_);
    storageWarning_->setWordWrap(true);
    column->addWidget(storageWarning_);

    // The main action: one of these is shown, by primaryControl().
    setUp_ =
        makeButton(QStringLiteral("setUpButton"), QStringLiteral("Set up Vertavo"), true, card_);
    connect(setUp_, &QPushButton::clicked, this, [this] {
        if (actions_.showWelcome) {
            actions_.showWelcome();
        }
    });
    column->addWidget(setUp_, 0, Qt::AlignLeft);

    permissionWaiting_ = new QWidget(card_);
    permissionWaiting_->setObjectName(QStringLiteral("permissionWaiting"));
    auto* waiting = new QHBoxLayout(permissionWaiting_);
    waiting->setContentsMargins(0, 0, 0, 0);
    waiting->setSpacing(8);
    waiting->addWidget(new popover::Spinner(permissionWaiting_));
    QLabel* waitingText = makeLabel(QStringLiteral("permissionWaitingText"), 11, QFont::Normal,
                                    true, permissionWaiting_);
    waitingText->setText(QStringLiteral("Waiting for camera permission…"));
    waiting->addWidget(waitingText, 1);
    column->addWidget(permissionWaiting_);

    deniedControls_ = new QWidget(card_);
    deniedControls_->setObjectName(QStringLiteral("cameraDeniedControls"));
    auto* deniedColumn = new QVBoxLayout(deniedControls_);
    deniedColumn->setContentsMargins(0, 0, 0, 0);
    deniedColumn->setSpacing(6);
    auto* denied = new QHBoxLayout;
    denied->setContentsMargins(0, 0, 0, 0);
    denied->setSpacing(8);
    deniedColumn->addLayout(denied);
    // Under the buttons when the desktop has no camera settings to open.
    noCameraSettings_ =
        makeLabel(QStringLiteral("noCameraSettings"), 11, QFont::Normal, true, deniedControls_);
    noCameraSettings_->setText(settings_rules::noCameraSettingsText());
    // Starts hidden, and refresh() never touches it. Only the click handler of the camera settings
    // button below changes its visibility.
    noCameraSettings_->hide();
    QPushButton* settings = makeButton(QStringLiteral("cameraSettingsButton"),
                                       QStringLiteral("Camera settings"), false, deniedControls_);
    // A false result from openCameraSettings() brings up the note under the buttons, and a later
    // click that succeeds hides it again.
    connect(settings, &QPushButton::clicked, this,
            [this] { noCameraSettings_->setVisible(!monitor_.openCameraSettings()); });
    denied->addWidget(settings);
    QPushButton* retry = makeButton(QStringLiteral("tryAgainButton"), QStringLiteral("Try again"),
                                    false, deniedControls_);
    // Trying again is the same call as the start button's; there is no separate retry path.
    connect(retry, &QPushButton::clicked, this, [this] { monitor_.start(); });
    denied->addWidget(retry);
    denied->addStretch(1);
    deniedColumn->addWidget(noCameraSettings_);
    column->addWidget(deniedControls_);

    start_ =
        makeButton(QStringLiteral("startButton"), QStringLiteral("Start monitoring"), true, card_);
    connect(start_, &QPushButton::clicked, this, [this] { monitor_.start(); });
    column->addWidget(start_, 0, Qt::AlignLeft);

    monitoringControls_ = new QWidget(card_);
    monitoringControls_->setObjectName(QStringLiteral("monitoringControls"));
    auto* controls = new QHBoxLayout(monitoringControls_);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(8);
    resume_ = makeButton(QStringLiteral("resumeButton"), QStringLiteral("Resume monitoring"), false,
                         monitoringControls_);
    connect(resume_, &QPushButton::clicked, this, [this] { monitor_.resumeFromPause(); });
    controls->addWidget(resume_);
    imBack_ = makeButton(QStringLiteral("imBackButton"), QStringLiteral("I’m back"), false,
                         monitoringControls_);
    connect(imBack_, &QPushButton::clicked, this, [this] { monitor_.resumeFromPause(); });
    controls->addWidget(imBack_);
    pause_ = makeButton(QStringLiteral("pauseButton"), QStringLiteral("Pause"), false,
                        monitoringControls_);
    connect(pause_, &QPushButton::clicked, this, [this] { monitor_.toggleManualPause(); });
    controls->addWidget(pause_);
    controls->addStretch(1);
    calibrate_ = makeButton(QStringLiteral("calibrateButton"), QStringLiteral("Calibrate"), false,
                            monitoringControls_);
    connect(calibrate_, &QPushButton::clicked, this, [this] { monitor_.beginCalibration(); });
    controls->addWidget(calibrate_);
    column->addWidget(monitoringControls_);

    layout()->addWidget(holder);
}

// The hint and the bar at the end take turns: refresh() shows the hint while there is no
// percentage for the day and the bar once there is one.
void MenuBarView::buildToday() {
    auto* today = new QWidget(this);
    today->setObjectName(QStringLiteral("today"));
    auto* column = new QVBoxLayout(today);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    QLabel* heading = makeLabel(QStringLiteral("todayTitle"), 11, QFont::Medium, true, today);
    heading->setText(QStringLiteral("Today"));
    column->addWidget(heading);

    auto* figures = new QHBoxLayout;
    figures->setSpacing(0);
    // metricColumn() sets uprightValue_ through the pointer passed here, so the member is valid
    // only after this call. The same holds for trackedValue_ below.
    figures->addWidget(metricColumn(QStringLiteral("uprightValue"), QStringLiteral("Upright"),
                                    &uprightValue_, today));
    figures->addSpacing(18);
    auto* divider = new popover::Hairline(Qt::Vertical, today);
    divider->setFixedHeight(30);
    figures->addWidget(divider, 0, Qt::AlignVCenter);
    figures->addSpacing(18);
    figures->addWidget(metricColumn(QStringLiteral("trackedValue"), QStringLiteral("Tracked"),
                                    &trackedValue_, today));
    figures->addStretch(1);
    column->addLayout(figures);

    todayHint_ = makeLabel(QStringLiteral("todayHint"), 11, QFont::Normal, true, today);
    todayHint_->setText(QStringLiteral("Your progress appears as you sit."));
    column->addWidget(todayHint_);
    todayBar_ = new QProgressBar(today);
    todayBar_->setObjectName(QStringLiteral("todayBar"));
    todayBar_->setAccessibleName(QStringLiteral("Today’s upright posture"));
    todayBar_->setRange(0, 100);
    todayBar_->setTextVisible(false);
    column->addWidget(todayBar_);
    layout()->addWidget(today);
}

void MenuBarView::buildSettingsLink() {
    auto* inset = new QWidget(this);
    auto* line = new QHBoxLayout(inset);
    // The same side margins as the card's holder, so the line ends flush with the card.
    line->setContentsMargins(12, 0, 12, 0);
    line->addWidget(new popover::Hairline(Qt::Horizontal, inset));
    layout()->addWidget(inset);

    auto* link = new popover::LinkRow(QStringLiteral("Settings & history"),
                                      QStringLiteral("slider.horizontal.3"), this);
    link->setObjectName(QStringLiteral("settingsLink"));
    // The refresh of the notification status comes before the settings are shown, and it happens
    // even when no callback is set.
    connect(link, &QAbstractButton::clicked, this, [this] {
        monitor_.refreshNotificationStatus();
        if (actions_.showSettings) {
            actions_.showSettings();
        }
    });
    layout()->addWidget(link);
}

// Merges bursts: the first announcement sets the flag and queues one refresh(), and further ones
// return early until it has run. Five changes in one turn of the event loop cost one pass. Qt
// drops the queued call if the view is destroyed first.
void MenuBarView::scheduleRefresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // The announcement comes before the change: read the values on a later turn.
    QMetaObject::invokeMethod(this, &MenuBarView::refresh, Qt::QueuedConnection);
}

// The menu has its size by the time it is shown, which menuPosition() needs. The event is passed
// on, not swallowed, so the menu still handles its own showing.
bool MenuBarView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == menu_ && event->type() == QEvent::Show) {
        menu_->move(menuPosition(moreOptions_->mapToGlobal(QPoint(0, 0)), moreOptions_->size(),
                                 menu_->size(), menu_->screen()->availableGeometry()));
    }
    return QWidget::eventFilter(watched, event);
}

// Works in global coordinates and uses no widget. On an area of 1920 by 1080 from (0, 0), a 20 by
// 20 button at (300, 10) puts a 180 by 120 menu at x = 300 + 20 - 180 = 140 and y = 30. With the
// button at y = 1040 the menu would end at 1180, so it goes above, at 1040 - 120 = 920.
QPoint MenuBarView::menuPosition(QPoint button, QSize buttonSize, QSize menu, const QRect& area) {
    // Right edges together, below the button; above it when there is no room below; always on
    // the screen.
    int x = button.x() + buttonSize.width() - menu.width();
    int y = button.y() + buttonSize.height();
    // QRect::bottom() is the last row inside the area, hence the + 1. The menu flips only if it
    // fits above; if it fits on neither side it stays below and the clamp pulls it up, over the
    // button if need be.
    if (y + menu.height() > area.bottom() + 1 && button.y() - menu.height() >= area.top()) {
        y = button.y() - menu.height();
    }
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
    // not allow. A menu wider than the area is set against its left edge and runs over on the
    // right.
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - menu.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - menu.height()));
    return {x, y};
}

// Turns the tallest pair into a minimum height for the detail alone. With a spacing of 4, a shown
// title of 20 and a tallest pair of 69, the detail gets 69 - 4 - 20 = 45. It reads the shown title
// back from title_, so refresh() must set that text first.
void MenuBarView::reserveStatusHeight() {
    // The texts beside the status tile take the height of the tallest title and detail among
    // the postures monitoring moves between (upright and slouching, and the one shown), so a
    // change of posture never moves the buttons below under the pointer.
    MonitorStatus status = monitor_.status();
    // Measures a text as the label would wrap it, in the label's own font. The rectangle is far
    // taller than any of these texts, so only the width limits the wrapping.
    const auto height = [](const QLabel* label, const QString& text) {
        return label->fontMetrics()
            .boundingRect(QRect(0, 0, statusTextWidth, 10'000), Qt::TextWordWrap, text)
            .height();
    };
    int tallest = 0;
    // The shown state is in the list because its texts may be taller than those of both postures,
    // and then they set the height.
    for (const DetectionState state :
         {monitor_.state(), DetectionState::good, DetectionState::slouching}) {
        // Only the state changes in this local copy; the monitor is not touched, and the other
        // values that shape the texts stay as they are.
        status.state = state;
        tallest = std::max(tallest, height(title_, status.title()) + statusTextSpacing +
                                        height(detail_, status.detail()));
    }
    // The room is kept below the detail, which keeps its text at the top.
    detail_->setMinimumHeight(tallest - statusTextSpacing - height(title_, title_->text()));
}

// Brings all widgets up to date in one pass, so a caller needs no knowledge of what changed. The
// flag is cleared first: a change announced during the pass can then queue another one. The facts
// are read once, so the header, the card and the menu cannot disagree within a pass.
void MenuBarView::refresh() {
    refreshPending_ = false;
    const PopoverFacts facts = PopoverFacts::of(monitor_);
    const QPalette& colors = palette();

    // Header.
    cameraDot_->setColor(facts.cameraReady ? popover::colorFor(StatusColor::green, colors)
                                           : secondaryColor(colors));
    cameraLine_->setText(cameraLineText(facts));
    calibrateAction_->setText(calibrationItemText(facts));
    calibrateAction_->setEnabled(calibrationItemEnabled(facts));
    stopAction_->setVisible(showsStopItem(facts));

    // Status card.
    tile_->set(monitor_.statusSymbol(), popover::colorFor(statusColor(facts), colors));
    // Title and detail have to be in place before reserveStatusHeight() measures against them.
    title_->setText(monitor_.statusTitle());
    detail_->setText(monitor_.statusDetail());
    reserveStatusHeight();
    const bool calibrating = showsCalibrationBlock(facts);
    calibrationProgress_->setVisible(calibrating);
    detectionHint_->setVisible(calibrating);
    cancelCalibration_->setVisible(calibrating);
    // Progress and hint are read only while the block is visible; outside calibration the hidden
    // widgets keep their last values.
    if (calibrating) {
        const double progress = std::clamp(monitor_.calibrationProgress(), 0.0, 1.0);
        // Rounds to the nearest thousandth: 0.4567 becomes 457 of 1000. The clamp before it keeps
        // the value within the bar's range, since QProgressBar ignores a value outside it.
        calibrationProgress_->setValue(static_cast<int>(std::lround(progress * 1000)));
        detectionHint_->setText(monitor_.detectionHint());
    }
    storageWarning_->setVisible(facts.hasStorageError);
    // Without an error the label is hidden and its text emptied, so no old message lingers in it.
    storageWarning_->setText(monitor_.storageError().value_or(QString()));

    // Each of the five values belongs to one widget below, so one main action shows at a time. A
    // new value in the enum needs a line here, or the card has no action in that state.
    const PrimaryControl control = primaryControl(facts);
    setUp_->setVisible(control == PrimaryControl::setUp);
    permissionWaiting_->setVisible(control == PrimaryControl::waitingForPermission);
    deniedControls_->setVisible(control == PrimaryControl::cameraDenied);
    start_->setVisible(control == PrimaryControl::startMonitoring);
    monitoringControls_->setVisible(control == PrimaryControl::monitoringControls);
    // While the row is hidden its buttons keep their last state; they are set again in the pass
    // that shows the row.
    if (control == PrimaryControl::monitoringControls) {
        const PauseButton first = pauseButton(facts.pauseReasons);
        resume_->setVisible(first == PauseButton::resume);
        imBack_->setVisible(first == PauseButton::imBack);
        pause_->setVisible(first == PauseButton::pause);
        calibrate_->setVisible(showsCalibrateButton(facts));
        calibrate_->setEnabled(facts.canCalibrate);
    }

    // Today.
    const DailySummary today = monitor_.today();
    uprightValue_->setText(uprightText(today));
    trackedValue_->setText(trackedText(today));
    // An empty percentage differs from 0: with 0 the bar is shown and stands empty, without a
    // value the hint replaces it.
    const std::optional<int> percent = today.uprightPercent();
    todayHint_->setVisible(!percent.has_value());
    todayBar_->setVisible(percent.has_value());
    if (percent) {
        todayBar_->setValue(std::clamp(*percent, 0, 100));
        // The bar shows no number, so the percentage is given to assistive technology as a
        // description.
        todayBar_->setAccessibleDescription(QStringLiteral("%1 percent").arg(*percent));
    }

    // As a window of its own the view must follow its content, since rows have come and gone
    // above. Inside another widget its size is left to the parent's layout.
    if (isWindow()) {
        resize(sizeHint());
    }
    // Sent last, when texts, visibility and any resize are done, so a listener sees the finished
    // view.
    emit refreshed();
}

// Derives all colours from the current palette and sets them on the existing widgets, so it can
// run any number of times. The flag is up for the whole method, because the palettes and style
// sheets set here may raise change events, and changeEvent() would otherwise start the styling
// again from within.
void MenuBarView::applyStyle() {
    applyingStyle_ = true;
    const QPalette& colors = palette();
    const QColor ink = colors.color(QPalette::WindowText);
    const QColor secondary = secondaryColor(colors);
    const QColor accent = AppTheme::accent();
    const bool dark = popover::isDark(colors);
    // Opaque shades over the card: translucent borders darken where their segments meet.
    const QColor card = popover::cardColor(colors);
    // The mix factors rise from rest to hover to pressed: 0.1, 0.15 and 0.2 on a dark palette, and
    // 0.06, 0.1 and 0.15 on a light one.
    const QColor button = popover::mix(card, ink, dark ? 0.1 : 0.06);
    const QColor buttonHover = popover::mix(card, ink, dark ? 0.15 : 0.1);
    const QColor buttonDown = popover::mix(card, ink, dark ? 0.2 : 0.15);
    const QColor border = popover::mix(card, ink, 0.16);
    const QColor panelShade = popover::mix(colors.color(QPalette::Window), ink, dark ? 0.12 : 0.08);
    // Style sheets go on the styled widgets alone: one on the view would detach its children
    // from the palette, and the view must follow the desktop's palette when it changes.
    const QString plain =
        QStringLiteral(
            "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
            "  padding: 4px 10px; font-size: 12px; }"
            "QPushButton:hover { background: %4; }"
            "QPushButton:pressed { background: %5; }"
            "QPushButton:disabled { color: %6; }"
            "QPushButton:focus { border: 1px solid %7; }")
            .arg(css(ink), css(button), css(border), css(buttonHover), css(buttonDown),
                 css(popover::tertiaryColor(colors)), css(accent));
    // Hover and pressed shades come from the accent itself: lighter(112) is 12 percent brighter,
    // darker(115) a little dimmer. As in the plain style, focus only recolours a border that is
    // already there, so a button keeps its size when it gains focus.
    const QString prominent =
        QStringLiteral(
            "QPushButton { color: white; background: %1; border: 1px solid %1;"
            "  border-radius: 6px; padding: 5px 14px; font-size: 12px; font-weight: 600; }"
            "QPushButton:hover { background: %2; }"
            "QPushButton:pressed { background: %3; }"
            "QPushButton:focus { border: 1px solid %3; }")
            .arg(css(accent), css(accent.lighter(112)), css(accent.darker(115)));
    // The search goes through all levels below the view, so a new QPushButton in any section is
    // styled without being listed here. One without the property counts as plain.
    for (QPushButton* each : findChildren<QPushButton*>()) {
        each->setStyleSheet(each->property("prominent").toBool() ? prominent : plain);
    }
    // Qt draws a small arrow on a tool button that has a menu; the last rule removes it and its
    // width.
    moreOptions_->setStyleSheet(
        QStringLiteral("QToolButton { border: none; border-radius: 6px; padding: 3px;"
                       "  background: transparent; }"
                       "QToolButton:hover, QToolButton:pressed { background: %1; }"
                       "QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(css(panelShade)));
    // A template filled twice: %1 is the track and %2 the filled part. The calibration bar lies on
    // the card and takes the button shade as its track, while the bar for today lies on the panel
    // and takes the panel shade.
    const QString bar = QStringLiteral(
        "QProgressBar { border: none; border-radius: 3px; background: %1;"
        "  min-height: 6px; max-height: 6px; }"
        "QProgressBar::chunk { border-radius: 3px; background: %2; }");
    calibrationProgress_->setStyleSheet(bar.arg(css(button), css(accent)));
    todayBar_->setStyleSheet(
        bar.arg(css(panelShade), css(popover::colorFor(StatusColor::green, colors))));
    for (QLabel* label : findChildren<QLabel*>()) {
        QPalette own;
        // Tested before the property, so the warning keeps its orange whatever it was marked with.
        if (label == storageWarning_) {
            own.setColor(QPalette::WindowText, popover::colorFor(StatusColor::orange, colors));
        } else if (label->property("secondary").toBool()) {
            own.setColor(QPalette::WindowText, secondary);
        }
        // Only the roles set here are the label's own; the rest follow the view.
        label->setPalette(own);
    }

    // The tint is fixed when an icon is made, so the icons are made anew on each run to follow a
    // palette change.
    moreOptions_->setIcon(SymbolIcon::icon("ellipsis.circle", secondary));
    // The menu is a window of its own, drawn in the application's palette.
    const QColor menuInk = menu_->palette().color(QPalette::WindowText);
    previewAction_->setIcon(SymbolIcon::icon("rectangle.topthird.inset.filled", menuInk));
    calibrateAction_->setIcon(SymbolIcon::icon("viewfinder", menuInk));
    stopAction_->setIcon(SymbolIcon::icon("stop.circle", menuInk));
    // White, to match the text of a prominent button; the icons of the plain buttons take the ink
    // colour.
    start_->setIcon(buttonIcon("play.fill", Qt::white));
    resume_->setIcon(buttonIcon("play.fill", ink));
    imBack_->setIcon(buttonIcon("play.fill", ink));
    pause_->setIcon(buttonIcon("pause.fill", ink));
    applyingStyle_ = false;
}

void MenuBarView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opening the popover means the user is here; this also ends an idle pause.
    monitor_.recordInteraction();
}

void MenuBarView::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = palette().color(QPalette::WindowText);
    const QPen hairline(withAlpha(ink, popover::isDark(palette()) ? 0.16 : 0.12), 0.5);
    // Moves the outline in by half the pen's width of 0.5. On a widget 100 wide the left stroke
    // covers 0 to 0.5 and the right one 99.5 to 100, so the edge does not cut it.
    const QRectF inside = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    // This is the view itself when it is a window of its own, and otherwise the window that
    // contains it. The host decides how the panel is drawn, because only a translucent window can
    // leave the corners open.
    const QWidget* host = window();
    if (host->testAttribute(Qt::WA_TranslucentBackground)) {
        // A window that can show through its corners gets the rounded panel.
        painter.setBrush(palette().color(QPalette::Window));
        painter.setPen(hairline);
        painter.drawRoundedRect(inside, 12, 12);
        return;
    }
    // Without translucency the whole rectangle is filled, corners included, as nothing behind the
    // window would show through them.
    painter.fillRect(rect(), palette().color(QPalette::Window));
    // A frameless popup needs an edge of its own; a framed window has the manager's.
    if (host->windowType() == Qt::Popup || (host->windowFlags() & Qt::FramelessWindowHint) != 0) {
        painter.setPen(hairline);
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(inside);
    }
}

// Restyling alone is not enough: the camera dot and the status tile get their colours in
// refresh(), so it has to follow. Changes that arrive while applyStyle() runs are its own doing
// and are skipped.
void MenuBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (!applyingStyle_ && (event->type() == QEvent::PaletteChange ||
                            event->type() == QEvent::ApplicationPaletteChange)) {
        applyStyle();
        refresh();
    }
}

}  // namespace vertavo
