// Whole-process CPU of the real window over a stretch of time: a still scene
// (nothing moves) and a scene whose 816 sprites animate every frame. Run it
// under a display (e.g. `xvfb-run -a build/bench/bench_idle_cpu`); without one
// it uses SDL's offscreen driver. A plain program, not a test.
//
//   bench_idle_cpu [seconds [still|animated]]    (default: 10 s, both scenes)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vask/scene/QZDirector.h"
#include "board_fixture.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"

namespace {

constexpr int kCols = kBoardCols, kRows = kBoardRows, kCell = kBoardCell;


// A board of sprites: four per cell. Animated: each sprite loops through its
// frames; still: one frame each.
// Closes the window when its time is up (restarted for each run).
struct Timer : QZNode {
    double left = 0;
    void update(float dt) override {
        left -= dt;
        if (left <= 0) getDirector()->close();
    }
};

QZRef<QZScene> boardScene(bool animated, QZRef<Timer> timer) {
    auto scene = QZScene::scene();
    const QZRef<QZImageData> sheets[4] = {boardSheet(2, 64, 1), boardSheet(8, 64, 2), boardSheet(4, 64, 3), boardSheet(1, 64, 4)};
    const int frameCounts[4] = {2, 8, 4, 1};
    for (int y = 0; y < kRows; ++y)
        for (int x = 0; x < kCols; ++x)
            for (int layer = 0; layer < 4; ++layer) {
                auto sprite = QZSprite::sprite();
                std::vector<QZSpriteFrame> frames;
                const int n = animated ? frameCounts[layer] : 1;
                for (int f = 0; f < n; ++f)
                    frames.push_back(QZSpriteFrame{sheets[layer], CGRectMake(static_cast<float>(f) / frameCounts[layer],
                                                                             0, 1.0f / frameCounts[layer], 1)});
                QZSpriteAnimation anim;
                anim.name = "default";
                anim.frames = std::move(frames);
                anim.fps = 12.0f;
                anim.loop = true;
                sprite->addAnimation(std::move(anim));
                sprite->setPosition(CGPointMake(36.0f + x * kCell, 48.0f + y * kCell));
                sprite->setSize(CGSizeMake(kCell, kCell));
                scene->addChild(sprite);
            }
    timer->scheduleUpdate();
    scene->addChild(timer);
    return scene;
}

double cpuSeconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    QZInstallSDLBackend();
    QZDirector* director = getDirector();
    director->setWindowSize(CGSizeMake(1024, 768));
    director->createWindow();
    auto* backend = dynamic_cast<QZSDLBackend*>(director->backend());
    if (!backend) {
        std::fprintf(stderr, "no window\n");
        return 1;
    }
    std::printf("renderer %s%s\n", backend->driverName().c_str(), backend->hasVsync() ? " (vsync)" : "");
    const std::string only = argc > 2 ? argv[2] : "";
    for (bool animated : {false, true}) {
        if ((only == "still" && animated) || (only == "animated" && !animated)) continue;
        auto timer = QZMake<Timer>();
        director->setScene(boardScene(animated, timer));
        timer->left = 1.0;  // warm-up: textures made, shaders compiled
        director->run();
        timer->left = seconds;
        const uint64_t drawn0 = backend->framesDrawn(), skipped0 = backend->framesSkipped();
        const long frames0 = director->frameCount();
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        director->run();
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        const double cpu = cpuSeconds() - cpu0;
        std::printf("%-8s wall %.2f s, cpu %.3f s (%.1f%% of one core), frames %ld, drawn %llu, left as they were %llu\n",
                    animated ? "animated" : "still", wall, cpu, 100.0 * cpu / wall, director->frameCount() - frames0,
                    static_cast<unsigned long long>(backend->framesDrawn() - drawn0),
                    static_cast<unsigned long long>(backend->framesSkipped() - skipped0));
    }
    director->setScene(nullptr);
    director->setBackend(nullptr);
    return 0;
}
