/*
 * Builds the settings window's three tabs and keeps them in step with a PostureMonitor, which
 * holds the values; the code here keeps no copy of the settings. A control the user works writes
 * through change() or calls the monitor directly. The monitor's willChange signal goes to
 * scheduleRefresh(), which queues a single refresh() that reads the values back into the controls.
 * Colours take a separate path: applyTint() runs while the tabs are built and again on a palette
 * change. Pages, tab titles and tab symbols are matched by position, so all three must keep the
 * same order.
 */
#include "app/settings_view.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>
#include <array>
#include <cmath>

#include "app/app_theme.h"
#include "app/clear_history_dialog.h"
#include "app/form_widgets.h"
#include "app/history_view.h"
#include "app/settings_rules.h"
#include "core/clock.h"
#include "monitor/posture_monitor.h"
#include "notch/symbol_icon.h"
#include "store/local_store.h"

namespace vertavo {
namespace {

using form::Caption;
using form::Section;
using form::Stepper;
using form::SwitchButton;
using form::TextSize;
using form::Tone;
using settings_rules::Choice;

// A function-local static is made on first use and lives until the program ends, so a reference to
// it stays valid for as long as a view may hold it.
const SystemClock& systemClock() {
    static const SystemClock clock;
    return clock;
}

// A row of widgets side by side, items centred vertically 8 apart; the first left item takes
// the free width when `fill` is set, else flexible space does.
QWidget* line(QWidget* parent, std::initializer_list<QWidget*> left, QWidget* right = nullptr,
              bool fill = false) {
    // The items may come in with another parent: they are moved to the row here, so hiding or
    // disabling the returned widget acts on all of them at once. refresh() relies on that for the
    // cooldown row and the notification status line.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(8);
    for (QWidget* item : left) {
        item->setParent(row);
        // With an empty list the loop body does not run, so *left.begin() is read only when there
        // is a first item.
        layout->addWidget(item, fill && item == *left.begin() ? 1 : 0, Qt::AlignVCenter);
    }
    if (!fill) {
        layout->addStretch(1);
    }
    if (right != nullptr) {
        layout->addSpacing(8);
        right->setParent(row);
        layout->addWidget(right, 0, Qt::AlignVCenter);
    }
    return row;
}

// A note under the control above it, without a line between them.
QWidget* attached(QWidget* note) {
    // Returns the same widget so that the call can be wrapped around a new Caption. The callers
    // set the property this way before they pass the note to addRow().
    note->setProperty("separated", false);
    return note;
}

// Rows are added in table order and carry no data of their own, so a row number is the only link
// back to a value. The handlers look it up in the same table, which therefore must not be sorted
// or filtered on one side only.
template <typename T>
QComboBox* picker(const QString& name, const QString& label, const std::vector<Choice<T>>& choices,
                  QWidget* parent) {
    auto* box = new form::Picker(parent);
    box->setObjectName(name);
    box->setAccessibleName(label);
    for (const Choice<T>& choice : choices) {
        box->addItem(choice.title);
    }
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    box->setMinimumWidth(150);
    return box;
}

// The returned row holds both label and box. A caller that has to grey them together keeps the
// row, as is done for the cooldown.
QWidget* pickerRow(const QString& label, QComboBox* box, QWidget* parent) {
    auto* title = new QLabel(label, parent);
    title->setBuddy(box);
    return line(parent, {title}, box);
}

SwitchButton* toggle(const QString& name, const QString& text, QWidget* parent) {
    auto* button = new SwitchButton(text, parent);
    button->setObjectName(name);
    return button;
}

// Shows the option matching `value`; leaves an open popup alone so the user keeps their place.
template <typename T>
void display(QComboBox* box, const std::vector<Choice<T>>& choices, const T& value) {
    // A refresh can arrive while the list is open, since the monitor announces changes at its own
    // pace; setting the index then would move the highlighted row under the pointer.
    if (box->view() != nullptr && box->view()->isVisible()) {
        return;
    }
    // Signals are held back for the rest of the function, so showing a value is not taken for a
    // choice. An interval of 3 seconds is not in the table: choiceIndex() gives -1, the box goes
    // blank, and the stored 3 stays untouched.
    const QSignalBlocker blocker(box);
    box->setCurrentIndex(settings_rules::choiceIndex(choices, value));
}

void display(SwitchButton* button, bool on) {
    // The blocker keeps this update, which comes from the monitor, from reaching listeners as if
    // the user had made it.
    const QSignalBlocker blocker(button);
    button->setChecked(on);
}

}  // namespace

// The order of the steps matters. The page stack has to exist before buildTabBar(), which connects
// the tabs to it, and the pages are added in the order of the tab titles. applyTint() is first
// called when none of the controls is there yet, so the pointers it tests must start out null.
SettingsView::SettingsView(PostureMonitor& monitor, QWidget* parent)
    : QWidget(parent), monitor_(monitor) {
    setObjectName(QStringLiteral("settingsView"));
    applyTint();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(0);

    pages_ = new QStackedWidget(this);
    pages_->setObjectName(QStringLiteral("settingsPages"));
    pages_->addWidget(buildSettingsTab());
    history_ = new HistoryView(monitor_, systemClock(), pages_);
    history_->setObjectName(QStringLiteral("historyTab"));
    // The history tab only asks for clearing; the confirmation and the call to the monitor are
    // handled here.
    connect(history_, &HistoryView::clearRequested, this, &SettingsView::showClearConfirmation);
    pages_->addWidget(history_);
    pages_->addWidget(buildPrivacyTab());

    buildTabBar();
    applyTint();
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    bar->addStretch(1);
    bar->addWidget(tabs_);
    bar->addStretch(1);
    layout->addLayout(bar);
    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setObjectName(QStringLiteral("tabRule"));
    rule->setFixedHeight(1);
    rule->setForegroundRole(QPalette::Mid);
    layout->addWidget(rule);
    layout->addWidget(pages_, 1);

    // Connected once the widgets that refresh() writes to exist.
    connect(&monitor_, &PostureMonitor::willChange, this, &SettingsView::scheduleRefresh);
    resize(620, 630);
    // Called directly because scheduleRefresh() returns early while the window is not visible,
    // which is the case during construction. This gives the controls their first values.
    refresh();
}

// Replaces the system clock given to the history tab at construction. The other tabs are not given
// a clock.
void SettingsView::setClock(const Clock& clock) {
    history_->setClock(clock);
}

void SettingsView::buildTabBar() {
    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("settingsTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    tabs_->setDocumentMode(true);
    tabs_->setIconSize(QSize(18, 18));
    tabs_->addTab(QStringLiteral("Settings"));
    tabs_->addTab(QStringLiteral("History"));
    tabs_->addTab(QStringLiteral("Privacy"));
    // Connected after the tabs are added. The first addTab() already selects tab 0, which is also
    // the page the stack shows, so no signal is missed. From here on the tab number is used as the
    // page number.
    connect(tabs_, &QTabBar::currentChanged, pages_, &QStackedWidget::setCurrentIndex);
    // The tab bar's style sheet and icons are set in applyTint(), which skips them until tabs_ is
    // set.
    applyTint();
}

// Recolours whatever exists at the time of the call and passes over the rest, so it can run at any
// stage of construction. It derives each colour afresh from the current palette and the accent,
// which makes repeated calls harmless.
void SettingsView::applyTint() {
    // The accent tints every control: switches, sliders, progress and selections.
    QPalette p = form::ownRoles(palette());
    p.setColor(QPalette::Highlight, AppTheme::accent());
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setPalette() sends a PaletteChange event, and changeEvent() answers that with another
    // applyTint(). The comparison lets the nested call find the palette already in place and go on
    // without setting it again.
    if (palette() != p) {
        setPalette(p);
    }
    if (tabs_ != nullptr) {
        const QColor idle = form::secondaryColor(palette());
        const QColor selected =
            form::isDark(palette()) ? AppTheme::accent().lighter(140) : AppTheme::accent();
        // Toolbar-like tabs: a tinted pill marks the selected one. Set again on every palette
        // change, since a style sheet keeps the colours it was polished with.
        const QColor accent = AppTheme::accent();
        const bool dark = form::isDark(palette());
        const QString text = palette().color(QPalette::WindowText).name();
        // Each arg() call fills the lowest-numbered marker still left, so the calls must stay in
        // this order: text colour, red, green, blue, opacity. The pill is more opaque on a dark
        // background, 0.34 against 0.16.
        tabs_->setStyleSheet(
            QStringLiteral(
                "QTabBar::tab { padding: 6px 16px; margin: 0 3px 8px 3px; border: none;"
                " border-radius: 8px; background: transparent; color: %1; }"
                "QTabBar::tab:selected { background: rgba(%2, %3, %4, %5); }"
                "QTabBar::tab:hover:!selected { background: rgba(128, 128, 128, 0.14); }")
                .arg(text)
                .arg(accent.red())
                .arg(accent.green())
                .arg(accent.blue())
                .arg(dark ? 0.34 : 0.16));
        // One symbol for each tab, in tab order. A fourth tab without a symbol here would make
        // at() throw in the loop below.
        const std::array<std::string_view, 3> symbols = {"slider.horizontal.3", "chart.bar",
                                                         "lock.shield"};
        for (int i = 0; i < tabs_->count(); ++i) {
            const std::string_view name = symbols.at(static_cast<std::size_t>(i));
            // Both versions go into one icon: a tab bar draws a selected tab's icon in the On
            // state and the others in the Off state, so changing tabs needs no new pixmaps.
            // Drawing them at the device pixel ratio keeps them sharp on a scaled screen.
            QIcon icon;
            icon.addPixmap(SymbolIcon::pixmap(name, 18, idle, devicePixelRatioF()), QIcon::Normal,
                           QIcon::Off);
            icon.addPixmap(SymbolIcon::pixmap(name, 18, selected, devicePixelRatioF()),
                           QIcon::Normal, QIcon::On);
            tabs_->setTabIcon(i, icon);
        }
    }
    // The number carries a text colour of its own, so a change of the window's palette does not
    // replace it; it has to be worked out again here. A dark background gets a lighter accent to
    // keep the digits readable.
    if (thresholdNumber_ != nullptr) {
        QPalette numberPalette = form::ownRoles(thresholdNumber_->palette());
        numberPalette.setColor(QPalette::WindowText, form::isDark(palette())
                                                         ? AppTheme::accent().lighter(150)
                                                         : AppTheme::accent());
        thresholdNumber_->setPalette(numberPalette);
    }
    if (pages_ != nullptr) {
        // Found by object name, so the name must match the one given in buildSettingsTab(); if
        // they differ, the scroll bar is silently left unstyled. The variable does not get in the
        // way of the namespace form, because a name before :: is looked up among namespaces and
        // types only.
        if (auto* form = pages_->findChild<QScrollArea*>(QStringLiteral("settingsTab"))) {
            form::styleScrollBar(form->verticalScrollBar(), palette());
        }
    }
    // The only place that gives this label its pixmap: buildPrivacyTab() creates it empty.
    if (privacySymbol_ != nullptr) {
        privacySymbol_->setPixmap(SymbolIcon::pixmap(
            "lock.shield", 24,
            form::isDark(palette()) ? AppTheme::accent().lighter(150) : AppTheme::accent(),
            devicePixelRatioF()));
    }
}

// Creates the controls and their connections but puts no stored values in them; refresh() does
// that. The slider, stepper, pickers and most switches each pass change() a small edit of one
// field. The connections name this view as their context, so they end with it. Widgets that
// refresh() must reach later are kept in members, the others belong to their parents only.
QWidget* SettingsView::buildSettingsTab() {
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("settingsTab"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The form follows the width of the viewport, so its rows stretch with the window and only
    // vertical scrolling is offered.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* form = new QWidget(scroll);
    form->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(24, 18, 24, 24);
    column->setSpacing(20);

    // Detection.
    auto* detection = new Section(QStringLiteral("Detection"), form);
    {
        auto* block = new QWidget(detection);
        auto* rows = new QVBoxLayout(block);
        rows->setSpacing(8);
        rows->addWidget(new QLabel(QStringLiteral("Sensitivity"), block));
        tolerance_ = new form::Slider(block);
        tolerance_->setObjectName(QStringLiteral("slouchTolerance"));
        tolerance_->setAccessibleName(QStringLiteral("Slouch tolerance"));
        tolerance_->setRange(settings_rules::toleranceSliderMinimum,
                             settings_rules::toleranceSliderMaximum);
        // One step is 0.01 of tolerance and a page step 0.02, as positions are hundredths.
        tolerance_->setSingleStep(1);
        tolerance_->setPageStep(2);
        // Fires for each position passed during a drag, so the monitor gets the new tolerance
        // while the handle is still moving. refresh() sets the slider with signals blocked; a
        // stored value between two positions is therefore shown rounded but not written back
        // rounded.
        connect(tolerance_, &QSlider::valueChanged, this, [this](int position) {
            change([position](PostureSettings& s) {
                s.slouchTolerance = settings_rules::toleranceFromSlider(position);
            });
        });
        rows->addWidget(tolerance_);
        auto* ends = new QHBoxLayout;
        ends->addWidget(new Caption(QStringLiteral("More sensitive"), block));
        auto* forgiving = new Caption(QStringLiteral("More forgiving"), block);
        forgiving->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ends->addWidget(forgiving);
        rows->addLayout(ends);
        detection->addRow(block);

        thresholdNumber_ = new QLabel(detection);
        thresholdNumber_->setObjectName(QStringLiteral("confirmAfterNumber"));
        QFont bold = form::textFont(TextSize::body, QFont::Bold);
        bold.setStyleHint(QFont::SansSerif);
        thresholdNumber_->setFont(bold);
        // Room for two digits, the widest number the stepper allows being 10, so the words beside
        // it do not shift when 9 becomes 10.
        thresholdNumber_->setMinimumWidth(
            QFontMetrics(bold).horizontalAdvance(QStringLiteral("00")));
        thresholdNumber_->setAlignment(Qt::AlignCenter);
        threshold_ = new Stepper(settings_rules::thresholdMinimum, settings_rules::thresholdMaximum,
                                 detection);
        threshold_->setObjectName(QStringLiteral("consecutiveBadSamplesThreshold"));
        threshold_->setAccessibleName(QStringLiteral("Consecutive readings before confirmation"));
        // The handler leaves the number beside the stepper alone; refresh() sets both from the
        // stored value.
        connect(threshold_, &Stepper::valueChanged, this, [this](int value) {
            change([value](PostureSettings& s) { s.consecutiveBadSamplesThreshold = value; });
        });
        detection->addRow(
            line(detection,
                 {new QLabel(QStringLiteral("Confirm after"), detection), thresholdNumber_,
                  new QLabel(QStringLiteral("consecutive readings"), detection)},
                 threshold_));

        const auto& intervals = settings_rules::sampleIntervalChoices();
        interval_ = picker(QStringLiteral("sampleInterval"), QStringLiteral("Check posture every"),
                           intervals, detection);
        // activated comes only from a choice made by the user, not from setCurrentIndex(). That is
        // what lets a stored interval outside the table survive until someone picks another.
        connect(interval_, &QComboBox::activated, this, [this](int index) {
            const auto& choices = settings_rules::sampleIntervalChoices();
            const double value = choices.at(static_cast<std::size_t>(index)).value;
            change([value](PostureSettings& s) { s.sampleInterval = value; });
        });
        detection->addRow(pickerRow(QStringLiteral("Check posture every"), interval_, detection));
        detection->addRow(attached(new Caption(
            QStringLiteral("The first alert appears after confirmation. Reminder spacing applies "
                           "while poor posture continues."),
            detection)));

        idlePause_ = toggle(QStringLiteral("idlePauseEnabled"),
                            QStringLiteral("Pause after 5 minutes away"), detection);
        // The edit captures the new state by value, and change() runs it before returning, so
        // nothing here outlives the click.
        connect(idlePause_, &SwitchButton::clicked, this,
                [this](bool on) { change([on](PostureSettings& s) { s.idlePauseEnabled = on; }); });
        detection->addRow(idlePause_);
    }
    column->addWidget(detection);

    // Reminders.
    auto* reminders = new Section(QStringLiteral("Reminders"), form);
    {
        // The master switch: refresh() enables or greys the notch alert, desktop notification,
        // sound and cooldown controls by its stored value.
        reminders_ = toggle(QStringLiteral("notificationsEnabled"),
                            QStringLiteral("Gentle posture reminders"), reminders);
        connect(reminders_, &SwitchButton::clicked, this, [this](bool on) {
            change([on](PostureSettings& s) { s.notificationsEnabled = on; });
        });
        reminders->addRow(reminders_);

        notchAlerts_ = toggle(QStringLiteral("notchAlertsEnabled"),
                              QStringLiteral("Animated notch alerts"), reminders);
        connect(notchAlerts_, &SwitchButton::clicked, this, [this](bool on) {
            change([on](PostureSettings& s) { s.notchAlertsEnabled = on; });
        });
        reminders->addRow(notchAlerts_);

        // Not among the controls refresh() greys, and neither is the preview button below, so both
        // stay usable while reminders are off.
        appearance_ =
            picker(QStringLiteral("notchAlertAppearance"), QStringLiteral("Notch alert appearance"),
                   settings_rules::appearanceChoices(), reminders);
        connect(appearance_, &QComboBox::activated, this, [this](int index) {
            const auto& choices = settings_rules::appearanceChoices();
            const NotchAlertAppearance value = choices.at(static_cast<std::size_t>(index)).value;
            change([value](PostureSettings& s) { s.notchAlertAppearance = value; });
        });
        reminders->addRow(
            pickerRow(QStringLiteral("Notch alert appearance"), appearance_, reminders));
        reminders->addRow(attached(new Caption(
            QStringLiteral("System uses black or white based on your desktop\u2019s style. Liquid "
                           "Glass follows the current system appearance."),
            reminders)));

        auto* preview = new form::Button(QStringLiteral("Preview notch alert"), reminders);
        preview->setObjectName(QStringLiteral("previewNotchAlert"));
        // Goes straight to the monitor instead of through change(), as a preview is an action and
        // not a setting.
        connect(preview, &QPushButton::clicked, this, [this] { monitor_.previewNotchAlert(); });
        auto* previewNote = new Caption(
            QStringLiteral("A small alert at the top of your screen. No notification permission "
                           "needed."),
            reminders);
        // The note takes the free width, so it can wrap beside the button instead of pushing it
        // away.
        reminders->addRow(line(reminders, {previewNote}, preview, true));

        systemNotifications_ = toggle(QStringLiteral("systemNotificationsEnabled"),
                                      QStringLiteral("Also send desktop notifications"), reminders);
        connect(systemNotifications_, &SwitchButton::clicked, this, [this](bool on) {
            change([on](PostureSettings& s) { s.systemNotificationsEnabled = on; });
        });
        reminders->addRow(systemNotifications_);

        sound_ = toggle(QStringLiteral("soundEnabled"), QStringLiteral("Play a sound"), reminders);
        connect(sound_, &SwitchButton::clicked, this,
                [this](bool on) { change([on](PostureSettings& s) { s.soundEnabled = on; }); });
        reminders->addRow(sound_);

        cooldown_ =
            picker(QStringLiteral("nudgeCooldown"), QStringLiteral("Time between reminders"),
                   settings_rules::nudgeCooldownChoices(), reminders);
        connect(cooldown_, &QComboBox::activated, this, [this](int index) {
            const auto& choices = settings_rules::nudgeCooldownChoices();
            const double value = choices.at(static_cast<std::size_t>(index)).value;
            change([value](PostureSettings& s) { s.nudgeCooldown = value; });
        });
        // Kept as a whole row so that refresh() can grey the label together with its picker.
        cooldownRow_ = pickerRow(QStringLiteral("Time between reminders"), cooldown_, reminders);
        reminders->addRow(cooldownRow_);

        notificationStatus_ = new Caption(QString(), reminders);
        notificationStatus_->setObjectName(QStringLiteral("notificationStatus"));
        notificationStatus_->setWordWrap(false);
        // Made without a title: refresh() sets it from the notification status, and
        // pressNotificationButton() works out the action from the status again when it is pressed.
        notificationButton_ = new form::Button(QString(), reminders);
        notificationButton_->setObjectName(QStringLiteral("notificationButton"));
        connect(notificationButton_, &QPushButton::clicked, this,
                &SettingsView::pressNotificationButton);
        // Appears only after a press of the button that opened nothing. refresh() leaves it alone,
        // so it stays until the next press that opens settings or until the window is shown again.
        noNotificationSettings_ =
            new Caption(settings_rules::noNotificationSettingsText(), reminders);
        noNotificationSettings_->setObjectName(QStringLiteral("noNotificationSettings"));
        noNotificationSettings_->setWordWrap(false);
        noNotificationSettings_->hide();
        // The container is kept so that status, message and button appear and disappear together.
        statusLine_ =
            line(reminders, {notificationStatus_, noNotificationSettings_}, notificationButton_);
        statusLine_->setObjectName(QStringLiteral("notificationStatusLine"));
        reminders->addRow(statusLine_);
        focusNote_ = attached(new Caption(
            QStringLiteral(
                "Do Not Disturb controls desktop banners. Notch alerts use your reminder "
                "preferences above."),
            reminders));
        focusNote_->setObjectName(QStringLiteral("focusNote"));
        reminders->addRow(focusNote_);
    }
    column->addWidget(reminders);

    // General.
    auto* general = new Section(QStringLiteral("General"), form);
    {
        login_ =
            toggle(QStringLiteral("launchAtLogin"), QStringLiteral("Launch at login"), general);
        // The toggle only asks; it shows whatever the monitor then reports.
        connect(login_, &SwitchButton::clicked, this, [this](bool on) {
            monitor_.setLoginEnabled(on);
            // Asked for here too, without relying on the monitor to announce anything: the click
            // has already flipped the switch, and if the request did not succeed, the refresh puts
            // it back to what loginEnabled() says.
            scheduleRefresh();
        });
        general->addRow(login_);
        loginError_ = new Caption(QString(), general, TextSize::caption, Tone::warning);
        loginError_->setObjectName(QStringLiteral("loginError"));
        general->addRow(attached(loginError_));

        auto* calibration = new QWidget(general);
        calibration->setObjectName(QStringLiteral("calibrationRow"));
        auto* rows = new QVBoxLayout(calibration);
        rows->setSpacing(6);
        // The progress block and the recalibrate button share this row; refresh() shows exactly
        // one of them.
        progressBlock_ = new QWidget(calibration);
        progressBlock_->setObjectName(QStringLiteral("calibrationProgressBlock"));
        {
            auto* block = new QVBoxLayout(progressBlock_);
            block->setContentsMargins(0, 0, 0, 0);
            block->setSpacing(6);
            const QString title = QStringLiteral("Learning your upright position\u2026");
            block->addWidget(new QLabel(title, progressBlock_));
            auto* bar = new QHBoxLayout;
            bar->setSpacing(12);
            progress_ = new QProgressBar(progressBlock_);
            progress_->setObjectName(QStringLiteral("calibrationProgress"));
            progress_->setAccessibleName(title);
            // The bar takes whole numbers, so a fraction is shown in thousandths: 0.375 becomes
            // 375. refresh() scales by maximum(), so the range can be changed here alone.
            progress_->setRange(0, 1000);
            progress_->setTextVisible(false);
            progress_->setFixedHeight(8);
            bar->addWidget(progress_, 1);
            auto* cancel = new form::Button(QStringLiteral("Cancel calibration"), progressBlock_);
            cancel->setObjectName(QStringLiteral("cancelCalibration"));
            // Nothing is hidden here. The row goes back to the button when a refresh finds that
            // the monitor is no longer calibrating.
            connect(cancel, &QPushButton::clicked, this, [this] { monitor_.cancelCalibration(); });
            bar->addWidget(cancel);
            block->addLayout(bar);
        }
        rows->addWidget(progressBlock_);
        recalibrate_ =
            new form::Button(QStringLiteral("Recalibrate upright position"), calibration);
        recalibrate_->setObjectName(QStringLiteral("recalibrate"));
        connect(recalibrate_, &QPushButton::clicked, this, [this] { monitor_.beginCalibration(); });
        rows->addWidget(recalibrate_, 0, Qt::AlignLeft);
        general->addRow(calibration);
        general->addRow(attached(new Caption(
            QStringLiteral("Recalibrate after moving your camera, changing your chair, or "
                           "adjusting your screen."),
            general)));
    }
    column->addWidget(general);
    column->addStretch(1);

    // Done last because a scroll area expects the widget's layout to be in place when it takes the
    // widget over.
    scroll->setWidget(form);
    return scroll;
}

// The text is put together once, when the window is built; refresh() does not touch this tab. Only
// the symbol is updated later, by applyTint().
QWidget* SettingsView::buildPrivacyTab() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("privacyTab"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(28, 28, 28, 28);
    column->setSpacing(20);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(10);
    privacySymbol_ = new QLabel(page);
    heading->addWidget(privacySymbol_);
    auto* title = new QLabel(QStringLiteral("Your camera stays local"), page);
    title->setFont(form::textFont(TextSize::title, QFont::DemiBold));
    heading->addWidget(title);
    heading->addStretch(1);
    column->addLayout(heading);

    const QString dataFile = LocalStore::defaultFilePath();
    const QString folder = dataFile.isEmpty() ? QDir::home().filePath(".local/share/Orvanta")
                                              : QFileInfo(dataFile).absolutePath();
    column->addWidget(new Caption(
        QStringLiteral("Vertavo analyzes camera frames with an on-device face detector on your "
                       "computer. Frames are discarded after processing. The app does not record "
                       "video, save photos, or send data over a network."),
        page, TextSize::body, Tone::primary));
    // The folder stands on a line of its own, so a long path never breaks the sentence.
    const settings_rules::StorageText storage =
        settings_rules::storageText(folder, QDir::homePath());
    auto* storageBlock = new QWidget(page);
    storageBlock->setObjectName(QStringLiteral("storageText"));
    auto* storageLines = new QVBoxLayout(storageBlock);
    storageLines->setContentsMargins(0, 0, 0, 0);
    storageLines->setSpacing(4);
    storageLines->addWidget(
        new Caption(storage.before, storageBlock, TextSize::body, Tone::primary));
    // Gets both the text to show and the cleaned full path, which name the same folder:
    // "/home/user/data/" gives "~/data" and "/home/user/data".
    auto* path = new form::PathLabel(storage.folder, QDir::cleanPath(folder), storageBlock);
    path->setObjectName(QStringLiteral("dataFolder"));
    path->setFont(form::textFont(TextSize::body, QFont::DemiBold));
    storageLines->addWidget(path);
    storageLines->addWidget(
        new Caption(storage.after, storageBlock, TextSize::body, Tone::primary));
    column->addWidget(storageBlock);
    column->addWidget(new Caption(
        QStringLiteral("Your camera indicator stays on while monitoring. Pause monitoring to turn "
                       "the camera off."),
        page, TextSize::body, Tone::primary));
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    divider->setForegroundRole(QPalette::Mid);
    column->addWidget(divider);
    column->addWidget(new Caption(
        QStringLiteral("The posture estimate depends on camera angle, lighting, and visible "
                       "landmarks. It can miss slouching or flag ordinary movement. Adjust "
                       "sensitivity and recalibrate if readings seem wrong."),
        page, TextSize::body));
    column->addStretch(1);
    auto* version = new Caption(QStringLiteral("Vertavo 1.0 \u00b7 Linux desktop"), page);
    version->setObjectName(QStringLiteral("versionLine"));
    column->addWidget(version);
    // Gives the symbol its first pixmap, now that its label exists.
    applyTint();
    return page;
}

void SettingsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A message left from an earlier press would no longer answer anything the user has just done.
    noNotificationSettings_->hide();
    // Each opening starts on the first tab; a window restored from its minimised state (a
    // spontaneous show) stays where the user left it.
    if (!event->spontaneous()) {
        // Changing the tab also changes the page, through the connection made in buildTabBar().
        tabs_->setCurrentIndex(0);
    }
    // Opening the window counts as the user being present and brings the notification status
    // up to date before it is read.
    monitor_.recordInteraction();
    monitor_.refreshNotificationStatus();
    // Catches up on the announcements that were dropped while the window was closed. A widget
    // already counts as visible when its show event arrives, so the request passes the test in
    // scheduleRefresh().
    scheduleRefresh();
}

void SettingsView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Covers a switch of the desktop between light and dark, and also the event caused by
    // applyTint() itself, which ends there at the palette comparison.
    if (event->type() == QEvent::PaletteChange) {
        applyTint();
    }
}

// Turns a burst of announcements into one redraw. The flag is set when a refresh is queued and
// cleared when that refresh starts, so five announcements in one turn of the event loop lead to a
// single refresh().
void SettingsView::scheduleRefresh() {
    // The monitor announces before it changes: read its values a turn later, once however many
    // announcements arrive meanwhile.
    // A closed window is redrawn when it is shown again, not on every reading meanwhile.
    if (refreshPending_ || !isVisible()) {
        return;
    }
    refreshPending_ = true;
    // The queued call belongs to this object, so it is dropped if the view is destroyed before its
    // turn comes.
    QMetaObject::invokeMethod(this, &SettingsView::refresh, Qt::QueuedConnection);
}

void SettingsView::refresh() {
    // Cleared before any value is read: an announcement that arrives during the refresh can then
    // queue another one and is not lost.
    refreshPending_ = false;
    const PostureSettings& s = monitor_.settings();

    // While the user holds the handle the slider is left alone; otherwise a refresh caused by
    // their own drag, or by a new reading, could pull it from under the pointer.
    if (!tolerance_->isSliderDown()) {
        const QSignalBlocker blocker(tolerance_);
        tolerance_->setValue(settings_rules::sliderFromTolerance(s.slouchTolerance));
    }
    threshold_->setValue(s.consecutiveBadSamplesThreshold);
    thresholdNumber_->setText(QString::number(s.consecutiveBadSamplesThreshold));
    display(interval_, settings_rules::sampleIntervalChoices(), s.sampleInterval);
    display(idlePause_, s.idlePauseEnabled);

    display(reminders_, s.notificationsEnabled);
    display(notchAlerts_, s.notchAlertsEnabled);
    display(appearance_, settings_rules::appearanceChoices(), s.notchAlertAppearance);
    display(systemNotifications_, s.systemNotificationsEnabled);
    display(sound_, s.soundEnabled);
    display(cooldown_, settings_rules::nudgeCooldownChoices(), s.nudgeCooldown);
    // Only the enabled state depends on the master switch. The greyed switches go on showing their
    // stored values, so turning reminders back on brings back the earlier choices.
    const bool dependents = settings_rules::dependentRemindersEnabled(s);
    notchAlerts_->setEnabled(dependents);
    systemNotifications_->setEnabled(dependents);
    sound_->setEnabled(dependents);
    cooldownRow_->setEnabled(dependents);

    // Follows the desktop notification setting alone. With reminders off and that setting on, its
    // switch is greyed but the status line remains in view.
    const bool status = settings_rules::showsNotificationStatus(s);
    statusLine_->setVisible(status);
    focusNote_->setVisible(status);
    notificationStatus_->setText(QStringLiteral("Notifications: ") + monitor_.notificationStatus());
    notificationButton_->setText(
        settings_rules::notificationButton(monitor_.notificationStatus()).title);
    // Hides just the button; the status text stays, as it then tells why there is nothing to
    // press.
    notificationButton_->setVisible(
        settings_rules::showsNotificationButton(monitor_.notificationStatus()));

    display(login_, monitor_.loginEnabled());
    loginError_->setVisible(monitor_.loginError().has_value());
    // Without an error the text is emptied as well, so the hidden caption holds no outdated
    // message.
    loginError_->setText(monitor_.loginError().value_or(QString()));

    const settings_rules::CalibrationRow row =
        settings_rules::calibrationRow(monitor_.state(), monitor_.isRunning(),
                                       monitor_.calibrationProgress(), monitor_.canCalibrate());
    // Opposite conditions on the two widgets keep the row from being empty or showing both.
    progressBlock_->setVisible(row.showsProgress);
    recalibrate_->setVisible(!row.showsProgress);
    recalibrate_->setEnabled(row.recalibrateEnabled);
    // calibrationRow() has already brought the fraction to a finite value from 0 to 1, so the
    // result stays within the bar's range: 0.4567 gives 457 of 1000.
    progress_->setValue(static_cast<int>(std::lround(row.progress * progress_->maximum())));

    // Runs whichever tab is open, so the history is up to date when the user turns to it.
    history_->refresh();
}

// Works on a fresh copy of the monitor's settings, changes what the edit names and hands the whole
// set back. Fields changed elsewhere since the last refresh are kept, which would not be so if the
// set were gathered from the controls.
void SettingsView::change(const std::function<void(PostureSettings&)>& edit) {
    PostureSettings settings = monitor_.settings();
    edit(settings);
    monitor_.setSettings(settings);
}

void SettingsView::pressNotificationButton() {
    // The same test as the title's, on the status at the time of pressing.
    switch (settings_rules::notificationButton(monitor_.notificationStatus()).action) {
        case settings_rules::NotificationAction::requestNotifications:
            monitor_.requestNotifications();
            break;
        case settings_rules::NotificationAction::openNotificationSettings:
            // Nothing to open on this desktop: say so instead of doing nothing.
            noNotificationSettings_->setVisible(!monitor_.openNotificationSettings());
            break;
    }
    // Either action may leave the status different from what is shown, so the line is read again
    // on a later turn.
    scheduleRefresh();
}

void SettingsView::showClearConfirmation() {
    // One dialog at a time: a second request while the first is open is ignored. The flag is
    // needed because open() returns at once and does not wait for the answer.
    if (confirmClear_) {
        return;
    }
    confirmClear_ = true;
    auto* box = new ClearHistoryDialog(this);
    // Each request makes a new dialog, which deletes itself once closed; without this they would
    // pile up as children of the view until it goes.
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QDialog::finished, this, [this](int result) {
        // Cleared for any result, before the result is looked at, so a cancelled dialog does not
        // block the next request. The history is cleared only when the dialog was accepted.
        confirmClear_ = false;
        if (result == QDialog::Accepted) {
            monitor_.clearHistory();
        }
    });
    box->open();
}

}  // namespace vertavo
