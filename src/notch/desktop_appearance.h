#pragma once

#include <QObject>

namespace vertavo {

enum class ColorScheme {
    light,
    dark,
};

// The desktop's colour scheme and reduce-motion switch, as the island view needs them.
// Implementations keep the last known values and announce changes.
class DesktopAppearance : public QObject {
    Q_OBJECT
  public:
    using QObject::QObject;
    [[nodiscard]] virtual ColorScheme colorScheme() const = 0;
    [[nodiscard]] virtual bool reduceMotion() const = 0;

  signals:
    void changed();
};

// Fixed values, for tests, the gallery and a desktop that reports nothing.
class FixedDesktopAppearance final : public DesktopAppearance {
    Q_OBJECT
  public:
    explicit FixedDesktopAppearance(ColorScheme scheme = ColorScheme::light,
                                    bool reduceMotion = false, QObject* parent = nullptr)
        : DesktopAppearance(parent), scheme_(scheme), reduceMotion_(reduceMotion) {}
    [[nodiscard]] ColorScheme colorScheme() const override { return scheme_; }
    [[nodiscard]] bool reduceMotion() const override { return reduceMotion_; }
    void set(ColorScheme scheme, bool reduceMotion) {
        scheme_ = scheme;
        reduceMotion_ = reduceMotion;
        emit changed();
    }

  private:
    ColorScheme scheme_;
    bool reduceMotion_;
};

}  // namespace vertavo
