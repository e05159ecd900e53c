// Drawing a board-sized frame: 17 × 12 cells with four sprites each (plate,
// ball, overlay, frame; 816 textured draws with sprite-sheet rectangles and
// colours), with the software renderer and with the window's accelerated
// renderer (SDL_Renderer on the display given by DISPLAY, else SDL's
// offscreen driver). Reports milliseconds per frame.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <time.h>
#include <vector>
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

// The CPU time of this thread: other programs on a busy machine do not count.
double threadSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The yardstick: the same 816 cells of 56 × 56 pixels copied row by row from
// a picture into a canvas of the same size, with nothing blended.
void plainCopyFrame(std::vector<uint8_t>& canvas, const QZImageData& from) {
    const std::size_t rowBytes = static_cast<std::size_t>(kCell) * 4;
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x)
            for (int layer = 0; layer < 4; ++layer)
                for (int row = 0; row < kCell; ++row) {
                    const std::size_t cx = 36 + static_cast<std::size_t>(x) * kCell;
                    const std::size_t cy = 48 + static_cast<std::size_t>(y) * kCell + static_cast<std::size_t>(row);
                    std::memcpy(&canvas[(cy * 1024 + cx) * 4],
                                &from.rgba()[static_cast<std::size_t>(row) * from.width() * 4], rowBytes);
                }
}

// `ratio`: the software frame (clear and 816 draws) against the plain copy
// of the same pixels (target: at most 3).
void BM_BoardFrameSoftware(benchmark::State& state) {
    Board board;
    QZSoftwareRenderer r(1024, 768);
    std::vector<uint8_t> canvas(1024u * 768u * 4u);
    int t = 0;
    double drawn = 0.0, copied = 0.0;
    for (auto _ : state) {
        double start = threadSeconds();
        r.clear(0xFF000000u);
        board.draw(r, t++);
        benchmark::DoNotOptimize(r.rgba().data());
        drawn += threadSeconds() - start;
        start = threadSeconds();
        plainCopyFrame(canvas, *board.ball);
        benchmark::DoNotOptimize(canvas.data());
        copied += threadSeconds() - start;
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["draws"] = static_cast<double>(r.drawCount()) / n;
    state.counters["ms_software"] = drawn / n * 1e3;
    state.counters["ms_copy"] = copied / n * 1e3;
    state.counters["ratio"] = copied > 0.0 ? drawn / copied : 0.0;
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
