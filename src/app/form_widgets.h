#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>

class QAbstractButton;
class QScrollBar;
class QToolButton;
class QVBoxLayout;

// Small building blocks of the settings window's grouped form.
namespace vertavo::form {

// Secondary text: the window text faded towards the window colour.
[[nodiscard]] QColor secondaryColor(const QPalette& palette);
// A warning text colour that stays legible on light and dark windows.
[[nodiscard]] QColor warningColor(const QPalette& palette);
// The text of a destructive command (red, legible on light and dark windows).
[[nodiscard]] QColor destructiveColor(const QPalette& palette);
// Gives `button` the destructive text colour while enabled.
void markDestructive(QAbstractButton* button);
// True when the palette's window is dark.
[[nodiscard]] bool isDark(const QPalette& palette);
// `palette` with no role of its own: set the roles a widget changes on it before setPalette, so
// every other role keeps following the window's (a copy of a widget's palette can carry every
// role as its own, which would pin them all at today's colours).
[[nodiscard]] QPalette ownRoles(QPalette palette);

// A slim vertical scroll bar whose handle keeps 3:1 on the window, light and dark (the style's
// own is white on near-white in a light palette). Set again on palette changes.
void styleScrollBar(QScrollBar* bar, const QPalette& palette);

// Font sizes relative to the application font.
enum class TextSize { caption, callout, body, title };
[[nodiscard]] QFont textFont(TextSize size, QFont::Weight weight = QFont::Normal);

// The colour a Caption takes from the palette around it.
enum class Tone { primary, secondary, warning };

// A word-wrapped label in one size and tone; it follows palette changes (light and dark).
class Caption : public QLabel {
    Q_OBJECT

  public:
    Caption(const QString& text, QWidget* parent, TextSize size = TextSize::caption,
            Tone tone = Tone::secondary);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void retint();

    Tone tone_;
    bool retinting_ = false;
};

// A push button with room at the sides of its text (the style alone leaves a few pixels).
class Button : public QPushButton {
    Q_OBJECT

  public:
    static constexpr int sidePadding = 14;
    explicit Button(const QString& text = QString(), QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;
};

// A path on one line, elided in the middle when it does not fit; the whole path is its tooltip.
class PathLabel : public QLabel {
    Q_OBJECT

  public:
    // `shown` is drawn (for example with the home folder as "~"), `full` is the tooltip.
    PathLabel(const QString& shown, const QString& full, QWidget* parent = nullptr);
    [[nodiscard]] QSize minimumSizeHint() const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] const QString& path() const { return shown_; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void elide();

    QString shown_;
};

// A labelled on/off switch: the text at the left, the switch at the right; the whole row is
// the button, so a click on the text flips it too. It is a check box for keyboard and
// accessibility tools.
class SwitchButton : public QCheckBox {
    Q_OBJECT

  public:
    explicit SwitchButton(const QString& text, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& pos) const override;
};

// A picker and a slider that take the mouse wheel only while focused, so scrolling the form
// past them never changes a setting.
class Picker : public QComboBox {
    Q_OBJECT

  public:
    explicit Picker(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

class Slider : public QSlider {
    Q_OBJECT

  public:
    explicit Slider(QWidget* parent = nullptr);

  protected:
    void wheelEvent(QWheelEvent* event) override;
};

// A compact − / + stepper over whole numbers from `minimum` to `maximum`. It shows no number
// itself; valueChanged is sent only for the user's steps.
class Stepper : public QWidget {
    Q_OBJECT

  public:
    Stepper(int minimum, int maximum, QWidget* parent = nullptr);
    [[nodiscard]] int value() const { return value_; }
    // Shows `value` (kept in range) without sending valueChanged.
    void setValue(int value);

  signals:
    void valueChanged(int value);

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void step(int delta);
    void updateButtons();

    int minimum_;
    int maximum_;
    int value_;
    QToolButton* decrease_;
    QToolButton* increase_;
};

// A rounded card in the window's raised colour; it draws a thin line between its visible
// layout rows that have the property "separated", so a hidden row takes its line with it.
class Card : public QFrame {
    Q_OBJECT

  public:
    explicit Card(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// One section of the form: a header text above a rounded card whose rows are separated by
// thin lines.
class Section : public QWidget {
    Q_OBJECT

  public:
    Section(const QString& header, QWidget* parent = nullptr);
    // Adds a row widget to the card (a separator goes before every row but the first).
    void addRow(QWidget* row);

  private:
    QFrame* card_;
    QVBoxLayout* rows_;
};

}  // namespace vertavo::form
