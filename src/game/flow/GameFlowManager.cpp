/*
 * Builds the journey of episodes and parts from the resource files, hands out parts and episodes
 * by ID, answers progress questions from them and opens the scene of a part, the main menu or the
 * welcome scene. The shared manager calls load when it is made, and load fills episodes_ and
 * parts_ and reads the limits into limits_. Those limits are then applied to each board level as
 * it gets its file. The opening methods check the scene class before showing the loading scene, so
 * a missing class leaves the current scene in place.
 */
#include "game/flow/GameFlowManager.h"

#include <algorithm>

#include "game/UserProgressController.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZPlist.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"
#include "wiki/TipsManager.h"

QZ_DEFINE_CLASS(GameFlowManager, QZObject)
QZ_SHARED_INSTANCE(GameFlowManager, sharedManager)
QZ_OP(GameFlowManager, "startGamePart:", startGamePart)
QZ_OP(GameFlowManager, "startFirstLevel", startFirstLevel)
QZ_OP(GameFlowManager, "startFirstUncompletedGamePart", startFirstUncompletedGamePart)
QZ_OP(GameFlowManager, "checkForAchievements", checkForAchievements)
QZ_OP(GameFlowManager, "reloadTimelimits", reloadTimelimits)
QZ_OP(GameFlowManager, "allPartsCompleted", allPartsCompleted)
QZ_OP(GameFlowManager, "starsCount", starsCount)
QZ_OP(GameFlowManager, "artifactsCount", artifactsCount)
QZ_OP(GameFlowManager, "completedPartsCount", completedPartsCount)
QZ_OP(GameFlowManager, "getGamePart:", getGamePart)
QZ_OP(GameFlowManager, "episodeCompleted:", episodeCompleted)
QZ_OP(GameFlowManager, "firstUncompletedPart", firstUncompletedPart)
QZ_OP(GameFlowManager, "firstUncompletedEpisode", firstUncompletedEpisode)
QZ_CLASS_OP(GameFlowManager, "startGame", startGame)

namespace {
// The saved game in progress (the board's or the jigsaw's form).
constexpr const char* kSavedGameOption = "savedGame";
constexpr const char* kExitSceneKey = "exitScene";
constexpr const char* kGamePartIDKey = "gamePartID";
constexpr const char* kExitToMain = "main";
constexpr const char* kInitWithPart = "initWithGamePart:";
// The longest part number taken from outside (digits).
constexpr std::size_t kMaxPartDigits = 9;

// A part number as the journey writes it: decimal digits only.
bool parsePartID(const std::string& text, long& out) {
    // The length cap keeps every accepted text below 1,000,000,000, which fits even a 32-bit long.
    // Together with the digit check this means std::stol can neither throw nor overflow; "+3",
    // "-1" and " 3" are rejected, and "007" gives 7.
    if (text.empty() || text.size() > kMaxPartDigits) return false;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    out = std::stol(text);
    return true;
}

// Answers none when the resource path is unknown or the file cannot be read; otherwise it answers
// whatever the plist parser makes of the bytes, which may not be a dictionary.
QZRef<QZObject> readPlist(const std::string& path) {
    const std::string full = QZResourceManager::sharedManager()->getPath(path);
    if (full.empty()) return nullptr;
    QZRef<QZData> bytes = getPlatform()->dataWithContentsOfFile(full);
    if (!bytes) return nullptr;
    const auto& b = bytes->bytes();
    return QZPlistReadBytes(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
}

// A function-local static, so the lookup exists before any scene is opened whatever the order of
// static initialisation. An empty std::function means the registry is searched.
GameFlowManager::SceneClassLookup& sceneLookup() {
    static GameFlowManager::SceneClassLookup lookup;
    return lookup;
}

// Scales part/whole to kFullCompletion, answering 0 rather than dividing by zero; 12 of 40 gives
// 0.3 of a full completion.
float percentOf(unsigned part, unsigned whole) {
    return whole == 0 ? 0.0f : static_cast<float>(part) * QZAchievement::kFullCompletion / static_cast<float>(whole);
}
}  // namespace

// The journey is read once, here; afterwards only reload and reloadTimelimits change it.
GameFlowManager::GameFlowManager() { load(); }

GameFlowManager::~GameFlowManager() = default;

GameFlowManager* GameFlowManager::sharedManager() {
    // The lambda runs once under C++ static initialisation, and the extra retain keeps the object
    // alive for the whole program.
    static GameFlowManager* shared = [] {
        auto* m = new GameFlowManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

// load appends and derives IDs from the vector sizes, so both vectors must be emptied first or the
// new episodes would be numbered after the old ones.
void GameFlowManager::reload() {
    episodes_.clear();
    parts_.clear();
    limits_ = nullptr;
    load();
}

void GameFlowManager::load() {
    QZRef<QZArray> levels;
    const std::string levelsPath = QZResourceManager::sharedManager()->getPath(kLevelsFile);
    // A missing level list is logged but the episodes are still built; their board parts then get
    // an empty filename.
    if (!levelsPath.empty()) levels = getPlatform()->arrayWithContentsOfFile(levelsPath);
    if (!levels) QZLog("GameFlowManager: no level list %@", kLevelsFile);

    QZRef<QZObject> root = readPlist(kEpisodesFile);
    const auto* rootDict = dynamic_cast<const QZDictionary*>(root.get());
    const QZArray* episodes = rootDict ? rootDict->arrayForKey("episodes") : nullptr;
    if (!episodes) QZLog("GameFlowManager: %@ holds no \"episodes\" array", kEpisodesFile);

    // Read before the episodes are added, because addEpisode applies these limits to each board
    // level as it gets its file.
    limits_ = loadTimelimits();
    // One counter runs across all episodes, so the Nth board part of the whole journey gets the
    // Nth entry of the level list; jigsaw parts take none.
    std::size_t nextLevel = 0;
    if (episodes)
        for (const auto& entry : episodes->items()) addEpisode(entry.get(), levels.get(), nextLevel);
}

void GameFlowManager::addEpisode(const QZObject* dictionary, const QZArray* levels, std::size_t& nextLevel) {
    // Only dictionaries are episodes: anything else takes no ID, so the IDs,
    // achievements and availability of the later episodes stay as written.
    if (!dynamic_cast<const QZDictionary*>(dictionary)) {
        QZLog("GameFlowManager: an entry of \"episodes\" in %@ is no dictionary; skipped", kEpisodesFile);
        return;
    }
    auto episode = QZMake<GameEpisode>(dictionary);
    // IDs come from the sizes before each push: episodes count 1, 2, ... and parts 0, 1, ...
    // across episodes. An episode of three parts gives part IDs 0 to 2, and the next episode
    // starts at 3.
    episode->setID(static_cast<unsigned>(episodes_.size() + 1));
    episodes_.push_back(episode);
    for (const auto& part : episode->parts()) {
        part->setID(static_cast<unsigned>(parts_.size()));
        parts_.push_back(part);
        if (!part->isBoard()) continue;
        const QZObject* entry = levels ? levels->objectAtIndex(nextLevel) : nullptr;
        // Advanced even when the entry is unusable, so a bad entry does not shift the files of the
        // later board parts.
        ++nextLevel;
        const auto* file = dynamic_cast<const QZString*>(entry);
        if (!file) {
            QZLog("GameFlowManager: no level file for part %i in %@", part->ID(), kLevelsFile);
            part->setFilename("");
            continue;
        }
        part->setFilename(file->str());
        if (part->levelData()) applyLimits(part.get());
    }
}

QZRef<GamePart> GameFlowManager::partWithID(long id) const {
    // Negative and too-large IDs answer none, which is how getGamePart turns an unknown number
    // into a logged miss.
    if (id < 0 || static_cast<std::size_t>(id) >= parts_.size()) return nullptr;
    return parts_[static_cast<std::size_t>(id)];
}

QZRef<GamePart> GameFlowManager::getGamePart(const std::string& idText) const {
    long id = -1;
    QZRef<GamePart> part = parsePartID(idText, id) ? partWithID(id) : nullptr;
    if (!part) QZLog("GameFlowManager: no part \"%@\"", idText);
    return part;
}

QZRef<GameEpisode> GameFlowManager::episodeWithID(unsigned id) const {
    // IDs are 1-based, so 0 is rejected and ID n is stored at index n-1.
    if (id == 0 || id > episodes_.size()) return nullptr;
    return episodes_[id - 1];
}

bool GameFlowManager::episodeCompleted(unsigned episodeID) const {
    QZRef<GameEpisode> episode = episodeWithID(episodeID);
    if (!episode) {
        QZLog("GameFlowManager: no episode %u", episodeID);
        return false;
    }
    return episode->completed();
}

QZRef<GameEpisode> GameFlowManager::firstUncompletedEpisode() const {
    for (const auto& e : episodes_)
        if (!e->completed()) return e;
    return nullptr;
}

QZRef<GamePart> GameFlowManager::firstUncompletedPart() const {
    QZRef<GameEpisode> episode = firstUncompletedEpisode();
    if (!episode) return nullptr;
    // Answers none also when the first uncompleted episode has no uncompleted part.
    for (const auto& p : episode->parts())
        if (!p->completed()) return p;
    return nullptr;
}

bool GameFlowManager::allPartsCompleted() const { return !firstUncompletedEpisode(); }

std::vector<std::string> GameFlowManager::collectedArtifactsIds() const {
    std::vector<std::string> ids;
    for (const auto& e : episodes_) {
        for (const auto& p : e->parts())
            if (p->completed() && !p->artifactID().empty()) ids.push_back(p->artifactID());
        // The check comes after the parts are collected, so the completed parts of the first
        // uncompleted episode are included and later episodes are not.
        if (!e->completed()) break;
    }
    return ids;
}

unsigned GameFlowManager::starsCount() const {
    unsigned n = 0;
    for (const auto& e : episodes_) n += e->starsCount();
    return n;
}

unsigned GameFlowManager::artifactsCount() const {
    unsigned n = 0;
    for (const auto& e : episodes_) n += e->artifactsCount();
    return n;
}

unsigned GameFlowManager::completedPartsCount() const {
    unsigned n = 0;
    for (const auto& e : episodes_) n += e->completedPartsCount();
    return n;
}

float GameFlowManager::finishGamePercent() const {
    // Checked first so that the answer is exactly full completion once every episode is done,
    // whatever the part ratio gives.
    if (allPartsCompleted()) return QZAchievement::kFullCompletion;
    return percentOf(completedPartsCount(), partsCount());
}

float GameFlowManager::allStarsPercent() const {
    // With 10 parts the whole is 30 stars, so 15 stars give half of full completion; with no parts
    // the answer is 0.
    return percentOf(starsCount(), partsCount() * kMaxStarsPerPart);
}

void GameFlowManager::checkForAchievements() {
    QZAchievementManager* achievements = QZAchievementManager::sharedManager();
    for (const auto& e : episodes_)
        if (e->completed())
            if (QZRef<QZAchievement> a = achievements->achivementWithID(QZFormat("episode%icomplete", e->ID())))
                a->setCompletion(QZAchievement::kFullCompletion);
    if (QZRef<QZAchievement> a = achievements->achivementWithID("finishgame")) a->setCompletion(finishGamePercent());
    if (QZRef<QZAchievement> a = achievements->achivementWithID("allstars")) a->setCompletion(allStarsPercent());
    // Runs after the achievements are set, so the totals it refreshes include this round.
    UserProgressController::sharedController()->syncValues();
}

QZRef<QZDictionary> GameFlowManager::loadTimelimits() const {
    QZRef<QZObject> value = QZConfig::valueForPath(kLevelLimitsPath);
    const auto* limits = dynamic_cast<const QZDictionary*>(value.get());
    if (!limits) return nullptr;
    auto byFile = QZDictionary::dictionary();
    for (const auto& [level, limit] : limits->entries())
        byFile->setObjectForKey(limit.get(), QZFormat("data/levels/%@.xml", level));
    return byFile;
}

void GameFlowManager::applyLimits(GamePart* part) const {
    KolvLevelData* data = part ? part->loadedLevelData() : nullptr;
    if (!data) return;
    // Without limits_ or without an entry for the file, both branches fall to their no-limit
    // handling.
    const bool known = limits_ && limits_->hasKey(part->filename());
    if (data->mode() == "timer") {
        const double seconds = known ? limits_->doubleForKey(part->filename()) : 0.0;
        if (seconds <= 0.0)
            QZLog("GameFlowManager: no usable levelLimits entry for %@; plays %g s", part->filename(),
                  kDefaultTimeLimit);
        // A missing, zero or negative time becomes kDefaultTimeLimit.
        data->setTimeLimit(seconds > 0.0 ? static_cast<float>(seconds) : kDefaultTimeLimit);
    } else if (data->mode() == "moves") {
        const int64_t moves = known ? limits_->int64ForKey(part->filename()) : 0;
        if (moves <= 0) {
            // Without a limit a moves level would be lost at its first move.
            QZLog("GameFlowManager: no usable levelLimits entry for %@; keeps %u moves", part->filename(),
                  data->movesLimit());
            return;
        }
        // Clamped to the unsigned range: 5000000000 moves becomes 4294967295. Modes other than
        // "timer" and "moves" are left unchanged.
        data->setMovesLimit(static_cast<unsigned>(std::min<int64_t>(moves, UINT32_MAX)));
    }
}

void GameFlowManager::reloadTimelimits() {
    limits_ = loadTimelimits();
    for (const auto& part : parts_) {
        if (!part->isBoard()) continue;
        // Unlike applyLimits, only the time limit is set, and it is set for every board level
        // whatever its mode; an entry that is missing or not positive gives kDefaultTimeLimit.
        const double seconds = limits_ ? limits_->doubleForKey(part->filename()) : 0.0;
        if (KolvLevelData* data = part->levelData())
            data->setTimeLimit(seconds > 0.0 ? static_cast<float>(seconds) : kDefaultTimeLimit);
    }
    QZLog("reloadTimelimits");
}

void GameFlowManager::setSceneClassLookup(SceneClassLookup lookup) { sceneLookup() = std::move(lookup); }

const QZClass* GameFlowManager::sceneClass(const char* name, bool forPart) {
    const QZClass* cls = sceneLookup() ? sceneLookup()(name) : QZClassNamed(name);
    // A part scene without "initWithGamePart:" is refused here, before anything is shown, because
    // openGamePart sends that operation to it.
    if (!cls || (forPart && !cls->findOperation(kInitWithPart))) {
        QZLog("GameFlowManager: no scene class %@%@", name, forPart ? " taking initWithGamePart:" : "");
        return nullptr;
    }
    return cls;
}

QZRef<QZScene> GameFlowManager::makeScene(const QZClass* cls) {
    // A null class answers none without a second log, since sceneClass has already logged it; a
    // class whose object is not a scene is logged.
    QZRef<QZScene> scene = cls ? QZCast<QZScene>(cls->create()) : nullptr;
    if (!scene && cls) QZLog("GameFlowManager: %@ made no scene", cls->name());
    return scene;
}

void GameFlowManager::preload(const char* sceneFile, std::optional<std::string> tip, const char* list) {
    QZRef<QZScene> loading = QZScene::scene();
    loading->loadFromFile(sceneFile);
    if (QZRef<QZNode> tipNode = loading->getChildByName("tip")) {
        // No tip clears the node's text, so a tip left in the loading scene's file is not shown.
        if (tip)
            tipNode->setTextString(*tip);
        else
            tipNode->setText(nullptr);
    }
    getDirector()->preloadWithSceneAndList(loading.get(), list);
}

void GameFlowManager::startGamePart(const std::string& idText) { openGamePart(idText); }

bool GameFlowManager::openGamePart(const std::string& idText) {
    QZRef<GamePart> part = getGamePart(idText);
    if (!part) return false;
    QZLog("GameFlowMnager startGamePart: %@", part);
    const char* sceneClassName = nullptr;
    const char* list = nullptr;
    const char* loadingFile = kLoadingScene;
    if (part->isBoard()) {
        // Checked before any scene work, so a board part whose level could not be read changes
        // nothing.
        if (!part->levelData()) {
            QZLog("GameFlowManager: part %@ has no level to open", idText);
            return false;
        }
        sceneClassName = kGameSceneClass;
        list = kPreloadGame;
        // Compared as text, so only the exact string "0" gets the logo scene; "00" opens part 0
        // behind the ordinary loading scene.
        if (idText == "0") loadingFile = kLogoScene;
    } else if (part->isJigsaw()) {
        sceneClassName = kJigsawSceneClass;
        list = kPreloadJigsaw;
    } else {
        return false;
    }
    // Looked up before preload, so an unregistered class leaves the current scene on screen.
    const QZClass* cls = sceneClass(sceneClassName, true);
    if (!cls) return false;
    preload(loadingFile, TipsManager::sharedManager()->randomTip(), list);
    QZRef<QZScene> scene = makeScene(cls);
    if (!scene) return false;
    // The part is handed over before the scene is shown, so the scene is never displayed without
    // its part.
    QZSend(scene.get(), kInitWithPart, part.get());
    getDirector()->setScene(scene.get());
    return true;
}

void GameFlowManager::startFirstLevel() {
    // A new player is never left on the form when the first part cannot open.
    if (openGamePart("0")) return;
    QZLog("GameFlowManager: the first part could not be opened; the main menu instead");
    showMainMenu();
}

void GameFlowManager::startFirstUncompletedGamePart() {
    QZRef<GamePart> part = firstUncompletedPart();
    // Does nothing, without a log, when every part is done or the episode is missing or not yet
    // available.
    if (!part || !part->episode() || !part->episode()->available()) return;
    startGamePart(part->IDString());
}

void GameFlowManager::showMainMenu() {
    const QZClass* cls = sceneClass(kMainMenuSceneClass, false);
    if (!cls) return;
    preload(kLogoScene, TipsManager::sharedManager()->randomTip(), kPreloadMenu);
    if (QZRef<QZScene> menu = makeScene(cls)) getDirector()->setScene(menu.get());
}

void GameFlowManager::startGame() {
    // Static, so it works through sharedManager for everything except the welcome scene.
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) {
        preload(kLogoScene, std::string(), kPreloadWelcome);
        if (QZRef<QZScene> welcome = makeScene(QZClassNamed(kWelcomeSceneClass))) getDirector()->setScene(welcome.get());
        return;
    }
    GameFlowManager* flow = sharedManager();
    QZRef<QZObject> savedObject = user->objectForKey(kSavedGameOption);
    const auto* saved = dynamic_cast<const QZDictionary*>(savedObject.get());
    // Only a dictionary whose exit scene is not "main" counts as a level left in the middle; any
    // other saved value goes straight to the main menu.
    if (saved && saved->textForKey(kExitSceneKey) != kExitToMain) {
        const std::string id = saved->textForKey(kGamePartIDKey);
        if (id.empty())
            QZLog("GameFlowManager: the saved game names no part; the main menu instead");
        else if (flow->openGamePart(id))
            return;
        else
            QZLog("GameFlowManager: the saved part \"%@\" could not be opened; the main menu instead", id);
    }
    flow->showMainMenu();
}

std::string GameFlowManager::description() const {
    return QZFormat("<%@ episodes: %i parts: %i>", className(), static_cast<unsigned>(episodes_.size()),
                    partsCount());
}
