/*
 * Replaces the shell's desktop-facing parts with objects that record calls in public fields, so a
 * test can drive the shell and read back what it did. The tray host runs the stored ready callback
 * from watch() or appear(), and createIcon() hands out a fake icon while keeping a raw pointer to
 * it for inspection. The surface keeps existence and visibility as separate flags.
 */
#pragma once

#include <QIcon>
#include <QMenu>
#include <QRect>
#include <functional>
#include <memory>

#include "app/tray_icon.h"
#include "notch/announcer.h"
#include "notch/island_surface.h"
#include "notch/reduce_motion_source.h"

namespace vertavo::testing {

class FakeTrayIcon final : public TrayIcon {
  public:
    void setIcon(const QIcon& value) override {
        icon = value;
        ++iconSets;
    }
    void setToolTip(const QString& text) override {
        toolTip = text;
        ++toolTipSets;
    }
    void setContextMenu(QMenu* value) override { menu = value; }
    void show() override { shown = true; }
    [[nodiscard]] QRect geometry() const override { return place; }

    QIcon icon;
    int iconSets = 0;
    QString toolTip;
    int toolTipSets = 0;
    QMenu* menu = nullptr;
    bool shown = false;
    QRect place;
};

// A tray that exists from the start (`present`) or appears when the test says so.
class FakeTrayHost final : public TrayHost {
  public:
    void watch(std::function<void()> ready) override {
        available = std::move(ready);
        // The callback is stored before it runs, so a later appear() can call it again; with
        // present false it waits for appear().
        if (present) {
            available();
        }
    }
    [[nodiscard]] std::unique_ptr<TrayIcon> createIcon() override {
        auto made = std::make_unique<FakeTrayIcon>();
        // Ownership goes to the caller, so this pointer is valid only while the caller keeps the
        // icon alive; a second call points it at the newer icon.
        icon = made.get();
        return made;
    }
    void appear() {
        present = true;
        if (available) {
            available();
        }
    }

    bool present = true;
    std::function<void()> available;
    FakeTrayIcon* icon = nullptr;
};

class FakeSurface final : public IslandSurface {
  public:
    bool chooseScreen() override { return true; }
    void configurePanel() override { created = true; }
    void showContent(IslandModel&, std::function<void()>) override { visible = true; }
    void hide() override {
        // Cleared before onHide runs, so the callback sees isVisible() as false; created stays
        // set.
        visible = false;
        if (onHide) {
            onHide();
        }
    }
    [[nodiscard]] bool exists() const override { return created; }
    [[nodiscard]] bool isVisible() const override { return visible; }

    bool created = false;
    bool visible = false;
    std::function<void()> onHide;
};

class SilentAnnouncer final : public Announcer {
  public:
    void announce(const QString&) override {}
};

class FullMotion final : public ReduceMotionSource {
  public:
    [[nodiscard]] bool reduceMotion() const override { return false; }
};

}  // namespace vertavo::testing
