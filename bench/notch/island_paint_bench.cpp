// What one paint of the island alert costs in each state of its animations: growing out of the
// top edge, the content fading in (blurred), steady, morphing from one message to another, and
// shrinking away with the content fading out, as a dismissal does.
// Each state is frozen by a hand-driven animation clock and the view rendered offscreen, as the
// backing store would be painted, at the screen's device pixel ratio (QT_SCALE_FACTOR=2 for 2x).
#include <benchmark/benchmark.h>

#include <QImage>

#include "notch/desktop_appearance.h"
#include "notch/island_alert_view.h"
#include "notch/island_layout.h"
#include "notch/island_model.h"
#include "notch/manual_animation_driver.h"

namespace {

using namespace vertavo;

// The layout of a screen without a housing, as on the measured desktop.
const IslandLayout floatingLayout{328, 150, 0, 12, false};

enum class State { growing, fading, steady, morphing, shrinking };

void BM_PaintIsland(benchmark::State& state, State frozen) {
    testing::ManualAnimationDriver driver;
    IslandModel model;
    FixedDesktopAppearance desktop(ColorScheme::light, false);
    IslandAlertView view(
        model, floatingLayout, [] {}, desktop);
    view.resize(islandPanelGeometry(floatingLayout, QRectF(0, 0, 1920, 1080)).size());
    model.setAppearance(NotchAlertAppearance::system);
    switch (frozen) {
        case State::growing:
            model.setExpanded(true, IslandAnimation::spring(0.28, 0.88));
            driver.advanceBy(60);
            break;
        case State::fading:
            model.setExpanded(true);
            model.setContentVisible(true, IslandAnimation::easeOut(0.18));
            driver.advanceBy(30);
            break;
        case State::steady:
            model.setExpanded(true);
            model.setContentVisible(true);
            break;
        case State::morphing:
            model.setExpanded(true);
            model.setContentVisible(true);
            model.setFeedback(IslandFeedback::recovered, IslandAnimation::easeOut(0.18));
            driver.advanceBy(60);
            break;
        case State::shrinking:
            model.setExpanded(true);
            model.setContentVisible(true);
            model.setContentVisible(false, IslandAnimation::easeOut(0.24));
            model.setExpanded(false, IslandAnimation::easeOut(0.24));
            driver.advanceBy(60);
            break;
    }
    const double ratio = view.devicePixelRatioF();
    QImage target(view.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    target.setDevicePixelRatio(ratio);
    for (auto _ : state) {
        target.fill(Qt::transparent);
        view.render(&target, QPoint(), QRegion(), QWidget::DrawChildren);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(QStringLiteral("%1x, grown %2, content %3")
                       .arg(ratio)
                       .arg(view.expansion(), 0, 'f', 2)
                       .arg(view.contentProgress(), 0, 'f', 2)
                       .toStdString());
}
BENCHMARK_CAPTURE(BM_PaintIsland, growing, State::growing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintIsland, fading, State::fading)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintIsland, steady, State::steady)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintIsland, morphing, State::morphing)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_PaintIsland, shrinking, State::shrinking)->Unit(benchmark::kMicrosecond);

}  // namespace
