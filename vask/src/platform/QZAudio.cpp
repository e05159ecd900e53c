/*
 * Plays sound effects and music through SDL_mixer. Decoded effects are cached by path as shared
 * SoundData, which QZSample objects and one-shot playSound calls reuse. Music is one stream at a
 * time: either a single repeating track, or a list whose tracks play once each and are advanced by
 * update() every frame. The single manager is created on first request. When the device cannot be
 * opened it stays silent: paths are still resolved and track state is kept, but nothing is decoded
 * or played.
 */
#include "vask/platform/QZAudio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <map>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

qz_platform::SoundData::~SoundData() {
    if (chunk) Mix_FreeChunk(static_cast<Mix_Chunk*>(chunk));  // halts the channels that play it
}

using qz_platform::SoundData;

QZ_DEFINE_CLASS(QZSample, QZObject)
QZ_OP(QZSample, "play", play)
QZ_OP(QZSample, "stop", stop)

QZ_DEFINE_CLASS(QZAudioManager, QZObject)
QZ_SHARED_INSTANCE(QZAudioManager, sharedManager)
QZ_OP(QZAudioManager, "playMusic:", playMusic)
QZ_OP(QZAudioManager, "playMusicIdx:", playMusicIdx)
QZ_OP(QZAudioManager, "switchMusic:", switchMusic)
QZ_OP(QZAudioManager, "stopMusic", stopMusic)

namespace {
std::map<std::string, QZRef<SoundData>>& soundCache() {
    // Allocated and never deleted, so the cache is not destroyed during program exit.
    static auto* cache = new std::map<std::string, QZRef<SoundData>>;
    return *cache;
}
// When the cache reaches this many sounds, it is emptied all at once.
constexpr std::size_t kSoundCacheLimit = 128;

// The full path of a sound, "" (after the resource manager's log line) when
// it is found nowhere.
std::string resolveSound(const std::string& path) {
    // An empty path is answered with "" without asking the resource manager.
    if (path.empty()) return {};
    return QZResourceManager::sharedManager()->getPath(path);
}
}  // namespace

// ---------------------------------------------------------------------------
QZSample::QZSample(std::string path, bool loop, QZRef<SoundData> data)
    : path_(std::move(path)), loop_(loop), data_(std::move(data)) {}

QZSample::~QZSample() { stop(); }

// The sample's decoded sound, none when silent.
static Mix_Chunk* chunkOf(const QZRef<SoundData>& d) { return d ? static_cast<Mix_Chunk*>(d->chunk) : nullptr; }

void QZSample::play() {
    // Stopping first makes play restart the sample from the beginning. started_ is set even when
    // silent, so a silent looped sample still reports that it is playing.
    stop();
    started_ = true;
    if (!data_ || !chunkOf(data_)) return;
    // -1 lets the mixer pick a free channel. A loop count of -1 repeats until halted, and 0 plays
    // once.
    channel_ = Mix_PlayChannel(-1, chunkOf(data_), loop_ ? -1 : 0);
    if (channel_ < 0) QZLog("QZSample: cannot play %@: %@", path_, Mix_GetError());
}

void QZSample::stop() {
    started_ = false;
    // The channel is halted only when it still holds this chunk, because after the sample ends the
    // mixer may give the channel to another sound.
    if (channel_ >= 0 && data_ && chunkOf(data_) && Mix_GetChunk(channel_) == chunkOf(data_)) Mix_HaltChannel(channel_);
    channel_ = -1;
}

bool QZSample::isPlaying() const {
    if (!data_ || !chunkOf(data_)) return started_ && loop_;  // silent: a looped sample plays until stopped
    return channel_ >= 0 && Mix_Playing(channel_) && Mix_GetChunk(channel_) == chunkOf(data_);
}

QZRef<QZSample> QZResourceManager::getSample(const std::string& path, bool loop) {
    QZRef<SoundData> data = getAudioManager()->soundData(path);
    // Returns null when the sound is missing or unreadable. A silent manager still gives data, but
    // with no chunk.
    if (!data) return nullptr;
    return QZMake<QZSample>(path, loop, data);
}

// ---------------------------------------------------------------------------
QZAudioManager::QZAudioManager() {
    // silent_ is cleared only when both the audio subsystem and the mixer open; either failure
    // leaves the manager silent.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QZLog("QZAudio: no sound device (%@); the game runs silent", SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG);
    if (Mix_OpenAudio(kQZAudioRate, MIX_DEFAULT_FORMAT, kQZAudioChannels, kQZAudioBufferFrames) != 0) {
        QZLog("QZAudio: no sound device (%@); the game runs silent", Mix_GetError());
        return;
    }
    Mix_AllocateChannels(32);
    silent_ = false;
}

namespace {
QZAudioManager* gAudioManager = nullptr;
}

QZAudioManager* QZAudioManager::sharedManager() {
    static QZAudioManager* manager = [] {
        auto* m = new QZAudioManager();
        // Held by one extra reference. gAudioManager is set here, so the per-frame update does
        // nothing until the manager is first requested.
        m->retain();  // never freed
        gAudioManager = m;
        return m;
    }();
    return manager;
}

void QZAudioFrameUpdate() {
    if (gAudioManager) gAudioManager->update();
}

QZAudioManager* getAudioManager() { return QZAudioManager::sharedManager(); }

QZRef<SoundData> QZAudioManager::soundData(const std::string& path) {
    auto& cache = soundCache();
    auto it = cache.find(path);
    if (it != cache.end()) return it->second;
    const std::string full = resolveSound(path);
    if (full.empty()) {
        QZLog("QZAudio: no sound %@", path);
        return nullptr;
    }
    Mix_Chunk* chunk = nullptr;
    if (!silent_) {
        // The file is closed here: the mixer does not free it when the
        // data are not a sound.
        QZCountFileLookup();
        SDL_RWops* file = SDL_RWFromFile(full.c_str(), "rb");
        if (file) {
            chunk = Mix_LoadWAV_RW(file, 0);
            SDL_RWclose(file);
        }
        // A failed read is not cached, so the next request tries the file again.
        if (!chunk) {
            QZLog("QZAudio: cannot read sound %@: %@", full, Mix_GetError());
            return nullptr;
        }
    }
    // In silent mode the data has no chunk but is cached like any other.
    auto data = QZMake<SoundData>(chunk);
    if (cache.size() >= kSoundCacheLimit) cache.clear();  // samples keep their own data
    cache[path] = data;
    return data;
}

void QZAudioManager::playSound(const std::string& path) {
    QZRef<SoundData> data = soundData(path);
    // Plays once on any free channel and is not tracked afterwards.
    if (!data || !static_cast<Mix_Chunk*>(data->chunk)) return;
    if (Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(data->chunk), 0) < 0)
        QZLog("QZAudio: cannot play %@: %@", path, Mix_GetError());
}

void QZPlaySoundFile(const std::string& path) { getAudioManager()->playSound(path); }

void QZAudioManager::releaseMusic() {
    if (music_) {
        Mix_FreeMusic(static_cast<Mix_Music*>(music_));  // halts it
        music_ = nullptr;
    }
}

void QZAudioManager::startTrack(const std::string& path, bool repeat) {
    // current_ and repeat_ are kept even when the file is missing, so switchMusic with an empty
    // list can try the track again.
    releaseMusic();
    current_ = path;
    repeat_ = repeat;
    playing_ = false;
    const std::string full = resolveSound(path);
    if (full.empty()) {
        QZLog("QZAudio: no music %@", path);
        return;
    }
    // In silent mode the track counts as playing, though nothing loads.
    playing_ = true;
    if (silent_) return;
    QZCountFileLookup();
    Mix_Music* music = Mix_LoadMUS(full.c_str());
    if (!music) {
        QZLog("QZAudio: cannot read music %@: %@", full, Mix_GetError());
        playing_ = false;
        return;
    }
    music_ = music;
    // -1 repeats without end; 1 plays once.
    if (Mix_PlayMusic(music, repeat ? -1 : 1) != 0) {
        QZLog("QZAudio: cannot play music %@: %@", full, Mix_GetError());
        playing_ = false;
    }
}

void QZAudioManager::playMusic(const std::string& path) {
    // A single track clears the list, so update never advances it.
    list_.clear();
    index_ = -1;
    startTrack(path, true);
}

void QZAudioManager::setMusicList(QZArray* paths) {
    setMusicList(QZArrayTexts(paths, "QZAudio setMusicList"));
}

void QZAudioManager::setMusicList(std::vector<std::string> paths) {
    // Setting a list plays nothing, and index_ of -1 means no entry has played yet.
    list_ = std::move(paths);
    index_ = -1;
}

void QZAudioManager::playMusicIdx(int index) {
    if (list_.empty()) {
        QZLog("QZAudio: playMusicIdx: %i with no music list", index);
        return;
    }
    const int n = static_cast<int>(list_.size());
    // Wraps in both directions: with 3 entries, -1 gives 2 and 4 gives 1. List tracks play once,
    // so update can move on to the next one.
    index_ = ((index % n) + n) % n;
    startTrack(list_[static_cast<std::size_t>(index_)], false);
}

void QZAudioManager::switchMusic(int delta) {
    if (list_.empty()) {
        // Without a list, the current track restarts.
        if (!current_.empty()) startTrack(current_, repeat_);
        return;
    }
    // Before any entry has played, index_ counts as 0, so switchMusic(1) starts entry 1.
    playMusicIdx((index_ < 0 ? 0 : index_) + delta);
}

void QZAudioManager::stopMusic() {
    releaseMusic();
    playing_ = false;
}

void QZAudioManager::update() {
    // Only a list of once-played tracks, with a track started, advances. The next track follows
    // when the mixer reports no music, wrapping to entry 0 after the last.
    if (!playing_ || repeat_ || silent_ || list_.empty() || index_ < 0) return;
    if (!Mix_PlayingMusic()) playMusicIdx(index_ + 1);
}

void QZAudioManager::resetForTests() {
    stopMusic();
    // -1 halts every channel.
    if (!silent_) Mix_HaltChannel(-1);
    list_.clear();
    index_ = -1;
    current_.clear();
    repeat_ = false;
    // The sound cache is emptied too; silent_ is left as it is.
    soundCache().clear();
}
