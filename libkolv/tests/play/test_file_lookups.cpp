// Once a level has loaded, play reads nothing more from disk: the files the
// balls, cells and effects use are read when the level is set up and kept
// for the scene's life.
#include <cstdlib>
#include <random>

#include "play_support.h"
#include "vask/core/QZPlatform.h"
#include "vask/platform/QZAudio.h"

namespace {

class FileLookupTest : public PlayTest {};

TEST_F(FileLookupTest, TwoHundredCascadeFramesTouchNoFile) {
    // Thousands of effect files this fixture does not carry: no log lines.
    QuietLog quiet;
    // A working sound device, whatever the machine has: a silent engine reads
    // no sound file, so the first play of an effect's sound would go unseen.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_FALSE(QZAudioManager::sharedManager()->isSilent())
        << "the sound device must open (run this test in a process of its own)";
    CyclingStdRand rnd{{5, 71, 19, 402, 33, 88, 250, 7, 146, 61, 12, 999, 27}};
    std::mt19937 pick(7);
    start("soak", 1000, 3600.0f);
    // Plays `frames` frames, making a random move whenever the board rests;
    // gives the number of frames in which balls moved.
    auto play = [&](int frames) {
        int busy = 0;
        for (int frame = 0; frame < frames; ++frame) {
            if (board->moving()) ++busy;
            if (!board->moving() && !board->delayedRemoveLinesDue()) {
                auto turns = board->findAllTurns();
                if (!turns.empty()) {
                    const auto& turn = turns[pick() % turns.size()];
                    click(turn.second->x(), turn.second->y());
                    click(turn.first->x(), turn.first->y());
                }
            }
            step();
        }
        return busy;
    };
    const uint64_t before = QZFileLookupCount();
    EXPECT_GE(play(200), 150) << "the frames must hold cascades";
    EXPECT_EQ(QZFileLookupCount() - before, 0u);
}

}  // namespace
