// Music and samples through the dummy sound driver, and the silent mode
// when no sound device can be opened. Fixture sounds are tiny WAV files and
// OGG Vorbis files (made with the sound tool's writer) written by the test.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "../core/qz_test_wav.h"
#include "OggWriter.h"
#include "vask/platform/QZAudio.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

namespace {

// Where the test's sounds are written (kept as artefacts).
std::string audioPath(const std::string& name) {
    const std::filesystem::path dir = std::filesystem::path(QZ_BINARY_DIR) / "artifacts" / "audio";
    std::filesystem::create_directories(dir);
    return (dir / name).string();
}

// A tone of `ms` milliseconds in the test's artifacts folder.
std::string writeWav(const std::string& name, int ms) {
    const std::string path = audioPath(name);
    qzWriteTestWav(path, ms);
    return path;
}

// A mono OGG Vorbis file of a sine tone, `ms` milliseconds long, written
// by the sound tool's writer; "" when it cannot be written.
std::string writeOgg(const std::string& name, int ms) {
    constexpr int kRate = 22050;
    std::vector<float> samples(static_cast<std::size_t>(kRate) * ms / 1000);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * std::sin(2.0f * 3.14159265f * 440.0f * static_cast<float>(i) / kRate);
    const std::string path = audioPath(name);
    return ::writeOgg(samples, kRate, 0.2f, path) ? path : std::string();
}

QZAudioManager* audio() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    QZAudioManager* a = getAudioManager();
    a->resetForTests();
    return a;
}

}  // namespace

TEST(Audio, MusicStartsStopsAndListsWrap) {
    QZAudioManager* a = audio();
    ASSERT_FALSE(a->isSilent()) << "the dummy driver gives a device";
    const std::string t0 = writeWav("track0.wav", 300), t1 = writeWav("track1.wav", 300),
                      t2 = writeWav("track2.wav", 300);
    QZLogCapture log;
    a->playMusic(t0);
    EXPECT_TRUE(a->isMusicPlaying());
    EXPECT_TRUE(Mix_PlayingMusic());
    EXPECT_EQ(a->currentMusic(), t0);
    a->stopMusic();
    EXPECT_FALSE(a->isMusicPlaying());
    EXPECT_FALSE(Mix_PlayingMusic());

    auto list = QZArray::array();
    for (const auto& t : {t0, t1, t2}) list->addObject(QZString::stringWithString(t));
    list->addObject(QZNumber::numberWithInt(7));  // not a path: skipped with a log line
    a->setMusicList(list);
    EXPECT_EQ(a->musicList().size(), 3u);
    EXPECT_TRUE(log.contains("not text"));

    struct Step {
        const char* what;
        int arg;
        int wantIdx;
    };
    const Step steps[] = {{"idx", 1, 1},  {"switch", +1, 2}, {"switch", +1, 0},
                          {"switch", -1, 2}, {"idx", 5, 2},  {"idx", -1, 2}, {"switch", -3, 2}};
    for (const Step& s : steps) {
        if (std::string(s.what) == "idx")
            a->playMusicIdx(s.arg);
        else
            a->switchMusic(s.arg);
        EXPECT_EQ(a->currentMusicIdx(), s.wantIdx) << s.what << " " << s.arg;
        EXPECT_EQ(a->currentMusic(), a->musicList()[static_cast<std::size_t>(s.wantIdx)]);
        EXPECT_TRUE(Mix_PlayingMusic());
    }
    a->stopMusic();
    EXPECT_FALSE(Mix_PlayingMusic());
    EXPECT_FALSE(log.contains("cannot"));
}

// The game's sounds are made mono at 22050 Hz: the device takes that
// format, so music plays without a conversion.
TEST(Audio, TheDeviceOpensInTheFormatOfTheGamesSounds) {
    ASSERT_FALSE(audio()->isSilent()) << "the dummy driver gives a device";
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    EXPECT_EQ(rate, kQZAudioRate);
    EXPECT_EQ(channels, kQZAudioChannels);
}

// The mixer fills the device's buffer in one go: its length is what the
// device was opened with. It holds at most 50 ms, so a click's sound starts
// within that.
TEST(Audio, TheDeviceBufferHoldsTheChosenFrames) {
    ASSERT_FALSE(audio()->isSilent()) << "the dummy driver gives a device";
    static std::atomic<int> mixedBytes{0};
    mixedBytes = 0;
    Mix_SetPostMix([](void*, Uint8*, int len) { mixedBytes = len; }, nullptr);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (mixedBytes == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Mix_SetPostMix(nullptr, nullptr);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    const int frameBytes = channels * SDL_AUDIO_BITSIZE(format) / 8;
    EXPECT_EQ(mixedBytes / frameBytes, kQZAudioBufferFrames);
    EXPECT_LE(kQZAudioBufferFrames * 1000 / kQZAudioRate, 50) << "ms of sound in the buffer";
}

TEST(Audio, AListMovesOnWhenATrackEnds) {
    QZAudioManager* a = audio();
    using Writer = std::string (*)(const std::string&, int);
    const std::pair<const char*, Writer> formats[] = {{"wav", writeWav}, {"ogg", writeOgg}};
    for (const auto& [ext, write] : formats) {
        const std::string shortTrack = write(std::string("short.") + ext, 60),
                          next = write(std::string("next.") + ext, 2000);
        ASSERT_FALSE(shortTrack.empty() || next.empty()) << ext;
        a->setMusicList(std::vector<std::string>{shortTrack, next});
        a->playMusicIdx(0);
        ASSERT_TRUE(Mix_PlayingMusic()) << ext;
        // The device plays in real time; the main loop's update moves on.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (a->currentMusicIdx() == 0 && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            a->update();
        }
        EXPECT_EQ(a->currentMusicIdx(), 1) << ext;
        EXPECT_EQ(a->currentMusic(), next);
        EXPECT_TRUE(a->isMusicPlaying());
        EXPECT_TRUE(Mix_PlayingMusic());
        a->stopMusic();
    }
}

TEST(Audio, AnOggFilePlaysAsMusicAndAsASample) {
    QZAudioManager* a = audio();
    ASSERT_FALSE(a->isSilent()) << "the dummy driver gives a device";
    const std::string tone = writeOgg("tone.ogg", 400);
    ASSERT_FALSE(tone.empty());
    QZLogCapture log;
    a->playMusic(tone);
    EXPECT_TRUE(a->isMusicPlaying());
    EXPECT_TRUE(Mix_PlayingMusic());
    a->stopMusic();

    QZRef<QZSample> s = QZResourceManager::sharedManager()->getSample(tone, false);
    ASSERT_TRUE(s);
    s->play();
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_FALSE(log.contains("cannot")) << log.text();
}

TEST(Audio, LoopedSampleStartsAndStopsAndMissingFilesAreHarmless) {
    QZAudioManager* a = audio();
    const std::string path = writeWav("jingle.wav", 100);
    QZRef<QZSample> s = QZResourceManager::sharedManager()->getSample(path, true);
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->loop());
    s->play();
    std::this_thread::sleep_for(std::chrono::milliseconds(250));  // past its length: still looping
    EXPECT_TRUE(s->isPlaying());
    s->stop();
    EXPECT_FALSE(s->isPlaying());
    s->stop();  // twice is fine

    QZLogCapture log;
    EXPECT_FALSE(QZResourceManager::sharedManager()->getSample("data/sfx/no_such.ogg", true));
    QZPlaySoundFile("data/sfx/no_such.ogg");
    QZPlaySoundFile(path);
    a->playMusic("data/music/no_such.ogg");
    EXPECT_FALSE(a->isMusicPlaying());
    a->switchMusic(1);  // no list: harmless
    a->playMusicIdx(0);
    EXPECT_TRUE(log.contains("no music list"));

    // A file that is not a sound.
    const std::string junk = (std::filesystem::path(QZ_BINARY_DIR) / "artifacts" / "audio" / "junk.ogg").string();
    std::ofstream(junk) << "not a sound";
    EXPECT_FALSE(QZResourceManager::sharedManager()->getSample(junk, false));
    EXPECT_TRUE(log.contains("cannot read sound"));
}

TEST(Audio, WithoutASoundDeviceEverythingWorksSilently) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the manager is made anew
    const std::string t0 = writeWav("silent0.wav", 100), t1 = writeWav("silent1.wav", 100);
    EXPECT_EXIT(
        {
            setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
            QZLogCapture log;
            QZAudioManager* a = getAudioManager();
            bool ok = a->isSilent() && log.contains("runs silent");
            a->setMusicList(std::vector<std::string>{t0, t1});
            a->playMusicIdx(1);
            ok = ok && a->isMusicPlaying() && a->currentMusicIdx() == 1;
            a->switchMusic(1);
            ok = ok && a->currentMusicIdx() == 0;
            a->stopMusic();
            ok = ok && !a->isMusicPlaying();
            QZRef<QZSample> s = QZResourceManager::sharedManager()->getSample(t0, true);
            ok = ok && s;
            if (s) {
                s->play();
                ok = ok && s->isPlaying();
                s->stop();
                ok = ok && !s->isPlaying();
            }
            QZPlaySoundFile(t1);
            std::exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
