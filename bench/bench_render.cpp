// Drawing a board-sized frame: 17 × 12 cells with four sprites each (plate,
// ball, overlay, frame; 816 textured draws with sprite-sheet rectangles and
// colours), with the software renderer and with the window's accelerated
// renderer (SDL_Renderer on the display given by DISPLAY, else SDL's
// offscreen driver). Reports milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "board_fixture.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZSoftwareRenderer.h"

namespace {

constexpr int kCols = kBoardCols, kRows = kBoardRows, kCell = kBoardCell;


struct Board {
    QZRef<QZImageData> plate = boardSheet(2, 64, 1), ball = boardSheet(8, 64, 2), overlay = boardSheet(4, 64, 3),
                       frame = boardSheet(1, 64, 4);

    // One frame of the board; `t` moves the animations on.
    void draw(QZRenderer& r, int t) const {
        r.push();
        r.translate(CGPointMake(36, 48));
        for (int y = 0; y < kRows; ++y)
            for (int x = 0; x < kCols; ++x) {
                const CGRect cell = CGRectMake(static_cast<float>(x * kCell), static_cast<float>(y * kCell), kCell, kCell);
                r.setColor(0xFFFFFFFFu);
                r.setImageData(plate);
                r.drawRectWithTexRect(cell, CGRectMake(((x + y) % 2) * 0.5f, 0, 0.5f, 1));
                r.setImageData(ball);
                r.drawRectWithTexRect(cell, CGRectMake(((x + t) % 8) / 8.0f, 0, 1 / 8.0f, 1));
                r.setColor(0xA0FF00FFu);
                r.setImageData(overlay);
                r.drawRectWithTexRect(cell, CGRectMake(((y + t) % 4) / 4.0f, 0, 0.25f, 1));
                r.setColor(0xF0FFFFFFu);
                r.setImageData(frame);
                r.drawRect(cell);
            }
        r.pop();
    }
};

void BM_BoardFrameSoftware(benchmark::State& state) {
    Board board;
    QZSoftwareRenderer r(1024, 768);
    int t = 0;
    for (auto _ : state) {
        r.clear(0xFF000000u);
        board.draw(r, t++);
        benchmark::DoNotOptimize(r.rgba().data());
    }
    state.counters["draws"] = static_cast<double>(r.drawCount()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_BoardFrameSoftware)->Unit(benchmark::kMillisecond);

// changing: every frame differs (animations run); still: the same frame again
// (the back end compares the draws and leaves the window as it is).
void BM_BoardFrameAccelerated(benchmark::State& state) {
    const bool changing = state.range(0) != 0;
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    QZSDLBackend backend;
    if (!backend.createWindow(CGSizeMake(1024, 768), CGSizeMake(1024, 768))) {
        state.SkipWithError("no window");
        return;
    }
    Board board;
    int t = 0;
    for (auto _ : state) {
        backend.beginFrame();
        board.draw(*backend.renderer(), changing ? t++ : 0);
        backend.present();
    }
    state.SetLabel(backend.driverName() + (backend.hasVsync() ? "+vsync" : "") +
                   (changing ? " changing" : " still"));
    state.counters["drawn"] = static_cast<double>(backend.framesDrawn());
    state.counters["skipped"] = static_cast<double>(backend.framesSkipped());
}
BENCHMARK(BM_BoardFrameAccelerated)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
