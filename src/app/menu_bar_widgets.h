#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QPalette>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "app/menu_bar_rules.h"

// Small painted pieces of the popover, and the colours it derives from the palette.
namespace vertavo::popover {

// `from` moved towards `to` by `amount` (0 to 1), opaque.
[[nodiscard]] QColor mix(const QColor& from, const QColor& to, double amount);
// Text one step quieter than the primary text (labels, captions).
[[nodiscard]] QColor secondaryColor(const QPalette& palette);
// Quieter still (the settings link's chevron).
[[nodiscard]] QColor tertiaryColor(const QPalette& palette);
[[nodiscard]] bool isDark(const QPalette& palette);
// The colours of the status roles on this palette, legible on light and dark panels.
[[nodiscard]] QColor colorFor(StatusColor role, const QPalette& palette);
// The fill of the status card: set off from the panel on light and dark palettes.
[[nodiscard]] QColor cardColor(const QPalette& palette);

// The 44 × 44 tile behind the status symbol: the symbol in its colour on that colour at 10 %.
class StatusTile final : public QWidget {
  public:
    explicit StatusTile(QWidget* parent = nullptr);
    void set(const QString& symbol, const QColor& tint);
    [[nodiscard]] const QString& symbol() const { return symbol_; }
    [[nodiscard]] const QColor& tint() const { return tint_; }
    [[nodiscard]] QSize sizeHint() const override { return {44, 44}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
    QColor tint_;
};

// The application's logo at the sharpness of the screen it is drawn on.
class BrandMark final : public QWidget {
  public:
    explicit BrandMark(int side, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    int side_;
    QPixmap picture_;
};

// A filled circle (the camera line's light).
class Dot final : public QWidget {
  public:
    explicit Dot(QWidget* parent = nullptr);
    void setColor(const QColor& color);
    [[nodiscard]] const QColor& color() const { return color_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor color_;
};

// The status card's shape: a rounded rectangle with a hairline border.
class Card final : public QWidget {
  public:
    explicit Card(QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;
};

// A hairline divider in the given orientation.
class Hairline final : public QWidget {
  public:
    Hairline(Qt::Orientation orientation, QWidget* parent = nullptr);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    Qt::Orientation orientation_;
};

// A small indeterminate progress indicator; it turns only while visible.
class Spinner final : public QWidget {
  public:
    explicit Spinner(QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override { return {14, 14}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QTimer timer_;
    int step_ = 0;
};

// A full-width row that acts as one plain button: symbol, text, and a chevron at the far end.
class LinkRow final : public QAbstractButton {
  public:
    LinkRow(const QString& text, QString symbol, QWidget* parent = nullptr);
    [[nodiscard]] QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString symbol_;
};

}  // namespace vertavo::popover
