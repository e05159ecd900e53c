// Music and sound samples through SDL2_mixer (OGG, also WAV).
//
// Without a sound device the game runs silent: the failure is logged once
// and every call still keeps its state (current track, playing flags), so
// the game behaves the same with or without sound.
//
// Everything runs on the main thread: a music list moves on to its next
// track when the platform loop calls QZAudioManager::update.
//
// The device is opened in the format the game's sounds are made in (mono,
// 22050 Hz: tools/sound), so music plays with no conversion. Its buffer
// holds 1024 frames (46 ms): the sound thread wakes 22 times a second, half
// as often as with 512 frames, and a click's sound still starts within
// 50 ms. Other files still play: the mixer converts them (a sample once
// when it is read, music as it plays).
//
// Music streams: the sound thread decodes it a buffer at a time. Decoding a
// track whole when it starts would leave the sound thread only mixing, but
// it holds the decoded track (0.7-0.9 MB) through a level load, when the
// game's memory peaks, and decodes on the main thread (6-14 ms) each time
// the music list moves on during play.
#pragma once

#include <string>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZArray;

// The sound device's format: frames per second, channels, frames per buffer.
inline constexpr int kQZAudioRate = 22050;
inline constexpr int kQZAudioChannels = 1;
inline constexpr int kQZAudioBufferFrames = 1024;
namespace qz_platform {
// A decoded sound (Mix_Chunk), shared by every sample of the same file; no
// chunk when the game runs silent.
struct SoundData : QZObject {
    explicit SoundData(void* chunk) : chunk(chunk) {}
    ~SoundData() override;
    void* chunk;
};
}

// A sound sample from QZResourceManager::getSample.
class QZSample : public QZObject {
    QZ_DECLARE_CLASS(QZSample)
public:
    QZSample() : QZSample({}, false, nullptr) {}  // plays nothing
    QZSample(std::string path, bool loop, QZRef<qz_platform::SoundData> data);
    ~QZSample() override;

    // Starts the sample (from the beginning when it is already playing);
    // a looped sample repeats until stop.
    void play();
    void stop();
    bool isPlaying() const;
    bool loop() const { return loop_; }
    void setLoop(bool loop) { loop_ = loop; }
    const std::string& path() const { return path_; }
    std::string description() const override { return "<QZSample " + path_ + ">"; }

private:
    std::string path_;
    bool loop_;
    bool started_ = false;  // state kept when silent
    int channel_ = -1;
    QZRef<qz_platform::SoundData> data_;
};

class QZAudioManager : public QZObject {
    QZ_DECLARE_CLASS(QZAudioManager)
public:
    // The one audio manager, created on first use (opens the sound device).
    static QZAudioManager* sharedManager();

    // Plays one track (a path resolved through the resource manager) and
    // repeats it; the music list is dropped.
    void playMusic(const std::string& path);
    // Sets the music list (paths); nothing plays until playMusicIdx.
    void setMusicList(QZArray* paths);
    void setMusicList(std::vector<std::string> paths);
    const std::vector<std::string>& musicList() const { return list_; }
    // Plays the list from an index (wrapped into the list); each track plays
    // once and the next follows, after the last the first.
    void playMusicIdx(int index);
    // Previous (-1) or next (+1) track of the list, wrapping; with a single
    // track or no list, the current track starts again.
    void switchMusic(int delta);
    void stopMusic();

    // -1 when no list track is current.
    int currentMusicIdx() const { return index_; }
    // The track playing (its path as given), empty when none.
    const std::string& currentMusic() const { return current_; }
    bool isMusicPlaying() const { return playing_; }
    // No sound device: everything is kept but nothing is heard.
    bool isSilent() const { return silent_; }

    // Called once a frame by the platform loop: moves a list on to its next
    // track when the current one has ended.
    void update();

    // Plays a sound file once (effect files' sounds); samples are cached.
    void playSound(const std::string& path);

    // Stops everything and forgets the list (tests).
    void resetForTests();

    // Loads (and caches) the decoded sound of a path; none when missing.
    QZRef<qz_platform::SoundData> soundData(const std::string& path);

private:
    QZAudioManager();
    void startTrack(const std::string& path, bool repeat);
    // Frees the track (halting it).
    void releaseMusic();

    bool silent_ = true;
    bool playing_ = false;
    bool repeat_ = false;
    std::string current_;
    std::vector<std::string> list_;
    int index_ = -1;
    void* music_ = nullptr;  // Mix_Music*
};

// The global accessor the game uses.
QZAudioManager* getAudioManager();
// The platform loop's once-a-frame call: QZAudioManager::update when the
// audio manager exists (it never opens the sound device itself).
void QZAudioFrameUpdate();
// The sound of an effect file: plays once, silent when missing.
void QZPlaySoundFile(const std::string& path);
