/*
 * Builds the welcome window's content once and then shows the parts that fit the monitor's current
 * state. The constructor creates the widgets of all steps, and refresh() shows one step at a time
 * from a fresh reading of the monitor. Announcements from the monitor and the preview go through
 * scheduleRefresh(), which folds them into one queued refresh(). A change of step also moves the
 * focus and scrolls the step into view. tallestHeight() runs the same widgets through every
 * arrangement to measure them and then restores the current one. Colours come from a style sheet
 * that matches dynamic properties, rebuilt by applyStyle() when the palette changes.
 */
#include "app/onboarding_view.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <string_view>
#include <vector>

#include "app/app_theme.h"
#include "app/brand_image.h"
#include "app/calibration_loader.h"
#include "app/camera_preview.h"
#include "app/settings_rules.h"
#include "core/posture_engine.h"
#include "monitor/posture_monitor.h"
#include "notch/symbol_icon.h"

namespace vertavo {

namespace {

constexpr int kMargin = 32;
constexpr int kItemSpacing = 22;
constexpr int kPictureSide = 72;
constexpr int kPreviewHeight = 170;
constexpr double kPreviewRadius = 12;

// Dynamic properties read by the accessibility factory below.
constexpr const char* kDecorative = "vertavoDecorative";
// Having this property at all selects the value-line element, even with an empty text, while the
// decorative one has to be true.
constexpr const char* kAccessibleValue = "vertavoAccessibleValue";

// Decorative pictures say nothing to assistive tools.
class DecorationAccessible final : public QAccessibleWidget {
  public:
    explicit DecorationAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::NoRole) {}
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Reported as invisible although it is on the screen, so that screen readers pass over it.
        state.invisible = true;
        return state;
    }
    [[nodiscard]] QString text(QAccessible::Text /*t*/) const override { return {}; }
    // The three child functions have to agree: no count, no child and no index, so a walk through
    // the tree ends here.
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* /*child*/) const override {
        return -1;
    }
};

// One element with a name and a value text standing for a whole line of widgets.
class ValueLineAccessible final : public QAccessibleWidget {
  public:
    explicit ValueLineAccessible(QWidget* widget)
        : QAccessibleWidget(widget, QAccessible::ProgressBar) {}
    // The value comes from the widget's property at the time of asking, so refresh() only has to
    // update the property. Other texts, such as the accessible name, keep their usual source.
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return widget()->property(kAccessibleValue).toString();
        }
        return QAccessibleWidget::text(t);
    }
    // Hides the labels inside the line from a walk through the tree, so that the line is read as a
    // single element.
    [[nodiscard]] int childCount() const override { return 0; }
    [[nodiscard]] QAccessibleInterface* child(int /*index*/) const override { return nullptr; }
    [[nodiscard]] int indexOfChild(const QAccessibleInterface* /*child*/) const override {
        return -1;
    }
};

// Returning null leaves the object to Qt's other factories and its built-in elements. Qt keeps the
// element it gets for an object, so the properties tested here have to be set before anything asks
// for one. A widget with both properties counts as decorative.
QAccessibleInterface* accessibleFactory(const QString& /*className*/, QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) {
        return nullptr;
    }
    if (widget->property(kDecorative).toBool()) {
        return new DecorationAccessible(widget);
    }
    if (widget->property(kAccessibleValue).isValid()) {
        return new ValueLineAccessible(widget);
    }
    return nullptr;
}

void installAccessibleFactory() {
    // A function-local static runs its initialiser once per process, so further views do not
    // install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&accessibleFactory);
        return true;
    }();
    (void)installed;
}

// The desktop's sizes stand in for the design's: its body text is 13 points.
QFont scaledFont(double designPoints, QFont::Weight weight = QFont::Normal) {
    QFont font;
    // A font specified in pixels reports a point size of -1; 10 points then serve as the base.
    const double base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    // With a desktop font of 10 points, a design size of 30 becomes 30 * 10 / 13, about 23 points.
    font.setPointSizeF(designPoints * base / 13.0);
    font.setWeight(weight);
    return font;
}

QColor secondaryColor(const QPalette& palette) {
    const QColor text = palette.color(QPalette::WindowText);
    const QColor back = palette.color(QPalette::Window);
    // The share of the text colour: black on white gives a channel of 0.45. This function is local
    // to the file and separate from the popover's, which uses 0.66.
    const double mix = 0.55;
    return QColor::fromRgbF(static_cast<float>(text.redF() * mix + back.redF() * (1 - mix)),
                            static_cast<float>(text.greenF() * mix + back.greenF() * (1 - mix)),
                            static_cast<float>(text.blueF() * mix + back.blueF() * (1 - mix)));
}

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor successColor(const QPalette& palette) {
    return isDark(palette) ? QColor(88, 204, 116) : QColor(22, 120, 50);
}

// The colour of a symbol label's tone on `palette`.
QColor toneColor(const QString& tone, const QPalette& palette) {
    if (tone == QLatin1String("success")) {
        return successColor(palette);
    }
    if (tone == QLatin1String("accent")) {
        return AppTheme::accentInk(isDark(palette));
    }
    // Covers "secondary" and also any tone that is not known here.
    return secondaryColor(palette);
}

QLabel* textLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(font);
    // Wrapping makes a label's height depend on its width, which tallestHeight() takes into
    // account. Callers that need a single line switch it off again.
    label->setWordWrap(true);
    // Keeps Qt from guessing the format, so characters that look like markup are shown as they
    // are.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// A secondary-coloured text in callout size, such as statusDetail.
QLabel* detailLabel(QWidget* parent) {
    auto* label = textLabel(QString(), scaledFont(12), parent);
    label->setProperty("tone", QStringLiteral("secondary"));
    return label;
}

// Drops every cached size below `root` (the layouts' and their items'), so a size asked for
// next counts what is visible now.
void invalidateLayouts(QWidget* root) {
    for (QWidget* widget : root->findChildren<QWidget*>()) {
        widget->updateGeometry();
        // Done explicitly as well, because updateGeometry() on a hidden widget does not reach its
        // parent's layout.
        if (widget->layout() != nullptr) {
            widget->layout()->invalidate();
        }
    }
    // findChildren() does not return the root itself, so its layout needs its own call.
    if (root->layout() != nullptr) {
        root->layout()->invalidate();
    }
}

// A symbol in one tone ("accent", "secondary" or "success"); drawn again on palette changes.
QLabel* symbolLabel(const char* symbol, int side, const char* tone, QWidget* parent) {
    // The label stays blank here: applyStyle() finds it by its symbol property and draws the
    // picture. One created after the constructor's applyStyle() call would stay blank until the
    // next palette change.
    auto* label = new QLabel(parent);
    label->setProperty(kDecorative, true);  // before anything makes its accessible element
    label->setProperty("symbol", QString::fromLatin1(symbol));
    label->setProperty("symbolTone", QString::fromLatin1(tone));
    label->setFixedSize(side, side);
    return label;
}

QPushButton* button(const QString& title, const char* role, QWidget* parent) {
    auto* result = new QPushButton(title, parent);
    // The role selects the button's rules in the style sheet, so a new role needs matching
    // selectors in applyStyle().
    result->setProperty("role", QString::fromLatin1(role));
    result->setCursor(Qt::PointingHandCursor);
    // In a dialog, Enter can press an auto-default button that does not have the focus; this rules
    // it out.
    result->setAutoDefault(false);
    return result;
}

QWidget* row(QWidget* parent, int spacing, Qt::Alignment alignment = Qt::AlignVCenter) {
    auto* widget = new QWidget(parent);
    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->setAlignment(alignment);
    return widget;
}

QWidget* column(QWidget* parent, int spacing) {
    auto* widget = new QWidget(parent);
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return widget;
}

void add(QWidget* container, QWidget* child, Qt::Alignment alignment = {}) {
    // The cast is unchecked, so the container has to come from row() or column(). The stretch is
    // 0; callers that want a child to take the spare room add it to the layout themselves.
    static_cast<QBoxLayout*>(container->layout())->addWidget(child, 0, alignment);
}

// A row of the table below. The pointers refer to string literals; the symbol is read as Latin-1,
// the two texts as UTF-8.
struct Promise {
    const char* symbol;
    const char* title;
    const char* text;
};

constexpr Promise kPromises[] = {
    {"lock.shield", "Private by design",
     "Camera frames stay on your computer. No recordings, uploads, or accounts."},
    {"camera", "A clear view helps",
     "Face the camera with your whole face visible. Sit comfortably upright to set your "
     "baseline."},
    {"pause.circle", "Room to step away",
     "Monitoring pauses when you\u2019re idle, your computer sleeps, or another app uses your "
     "camera."},
};

}  // namespace

// The monitor is not owned and has to outlive the view, since the buttons and refresh() call into
// it. The finish callback may be empty; both places that call it test it first.
OnboardingView::OnboardingView(PostureMonitor& monitor, CameraPipeline* pipeline,
                               std::function<void()> finish, QWidget* parent)
    : QWidget(parent), monitor_(monitor), pipeline_(pipeline), finish_(std::move(finish)) {
    // Comes before any child is created, so that no accessible element is made without the
    // factory.
    installAccessibleFactory();
    const QColor accent = AppTheme::accent();

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The upper part and the step area scroll only when the host is shorter than the content.
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The body takes the viewport's width, so long texts wrap and no horizontal scroll bar is
    // needed.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    outer->addWidget(scroll_, 1);

    body_ = new QWidget(scroll_);
    body_->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(body_);
    layout->setContentsMargins(kMargin, kMargin, kMargin, 12);
    layout->setSpacing(kItemSpacing);
    scroll_->setWidget(body_);

    // Picture.
    picture_ = new QLabel(body_);
    picture_->setProperty(kDecorative, true);
    picture_->setFixedSize(kPictureSide, kPictureSide);
    picture_->setPixmap(brandImage(kPictureSide, devicePixelRatioF(), welcomeBrandFallback));
    layout->addWidget(picture_, 0, Qt::AlignLeft);

    // Headline.
    QWidget* headline = column(body_, 8);
    add(headline, textLabel(QStringLiteral("A gentle reminder\nto sit comfortably."),
                            scaledFont(30, QFont::DemiBold), headline));
    QLabel* intro = textLabel(QStringLiteral("Vertavo lives in your system tray and checks for "
                                             "changes in your seated posture."),
                              scaledFont(13), headline);
    intro->setProperty("tone", QStringLiteral("secondary"));
    add(headline, intro);
    layout->addWidget(headline);

    // The promises, until the camera is ready.
    promises_ = column(body_, 16);
    for (const Promise& promise : kPromises) {
        QWidget* line = row(promises_, 14, Qt::AlignTop);
        QWidget* iconBox = column(line, 0);
        // A fixed box wider than the 20-wide symbol lines up the texts of all promises, whatever
        // shape each symbol has.
        iconBox->setFixedWidth(24);
        add(iconBox, symbolLabel(promise.symbol, 20, "accent", iconBox), Qt::AlignHCenter);
        add(line, iconBox, Qt::AlignTop);
        QWidget* texts = column(line, 3);
        add(texts,
            textLabel(QString::fromUtf8(promise.title), scaledFont(13, QFont::DemiBold), texts));
        QLabel* text = textLabel(QString::fromUtf8(promise.text), scaledFont(12), texts);
        text->setProperty("tone", QStringLiteral("secondary"));
        add(texts, text);
        // The stretch gives the texts all the width the icon box leaves, so they wrap as late as
        // possible.
        static_cast<QBoxLayout*>(line->layout())->addWidget(texts, 1);
        add(promises_, line);
    }
    layout->addWidget(promises_);

    // Instead of them once the camera is ready.
    liveLine_ = row(body_, 6, Qt::AlignLeft | Qt::AlignVCenter);
    add(liveLine_, symbolLabel("lock.shield", 13, "secondary", liveLine_));
    QLabel* liveText = textLabel(QStringLiteral("Live preview \u00b7 stays on your computer"),
                                 scaledFont(10), liveLine_);
    liveText->setProperty("tone", QStringLiteral("secondary"));
    liveText->setWordWrap(false);
    add(liveLine_, liveText);
    layout->addWidget(liveLine_);

    auto* divider = new QFrame(body_);
    divider->setObjectName(QStringLiteral("divider"));
    divider->setFixedHeight(1);
    layout->addWidget(divider);

    // The step area: one of these is visible at a time.
    doneStep_ = column(body_, 14);
    {
        QWidget* label = row(doneStep_, 8, Qt::AlignLeft | Qt::AlignVCenter);
        add(label, symbolLabel("checkmark.circle", 20, "success", label));
        QLabel* text = textLabel(QStringLiteral("Your upright position is saved"),
                                 scaledFont(13, QFont::DemiBold), label);
        text->setProperty("tone", QStringLiteral("success"));
        text->setWordWrap(false);
        text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        add(label, text);
        add(doneStep_, label);
        finishButton_ = button(QStringLiteral("Finish setup"), "prominent-large", doneStep_);
        connect(finishButton_, &QPushButton::clicked, this, [this] {
            if (finish_) {
                finish_();
            }
        });
        add(doneStep_, finishButton_, Qt::AlignLeft);
    }
    layout->addWidget(doneStep_);

    permissionStep_ = column(body_, 8);
    {
        QWidget* line = row(permissionStep_, 10, Qt::AlignLeft | Qt::AlignVCenter);
        permissionSpinner_ = new ActivitySpinner(18, accent, nullptr, line);
        add(line, permissionSpinner_);
        QLabel* title =
            textLabel(QStringLiteral("Waiting for camera permission\u2026"), scaledFont(13), line);
        title->setWordWrap(false);
        add(line, title);
        add(permissionStep_, line);
        permissionDetail_ = detailLabel(permissionStep_);
        add(permissionStep_, permissionDetail_);
    }
    layout->addWidget(permissionStep_);

    cameraOnStep_ = column(body_, 12);
    {
        // Holds the preview and its hint together. refresh() and tallestHeight() reach this column
        // as the preview's parent, so the preview has to stay its direct child.
        QWidget* picture = column(cameraOnStep_, 8);
        preview_ = new CameraPreview(pipeline_, picture);
        preview_->setFixedHeight(kPreviewHeight);
        preview_->setCornerRadius(kPreviewRadius);
        preview_->setAccessibleName(QStringLiteral("Live camera view for positioning your head"));
        // The hint depends on whether the preview shows a frame, which can change without an
        // announcement from the monitor.
        connect(preview_, &CameraPreview::showsFrameChanged, this,
                &OnboardingView::scheduleRefresh);
        add(picture, preview_);
        hint_ = textLabel(QString(), scaledFont(12), picture);
        add(picture, hint_);
        picture->setObjectName(QStringLiteral("livePicture"));
        add(cameraOnStep_, picture);

        cameraOnDetail_ = detailLabel(cameraOnStep_);
        add(cameraOnStep_, cameraOnDetail_);

        calibratingLine_ = row(cameraOnStep_, 16, Qt::AlignLeft | Qt::AlignVCenter);
        // The property first: announcing the name already makes the accessible element.
        calibratingLine_->setProperty(kAccessibleValue, QStringLiteral("0 percent"));
        calibratingLine_->setAccessibleName(QStringLiteral("Calibration progress"));
        loader_ = new CalibrationLoader(0, accent, nullptr, calibratingLine_);
        loader_->setProperty(kDecorative, true);  // the line speaks for it
        add(calibratingLine_, loader_);
        QWidget* texts = column(calibratingLine_, 4);
        QLabel* finding = textLabel(QStringLiteral("Finding your steady position\u2026"),
                                    scaledFont(13, QFont::DemiBold), texts);
        add(texts, finding);
        readings_ = textLabel(QString(), scaledFont(10), texts);
        readings_->setProperty("tone", QStringLiteral("secondary"));
        add(texts, readings_);
        static_cast<QBoxLayout*>(calibratingLine_->layout())->addWidget(texts, 1, Qt::AlignVCenter);
        add(cameraOnStep_, calibratingLine_);
        cancelButton_ = button(QStringLiteral("Cancel calibration"), "plain", cameraOnStep_);
        connect(cancelButton_, &QPushButton::clicked, this,
                [this] { monitor_.cancelCalibration(); });
        add(cameraOnStep_, cancelButton_, Qt::AlignLeft);

        startingRow_ = row(cameraOnStep_, 8, Qt::AlignLeft | Qt::AlignVCenter);
        startingSpinner_ = new ActivitySpinner(14, accent, nullptr, startingRow_);
        add(startingRow_, startingSpinner_);
        QLabel* starting =
            textLabel(QStringLiteral("Starting camera\u2026"), scaledFont(12), startingRow_);
        starting->setProperty("tone", QStringLiteral("secondary"));
        starting->setWordWrap(false);
        add(startingRow_, starting);
        add(cameraOnStep_, startingRow_);
        calibrateButton_ = button(QStringLiteral("I'm sitting upright \u00b7 Calibrate"),
                                  "prominent", cameraOnStep_);
        connect(calibrateButton_, &QPushButton::clicked, this,
                [this] { monitor_.beginCalibration(); });
        add(cameraOnStep_, calibrateButton_, Qt::AlignLeft);
    }
    layout->addWidget(cameraOnStep_);

    cameraOffStep_ = column(body_, 12);
    {
        cameraOffDetail_ = detailLabel(cameraOffStep_);
        add(cameraOffStep_, cameraOffDetail_);
        QWidget* buttons = row(cameraOffStep_, 16, Qt::AlignLeft | Qt::AlignVCenter);
        cameraButton_ = button(QStringLiteral("Enable camera"), "prominent-large", buttons);
        // One handler serves both of the button's texts; refresh() switches between "Enable
        // camera" and "Try camera again".
        connect(cameraButton_, &QPushButton::clicked, this, [this] { monitor_.start(); });
        add(buttons, cameraButton_);
        settingsButton_ = button(QStringLiteral("Open camera settings"), "plain", buttons);
        // Each click decides anew, so a success also hides the note left by an earlier failure.
        // refresh() takes the note away once the camera is no longer denied.
        connect(settingsButton_, &QPushButton::clicked, this,
                [this] { noCameraSettings_->setVisible(!monitor_.openCameraSettings()); });
        add(buttons, settingsButton_);
        add(cameraOffStep_, buttons);
        // Under the buttons when the desktop has no camera settings to open.
        noCameraSettings_ =
            textLabel(settings_rules::noCameraSettingsText(), scaledFont(12), cameraOffStep_);
        noCameraSettings_->setObjectName(QStringLiteral("noCameraSettings"));
        noCameraSettings_->setProperty("tone", QStringLiteral("secondary"));
        noCameraSettings_->setWordWrap(false);
        noCameraSettings_->hide();
        add(cameraOffStep_, noCameraSettings_);
    }
    layout->addWidget(cameraOffStep_);

    pausedStep_ = column(body_, 12);
    {
        pausedDetail_ = detailLabel(pausedStep_);
        add(pausedStep_, pausedDetail_);
        resumeButton_ = button(QStringLiteral("Resume camera setup"), "prominent", pausedStep_);
        // Lifts the pause first and then asks for the camera. However many changes the two calls
        // announce, scheduleRefresh() turns them into one redraw.
        connect(resumeButton_, &QPushButton::clicked, this, [this] {
            monitor_.resumeFromPause();
            monitor_.start();
        });
        add(pausedStep_, resumeButton_, Qt::AlignLeft);
    }
    layout->addWidget(pausedStep_);
    // Collects spare height at the bottom, so the visible step stays right under the divider.
    layout->addStretch(1);

    // The footer stays in view, so postponing is always at hand.
    footer_ = row(this, 12, Qt::AlignVCenter);
    footer_->setObjectName(QStringLiteral("footer"));
    footer_->layout()->setContentsMargins(kMargin, 8, kMargin, 12);
    QLabel* disclaimer = textLabel(QStringLiteral("A posture estimate, not a medical assessment."),
                                   scaledFont(10), footer_);
    disclaimer->setProperty("tone", QStringLiteral("secondary"));
    disclaimer->setWordWrap(false);
    disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    add(footer_, disclaimer);
    // Pushes the button to the far end of the footer.
    static_cast<QBoxLayout*>(footer_->layout())->addStretch(1);
    laterButton_ = button(QStringLiteral("Set up later"), "caption", footer_);
    laterButton_->setFont(scaledFont(10));
    connect(laterButton_, &QPushButton::clicked, this, &OnboardingView::setUpLater);
    add(footer_, laterButton_);
    outer->addWidget(footer_);

    applyStyle();
    connect(&monitor_, &PostureMonitor::willChange, this, &OnboardingView::scheduleRefresh);
    // Called directly instead of queued, so the right step is showing and sizeHint() fits it
    // before the event loop runs.
    refresh();
}

// Passes the pointer on to the loader and both spinners without keeping it, so an animated widget
// added later needs its own line here.
void OnboardingView::setDesktopAppearance(const DesktopAppearance* desktop) {
    loader_->setDesktopAppearance(desktop);
    permissionSpinner_->setDesktopAppearance(desktop);
    startingSpinner_->setDesktopAppearance(desktop);
}

void OnboardingView::setUpLater() {
    // Stops the monitor before the callback, which comes last so that nothing here runs after a
    // host has reacted to it.
    monitor_.stop();
    if (finish_) {
        finish_();
    }
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Opening the welcome window counts as being at the computer.
    monitor_.recordInteraction();
    // refresh() sets the focus mainly when the step changes, so a window opened again on the same
    // step relies on this call.
    focusPrimary();
}

void OnboardingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Reacts to the palette alone. applyStyle() sets a style sheet, which itself raises a style
    // change, so answering that event too would loop.
    if (event->type() == QEvent::PaletteChange) {
        applyStyle();
    }
}

void OnboardingView::scheduleRefresh() {
    // The announcement comes before the change: read the values a turn later, once per turn.
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    // The queued call belongs to this object, so Qt drops it if the view is destroyed first.
    QMetaObject::invokeMethod(this, &OnboardingView::refresh, Qt::QueuedConnection);
}

void OnboardingView::refresh() {
    // Cleared before anything is read, so an announcement that arrives during this call queues
    // another refresh instead of being lost.
    refreshPending_ = false;
    // One snapshot serves both the step and the retry wording further down, so the two cannot
    // contradict each other.
    const OnboardingFacts facts = onboardingFacts(monitor_);
    const OnboardingStep step = onboardingStep(facts);
    // Read separately from the step: it swaps the promises for the live line in every step, and
    // within the camera-on step it decides between the picture and the starting row.
    const bool ready = monitor_.cameraReady();
    const QString detail = monitor_.statusDetail();

    promises_->setVisible(!ready);
    liveLine_->setVisible(ready);

    doneStep_->setVisible(step == OnboardingStep::done);
    permissionStep_->setVisible(step == OnboardingStep::permission);
    const bool cameraOn =
        step == OnboardingStep::readyToCalibrate || step == OnboardingStep::calibrating;
    cameraOnStep_->setVisible(cameraOn);
    cameraOffStep_->setVisible(step == OnboardingStep::cameraOff);
    pausedStep_->setVisible(step == OnboardingStep::paused);

    // Hidden labels get their text too, so a step is already up to date when it appears.
    permissionDetail_->setText(detail);
    pausedDetail_->setText(detail);

    // Camera on.
    preview_->parentWidget()->setVisible(cameraOn && ready);
    // The hint speaks of the picture: until the preview shows a frame it says nothing, so a
    // black preview never reads "Your face is visible".
    const bool pictured = preview_->showsFrame();
    hint_->setText(pictured ? monitor_.detectionHint() : QString());
    const QString tone = pictured && monitor_.poseVisible() ? QStringLiteral("success")
                                                            : QStringLiteral("secondary");
    // Polishing again is comparatively costly and refresh() runs often, so it happens only when
    // the tone really changes.
    if (hint_->property("tone").toString() != tone) {
        hint_->setProperty("tone", tone);
        hint_->style()->unpolish(hint_);  // the style sheet matches on the property
        hint_->style()->polish(hint_);
    }
    cameraOnDetail_->setText(detail);
    const bool calibrating = step == OnboardingStep::calibrating;
    calibratingLine_->setVisible(calibrating);
    cancelButton_->setVisible(calibrating);
    // Runs from 0 to 1 and feeds the loader, the count and the spoken value alike: 0.35 gives 7
    // readings of 20 and "35 percent".
    const double progress = monitor_.calibrationProgress();
    loader_->setProgress(progress);
    readings_->setText(
        QString::number(calibrationReadings(progress)) +
        QStringLiteral(" of %1 usable readings").arg(PostureEngine::calibrationTarget));
    const QString value =
        QString::number(calibrationPercent(progress)) + QStringLiteral(" percent");
    // Compares the finished text, so progress that stays within the same whole percent is not
    // announced again.
    if (calibratingLine_->property(kAccessibleValue).toString() != value) {
        // Stored before the event goes out, because an assistive tool may answer it by asking for
        // the value, which is read from this property.
        calibratingLine_->setProperty(kAccessibleValue, value);
        // Without an assistive tool listening there is no need to build and send the event.
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent event(calibratingLine_, value);
            QAccessible::updateAccessibility(&event);
        }
    }
    startingRow_->setVisible(!calibrating && !ready);
    // Stays visible while the camera starts, next to the starting row, but can only be pressed
    // once the monitor allows calibration.
    calibrateButton_->setVisible(!calibrating);
    calibrateButton_->setEnabled(monitor_.canCalibrate());

    // Camera off.
    const bool retry = cameraOffNeedsRetry(facts);
    cameraOffDetail_->setVisible(retry);
    cameraOffDetail_->setText(detail);
    cameraButton_->setText(retry ? QStringLiteral("Try camera again")
                                 : QStringLiteral("Enable camera"));
    settingsButton_->setVisible(facts.cameraDenied);
    // The note is shown by the settings button's click, so here it is only taken away. Otherwise a
    // later refusal would bring back the note from an earlier click.
    if (!facts.cameraDenied) {
        noCameraSettings_->hide();
    }

    // Readiness counts as well as the step, because swapping the promises for the live line
    // changes the height within the same step. Mere progress during calibration gets past this
    // test, so it neither scrolls the view nor moves the focus.
    if (step != step_ || ready != shownReady_) {
        // Stored before focusPrimary() is called, which picks its button by this field.
        step_ = step;
        shownReady_ = ready;
        // A host that follows the content grows with it; in a shorter one the step area is
        // scrolled into view once the layout has taken the new content in.
        updateGeometry();
        QMetaObject::invokeMethod(this, &OnboardingView::revealStep, Qt::QueuedConnection);
        focusPrimary();
    } else if (step == OnboardingStep::readyToCalibrate && calibrateButton_->isEnabled() &&
               (focusWidget() == nullptr || focusWidget() == laterButton_)) {
        // The calibrate button was waiting for the camera: it takes the focus once it can act.
        focusPrimary();
    }
}

// Works from the step that refresh() stored last, not from the monitor. A primary button that is
// still disabled gets no focus here; refresh() calls again when the calibrate button becomes
// usable.
void OnboardingView::focusPrimary() {
    QPushButton* primary = nullptr;
    switch (step_) {
        case OnboardingStep::done:
            primary = finishButton_;
            break;
        case OnboardingStep::calibrating:
            primary = cancelButton_;
            break;
        case OnboardingStep::readyToCalibrate:
            primary = calibrateButton_;
            break;
        case OnboardingStep::cameraOff:
            primary = cameraButton_;
            break;
        case OnboardingStep::paused:
            primary = resumeButton_;
            break;
        // This step has only a spinner and texts, so there is no button to focus.
        case OnboardingStep::permission:
            break;
    }
    if (primary != nullptr && primary->isEnabled()) {
        primary->setFocus(Qt::OtherFocusReason);
    } else if (laterButton_->hasFocus() || focusWidget() == laterButton_) {
        // Nothing to go on with yet: no button holds the focus, so Enter abandons nothing.
        laterButton_->clearFocus();
    }
}

// Runs a turn after refresh(), so it looks up the visible step itself instead of relying on what
// was current when it was queued.
void OnboardingView::revealStep() {
    for (QWidget* step : {doneStep_, permissionStep_, cameraOnStep_, cameraOffStep_, pausedStep_}) {
        // Asks about the flags up to this view, so the answer also holds while the window itself
        // is hidden.
        if (step->isVisibleTo(this)) {
            // Keeps one item spacing of 22 above and below the step, and no margin at the sides.
            scroll_->ensureWidgetVisible(step, 0, kItemSpacing);
            return;
        }
    }
}

// Returns the height that fits the tallest arrangement, footer included, so a host can keep one
// size through all steps. It measures the real widgets by changing their flags and texts and puts
// them back before returning. The closing refresh() can also move the focus and queue a scroll.
int OnboardingView::tallestHeight() {
    // Sizes count the style sheet's paddings and fonts only once the widgets are polished.
    ensurePolished();
    QWidget* picture = preview_->parentWidget();
    // The loop below sets the flags of these widgets alone; others keep the visibility they have.
    // A part that refresh() learns to show or hide has to be added here and to each arrangement it
    // appears in.
    const std::vector<QWidget*> parts = {
        promises_,      liveLine_,        doneStep_,        permissionStep_,  cameraOnStep_,
        cameraOffStep_, pausedStep_,      picture,          calibratingLine_, cancelButton_,
        startingRow_,   calibrateButton_, cameraOffDetail_, settingsButton_};
    // Each arrangement of the steps, as refresh() makes them.
    const std::vector<std::vector<QWidget*>> arrangements = {
        {liveLine_, doneStep_},
        {promises_, permissionStep_},
        {liveLine_, cameraOnStep_, picture, calibratingLine_, cancelButton_},
        {liveLine_, cameraOnStep_, picture, calibrateButton_},
        {promises_, cameraOnStep_, startingRow_, calibrateButton_},
        {promises_, cameraOffStep_, cameraOffDetail_, settingsButton_},
        {promises_, pausedStep_},
    };
    // Explanations at two lines: the longest of them wraps to two at this width.
    const std::vector<QLabel*> details = {permissionDetail_, hint_, cameraOnDetail_,
                                          cameraOffDetail_, pausedDetail_};
    // Saved in the order of the details, because the texts are put back by index.
    std::vector<QString> texts;
    texts.reserve(details.size());
    for (QLabel* label : details) {
        texts.push_back(label->text());
        // Two lines of one letter cannot wrap any further, so each label counts as exactly two
        // lines at the widths measured here.
        label->setText(QStringLiteral("M\nM"));
    }
    // Only the flags change: the children of a hidden window get no show events, so the live
    // picture does not attach to the camera for this.
    const bool wasVisible = isVisible();
    int tallest = 0;
    // A viewport that has not been shown has no meaningful width yet, so the hint's 520 stands in
    // for it.
    const int width = scroll_->viewport()->width() > 0 && wasVisible ? scroll_->viewport()->width()
                                                                     : sizeHint().width();
    for (const auto& arrangement : arrangements) {
        for (QWidget* part : parts) {
            // A nested part needs its container's flag too, which is why the arrangements list the
            // camera-on step together with the picture and buttons inside it.
            part->setHidden(std::find(arrangement.begin(), arrangement.end(), part) ==
                            arrangement.end());
        }
        // Without this the layouts could answer with sizes cached for the previous arrangement.
        invalidateLayouts(this);
        QLayout* body = body_->layout();
        // Wrapped texts have no fixed height, so the layout is asked for its height at this width,
        // margins included.
        const int height = body->hasHeightForWidth() ? body->totalHeightForWidth(width)
                                                     : body->totalSizeHint().height();
        tallest = std::max(tallest, height);
    }
    for (std::size_t i = 0; i < details.size(); ++i) {
        details[i]->setText(texts[i]);
    }
    // The negated readiness is what makes the comparison in refresh() differ in every case; the
    // step alone would not when the camera really is off.
    step_ = OnboardingStep::cameraOff;
    shownReady_ = !monitor_.cameraReady();  // so that refresh() sets every part again
    // Called directly, so the flags match the monitor again before this function returns.
    refresh();
    // Drops the sizes cached while measuring, so the next sizeHint() counts only what is visible
    // now.
    invalidateLayouts(this);
    return tallest + footer_->sizeHint().height();
}

QSize OnboardingView::sizeHint() const {
    // Counts the parts visible at the moment, so the hint changes with the step; refresh() calls
    // updateGeometry() for that reason.
    const int height = body_->sizeHint().height() + footer_->sizeHint().height();
    return {520, height};
}

void OnboardingView::applyStyle() {
    const QPalette& pal = palette();
    const QColor accent = AppTheme::accent();
    const QColor secondary = secondaryColor(pal);
    // Symbols are painted pictures that the style sheet cannot recolour, so they are drawn anew
    // for each palette. Labels without the symbol property yield an empty name and are skipped.
    for (QLabel* symbol : findChildren<QLabel*>()) {
        const QString name = symbol->property("symbol").toString();
        if (!name.isEmpty()) {
            symbol->setPixmap(SymbolIcon::pixmap(
                name.toStdString(), symbol->width(),
                toneColor(symbol->property("symbolTone").toString(), pal), devicePixelRatioF()));
        }
    }
    // Colours with transparency go into the style sheet as HexArgb names, since the plain name()
    // would drop the alpha.
    QColor divider = pal.color(QPalette::WindowText);
    divider.setAlphaF(0.12F);
    QColor handle = pal.color(QPalette::WindowText);
    handle.setAlphaF(0.5F);  // 3:1 on the window, as a control needs
    QColor disabled = accent;
    disabled.setAlphaF(0.38F);
    // One arg() call fills %1 to %10, so the order of its arguments has to follow the numbers.
    // Among rules of equal weight the later one wins: the large button's padding has to come after
    // the rule both prominent roles share.
    const QString style =
        QStringLiteral(
            "QLabel[tone=\"secondary\"] { color: %1; }"
            "QLabel[tone=\"success\"] { color: %2; }"
            "QFrame#divider { background: %3; border: none; }"
            "QWidget#footer { border-top: 1px solid %3; }"
            "QPushButton[role=\"prominent\"], QPushButton[role=\"prominent-large\"] {"
            "  background: %4; color: white; border: none; border-radius: 8px;"
            "  padding: 7px 16px; font-weight: 600; }"
            "QPushButton[role=\"prominent-large\"] { padding: 10px 22px; border-radius: 10px; }"
            "QPushButton[role=\"prominent\"]:hover, QPushButton[role=\"prominent-large\"]:hover {"
            "  background: %5; }"
            "QPushButton[role=\"prominent\"]:pressed,"
            "QPushButton[role=\"prominent-large\"]:pressed { background: %6; }"
            "QPushButton[role=\"prominent\"]:disabled,"
            "QPushButton[role=\"prominent-large\"]:disabled { background: %7; color: %8; }"
            "QPushButton[role=\"plain\"], QPushButton[role=\"caption\"] {"
            "  background: transparent; border: none; color: %10; padding: 4px 0; }"
            "QPushButton[role=\"plain\"]:hover, QPushButton[role=\"caption\"]:hover {"
            "  text-decoration: underline; }"
            "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
            "QScrollBar::handle:vertical { background: %9; border-radius: 2px; min-height: 24px; }"
            "QPushButton[role=\"prominent\"]:focus, QPushButton[role=\"prominent-large\"]:focus {"
            "  border: 2px solid %6; }"
            "QPushButton[role=\"plain\"]:focus, QPushButton[role=\"caption\"]:focus {"
            "  text-decoration: underline; }"
            "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
            "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(secondary.name(), successColor(pal).name(), divider.name(QColor::HexArgb),
                 accent.name(), accent.lighter(112).name(), accent.darker(115).name(),
                 disabled.name(QColor::HexArgb), QColor(255, 255, 255, 200).name(QColor::HexArgb),
                 handle.name(QColor::HexArgb), AppTheme::accentInk(isDark(pal)).name());
    // Set on the view itself, so it reaches all children and also picks up the properties they
    // were given before this call.
    setStyleSheet(style);
}

}  // namespace vertavo
