#pragma once

#include "core/notch_alert_appearance.h"
#include "notch/desktop_appearance.h"
#include "notch/island_animation.h"
#include "notch/island_feedback.h"
#include "notch/island_layout.h"

#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QVariantAnimation;

namespace vertavo {

class IslandModel;

// Text and detail colours of the island for one effective scheme.
struct IslandPalette {
    QColor title;
    QColor subtitle;
    QColor hairline;
    QColor closeSymbol;
    QColor closeDisc;

    [[nodiscard]] static IslandPalette forScheme(ColorScheme scheme);
    // As forScheme, with the stronger subtitle that glass needs over the desktop's content.
    [[nodiscard]] static IslandPalette forAppearance(NotchAlertAppearance appearance,
                                                     ColorScheme scheme);
};

// `black` is always dark and `white` always light; the others follow the desktop.
[[nodiscard]] ColorScheme effectiveScheme(NotchAlertAppearance appearance, ColorScheme desktop);
// The scheme the island asks its own widgets to use; none means they follow the desktop.
[[nodiscard]] std::optional<ColorScheme> preferredScheme(NotchAlertAppearance appearance);
// Colours of the vertical background gradient, top to bottom, evenly spaced.
[[nodiscard]] std::vector<QColor> backgroundColors(NotchAlertAppearance appearance,
                                                   ColorScheme effective);
// The island's outline in a rectangle: square top corners when attached, 26 px round otherwise;
// the bottom corners are always round. Radii never exceed half the shorter side.
[[nodiscard]] QPainterPath islandShape(const QRectF& rect, bool attached);

// Draws the island from the model and the layout: the card growing out of the top edge with its
// symbol tile, title, subtitle and close button. It follows the model's changes with the
// animation the controller passes along and starts none of its own.
class IslandAlertView final : public QWidget {
    Q_OBJECT
  public:
    static constexpr double cornerRadius = 26;
    static constexpr double collapsedMinimumHeight = 8;

    IslandAlertView(IslandModel& model, const IslandLayout& layout, std::function<void()> dismiss,
                    const DesktopAppearance& desktop, QWidget* parent = nullptr);
    ~IslandAlertView() override;

    [[nodiscard]] const IslandLayout& layout() const { return layout_; }
    [[nodiscard]] ColorScheme scheme() const;
    [[nodiscard]] QColor accentColor() const;
    // The island's outer rectangle as drawn now (animated size), in the view's coordinates.
    [[nodiscard]] QRectF islandRect() const;
    // The close button; it takes clicks only while the content is visible.
    [[nodiscard]] QAbstractButton* closeButton() const;
    // Drawn values between 0 (collapsed, content hidden) and 1; for tests and the gallery.
    [[nodiscard]] double expansion() const;
    [[nodiscard]] double contentProgress() const;
    // The island's outline as drawn now; empty while the island is invisible.
    [[nodiscard]] QPainterPath currentIslandShape() const;

    [[nodiscard]] QSize sizeHint() const override;

  signals:
    // The island's size or visibility changed (every animation step of growing and shrinking).
    void islandShapeChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    class Tween;
    struct RowGeometry;

    void onContentVisibleChanged(bool visible, IslandAnimation animation);
    void onFeedbackChanged(IslandFeedback feedback, IslandAnimation animation);
    void syncInteraction();
    void onModelGone();
    [[nodiscard]] RowGeometry rowGeometry(const QRectF& island) const;
    void paintRow(QPainter& painter, const QRectF& island, IslandFeedback feedback,
                  ColorScheme scheme) const;
    // The row, or during a morph the old and the new row cross-fading.
    void paintContent(QPainter& painter, const QRectF& island, ColorScheme scheme) const;

    // The controller's model may go before the view (the panel outlives the controller); the
    // view then stops its animations and draws nothing.
    QPointer<IslandModel> model_;
    IslandLayout layout_;
    std::function<void()> dismiss_;
    const DesktopAppearance& desktop_;
    std::unique_ptr<Tween> expansion_;
    std::unique_ptr<Tween> content_;
    std::unique_ptr<Tween> morph_;
    IslandFeedback previousFeedback_;
    IslandFeedback currentFeedback_;
    QPointer<QAbstractButton> close_;
};

}  // namespace vertavo
