// EditorScene: loading a level onto the editor board, the texts, the
// handlers of the scene file, the backgrounds and the save.
#include "scenes/EditorScene.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "KolvArtifact.h"
#include "KolvEditorController.h"
#include "KolvLevelData.h"
#include "game/GameEpisode.h"
#include "scenes/GameScene.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZDirector.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

QZ_DEFINE_CLASS(EditorScene, QZScene)
QZ_OP(EditorScene, "setGamePart:", setGamePart)
QZ_OP(EditorScene, "initWithGamePart:", setGamePart)
QZ_OP(EditorScene, "board_mode", board_mode)
QZ_OP(EditorScene, "locks_mode", locks_mode)
QZ_OP(EditorScene, "emitters_mode", emitters_mode)
QZ_OP(EditorScene, "wooden_crates_mode", wooden_crates_mode)
QZ_OP(EditorScene, "stone_crates_mode", stone_crates_mode)
QZ_OP(EditorScene, "ice_mode", ice_mode)
QZ_OP(EditorScene, "walls_mode", walls_mode)
QZ_OP(EditorScene, "vine_mode", vine_mode)
QZ_OP(EditorScene, "hidden_mode", hidden_mode)
QZ_OP(EditorScene, "snow_mode", snow_mode)
QZ_OP(EditorScene, "ball:", ball)
QZ_OP(EditorScene, "inc_option:", inc_option)
QZ_OP(EditorScene, "dec_option:", dec_option)
QZ_OP(EditorScene, "inc_prob:", inc_prob)
QZ_OP(EditorScene, "dec_prob:", dec_prob)
QZ_OP(EditorScene, "inc_delay:", inc_delay)
QZ_OP(EditorScene, "dec_delay:", dec_delay)
QZ_OP(EditorScene, "inc_limit:", inc_limit)
QZ_OP(EditorScene, "dec_limit:", dec_limit)
QZ_OP(EditorScene, "inc_objective:", inc_objective)
QZ_OP(EditorScene, "dec_objective:", dec_objective)
QZ_OP(EditorScene, "inc_plate_objective", inc_plate_objective)
QZ_OP(EditorScene, "dec_plate_objective", dec_plate_objective)
QZ_OP(EditorScene, "inc_score_objective", inc_score_objective)
QZ_OP(EditorScene, "dec_score_objective", dec_score_objective)
QZ_OP(EditorScene, "prevBg", prevBg)
QZ_OP(EditorScene, "nextBg", nextBg)
QZ_OP(EditorScene, "saveexit", saveexit)
QZ_OP(EditorScene, "switchLevel:", switchLevel)
QZ_OP(EditorScene, "moveLevel:", moveLevel)

namespace {

constexpr const char* kBoardNode = "board";
constexpr const char* kBackgroundNode = "background";
constexpr const char* kLevelNameNode = "levelname";
constexpr const char* kPlates = "plates";
constexpr const char* kScore = "score";
// Each key K is shown in the node named K + "_txt" by linkTexts, e.g. "rballs" in "rballs_txt".
constexpr const char* kOptionKeys[] = {"initial_balls", "balls", "rballs", "rate_limit", "gold_time"};

// Scenes made by name are made through `make`, so they are initialised.
QZ_FACTORY(EditorScene, make)

// The ball type of a click argument (0 for text that is not a number).
unsigned typeOf(const std::string& arg) {
    const int v = QZString(arg).intValue();
    // Negative numbers are also mapped to 0, so "-3" gives 0 and "7" gives 7.
    return v > 0 ? static_cast<unsigned>(v) : 0;
}

// A level file name that stays inside the data folders: relative, no "..".
bool isDataRelative(const std::string& name) {
    if (name.empty()) return false;
    const std::filesystem::path p(name);
    // All three checks are needed because on Windows "C:a.xml" has a root name without being
    // absolute, and "\a.xml" has a root directory without being absolute.
    if (p.is_absolute() || p.has_root_name() || p.has_root_directory()) return false;
    // The check is per component and does no normalising, so "a/../b.xml" is refused while
    // "a/..b.xml" passes.
    return std::none_of(p.begin(), p.end(), [](const std::filesystem::path& part) { return part == ".."; });
}

// Whether the path lies inside the folder, both with their links resolved.
bool liesInside(const std::filesystem::path& real, const std::string& folder) {
    std::error_code ec;
    // An empty folder stands for the working directory, and it is resolved the same way as the
    // file so that links on either side compare alike.
    const std::filesystem::path root = std::filesystem::canonical(folder.empty() ? "." : folder, ec);
    if (ec) return false;
    const std::filesystem::path rel = real.lexically_relative(root);
    // Only paths strictly below root count. For root /d, /d/l/a.xml gives "l/a.xml" and passes. /d
    // itself gives "." and /e/a gives "../e/a", and both fail. Paths with no relation to root give
    // an empty result and also fail.
    return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// Whether the editor may write the file: once its links are resolved, a
// regular file inside one of the data folders and outside the players'
// folder. Anything else (the working folder the resource manager falls back
// to, a link leading out, a player's record) is refused with a log line.
bool isWritableLevelFile(const std::string& path) {
    std::error_code ec;
    // canonical fails for a path that does not exist, so a missing file is refused here together
    // with directories and other non-regular files.
    const std::filesystem::path real = std::filesystem::canonical(path, ec);
    if (ec || !std::filesystem::is_regular_file(real, ec)) {
        QZLog("EditorScene: %@ is no level file that can be written; not saved", path);
        return false;
    }
    // The players' folder is tested first, so a data folder that happens to contain it still
    // cannot reach a player's record.
    if (liesInside(real, QZUserManager::storageDirectory())) {
        QZLog("EditorScene: %@ lies in the players' folder; not saved", real.string());
        return false;
    }
    const auto& folders = QZResourceManager::sharedManager()->dataPaths();
    if (std::any_of(folders.begin(), folders.end(), [&](const std::string& f) { return liesInside(real, f); }))
        return true;
    QZLog("EditorScene: %@ lies outside the data folders; not saved", real.string());
    return false;
}

// A level file whose interrupted writes leave temporary files to remove.
bool isLevelFileName(std::string_view name) { return name.size() > 4 && name.substr(name.size() - 4) == ".xml"; }

}  // namespace

EditorScene::~EditorScene() {
    // The subscription's lambda captures this, so it is dropped here; otherwise a later row change
    // would call into a destroyed scene.
    if (rowsToken_) KolvEditorController::sharedController()->rowsChanged()->unsubscribe(rowsToken_);
}

QZRef<EditorScene> EditorScene::make() {
    QZRef<EditorScene> scene = QZMake<EditorScene>();
    scene->init();
    return scene;
}

QZRef<EditorScene> EditorScene::initWithGamePart(GamePart* part) {
    QZRef<EditorScene> scene = make();
    scene->setGamePart(part);
    return scene;
}

void EditorScene::init() {
    gamePart_ = nullptr;
    board_ = nullptr;
    levelData_ = nullptr;
    levelPath_.clear();
    // The text, background and board lookups below find their nodes by name among the children
    // this scene file creates.
    loadFromFile(kSceneFile);
    QZLog("EditorScene init");
}

void EditorScene::setGamePart(GamePart* part) {
    // A null part leaves the current part, board and level untouched.
    if (!part) return;
    gamePart_ = part;
    loadLevel(part->filename());
}

void EditorScene::loadLevel(const std::string& levelFilename) {
    QZLog("EditorScene loadLevel: levelFilename");
    // Only relative names that stay inside the data folders are resolved. Anything else leaves
    // levelPath_ empty, and an empty levelPath_ blocks both building a board and saving.
    levelPath_ = isDataRelative(levelFilename) ? QZResourceManager::sharedManager()->getPath(levelFilename) : "";
    if (levelPath_.empty()) QZLog("EditorScene: the level file \"%@\" cannot be edited", levelFilename);
    // The holder is fetched before the old board is detached.
    QZRef<QZNode> holder = getChildByName(kBoardNode);
    if (board_) {
        board_->removeFromParent();
        // The old board goes even when the new path is unusable, so a failed load leaves no board
        // and every handler that needs one does nothing.
        board_ = nullptr;
    }
    if (levelPath_.empty()) return;
    // Saves of this folder's levels that were cut short left their
    // temporary files beside them.
    getPlatform()->removeStaleTemporaryFiles(std::filesystem::path(levelPath_).parent_path().string(),
                                             isLevelFileName);
    board_ = KolvEditorBoard::initWithRectAndLevelFilename(CGRect{}, levelPath_);
    if (gamePart_) {
        if (QZRef<KolvArtifact> artifact = gamePart_->artifact()) {
            QZRef<QZImageData> image =
                QZResourceManager::sharedManager()->getImage(QZFormat("data/gfx/artifacts/%@.png", artifact->ID()));
            board_->setHiddenImage(image.get());
        }
    }
    // Without a "board" node, the board still exists and handlers still edit it, but it is not
    // shown.
    if (holder) holder->addChild(board_.get());
    // The controller is handed this board's level data, which is the identity that the watchRows
    // filter compares against.
    KolvEditorController::sharedController()->setLevelData(board_->levelData());
    // watchRows subscribes only once, so loading another level does not stack subscriptions.
    watchRows();
    updateData();
}

void EditorScene::watchRows() {
    if (rowsToken_) return;
    rowsToken_ = KolvEditorController::sharedController()->rowsChanged()->subscribe(
        [this](QZDataSource*) {
            // Row changes are ignored while the controller holds some other level's data.
            if (board_ && board_->levelData() == KolvEditorController::sharedController()->levelData())
                updateBallObjectiveTxts();
        },
        this);
}

void EditorScene::onEnterStage() {
    QZScene::onEnterStage();
    // Entering the stage again refreshes every text from the board.
    updateData();
}

// --- texts ---------------------------------------------------------------------

QZDictionary* EditorScene::options() const {
    // The cast yields null when "options" is missing or is not a dictionary, and every caller then
    // skips its option work.
    return levelData_ ? dynamic_cast<QZDictionary*>(levelData_->objectForKey("options")) : nullptr;
}

void EditorScene::updateData() {
    if (!board_ || !board_->levelData()) return;
    updateProbTxts();
    updateDelayTxts();
    updateLimitTxts();
    updateBallObjectiveTxts();
    // levelData_ is set only here. The text refreshes above read board_ directly, but options()
    // below reads levelData_, so this assignment must come before the options loop.
    levelData_ = board_->levelData()->data();
    if (QZDictionary* opts = options()) {
        for (const std::string& key : opts->allKeys()) {
            QZObject* v = opts->objectForKey(key);
            // Every option value is replaced by its description string, for example the number 3
            // becomes "3". This lets changeIntOption and linkTexts treat all options as QZString.
            opts->setObjectForKey(QZString::stringWithString(v ? v->description() : "").get(), key);
        }
    }
    // Linking runs after the conversion, so each node receives the string objects that
    // changeIntOption later edits in place.
    linkTexts();
    std::string bg;
    if (QZDictionary* opts = options())
        if (QZString* s = opts->stringForKey("background")) bg = s->str();
    setBackground(bg);
    // The level name is set only when a part is held.
    if (gamePart_) setNodeText(kLevelNameNode, gamePart_->filename());
}

void EditorScene::linkTexts() {
    QZDictionary* opts = options();
    for (const char* key : kOptionKeys) {
        QZRef<QZNode> node = getChildByName(std::string(key) + "_txt");
        // When there are no options, each option node is given null.
        if (node) node->setText(opts ? opts->stringForKey(key) : nullptr);
    }
}

void EditorScene::setNodeText(const std::string& name, const std::string& text) {
    if (QZRef<QZNode> node = getChildByName(name)) node->setTextString(text);
}

void EditorScene::updateProbTxts() {
    // This covers types 1 through 99; setNodeText skips any type whose node the scene file lacks.
    for (unsigned t = kFirstType; t <= kLastType; ++t) updateProbTxtFor(t);
}
void EditorScene::updateDelayTxts() {
    for (unsigned t = kFirstType; t <= kLastType; ++t) updateDelayTxtFor(t);
}
void EditorScene::updateLimitTxts() {
    for (unsigned t = kFirstType; t <= kLastType; ++t) updateLimitTxtFor(t);
}
void EditorScene::updateBallObjectiveTxts() {
    for (unsigned t = kFirstType; t <= kLastType; ++t) updateBallObjectiveTxtFor(t);
    updatePlatesObjectiveTxt();
    updateScoreObjectiveTxt();
}

void EditorScene::updateProbTxtFor(unsigned type) {
    // A probability of 0.3 shows as "0.30".
    if (board_) setNodeText(QZFormat("prob_txt_%i", type), QZFormat("%.2f", static_cast<double>(board_->getProb(type))));
}
void EditorScene::updateDelayTxtFor(unsigned type) {
    if (board_) setNodeText(QZFormat("delay_txt_%i", type), QZFormat("%i", board_->getDelay(type)));
}
void EditorScene::updateLimitTxtFor(unsigned type) {
    if (board_) setNodeText(QZFormat("limit_txt_%i", type), QZFormat("%i", board_->getLimit(type)));
}
void EditorScene::updateBallObjectiveTxtFor(unsigned type) {
    if (board_) setNodeText(QZFormat("objective_txt_%i", type), QZFormat("%i", board_->getBallObjective(type)));
}
void EditorScene::updatePlatesObjectiveTxt() {
    if (board_) setNodeText("objective_txt_plates", QZFormat("%i", objectiveCount(kPlates)));
}
void EditorScene::updateScoreObjectiveTxt() {
    if (board_) setNodeText("objective_txt_score", QZFormat("%i", objectiveCount(kScore)));
}

int EditorScene::objectiveCount(const char* type) const {
    return KolvEditorController::sharedController()->objectiveCount(type);
}

void EditorScene::stepObjective(const char* type, int step) {
    if (!board_) return;
    const int count = objectiveCount(type);
    // A step that would go below 0 is refused rather than clamped. For example, a score of 50 with
    // a step of -100 stays 50.
    if (count + step >= 0) KolvEditorController::sharedController()->setObjectiveCount(count + step, type);
}

// --- options and backgrounds --------------------------------------------------------

void EditorScene::changeIntOption(const std::string& key, int d) {
    QZDictionary* opts = options();
    if (!opts) return;
    QZString* text = opts->stringForKey(key);
    // An absent key is created as "0" and the texts are relinked so its node gets the new object.
    // Existing keys are edited in place without relinking.
    if (!text) {
        opts->setObjectForKey(QZString::stringWithString("0").get(), key);
        linkTexts();
        text = opts->stringForKey(key);
    }
    // For example, "5" with d = -1 becomes "4".
    text->setString(QZFormat("%i", text->intValue() + d));
}

std::vector<std::string> EditorScene::backgrounds() const {
    std::vector<std::string> names;
    QZResourceManager* rm = QZResourceManager::sharedManager();
    // The folder is checked before getPath, so a missing folder returns an empty list.
    if (!rm->fileExists(kBackgroundsFolder)) return names;
    const std::string folder = rm->getPath(kBackgroundsFolder);
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return names;
    // Every entry is listed by file name alone, subfolders included; a listing error ends the loop
    // without throwing.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
        names.push_back(entry.path().filename().string());
    // Sorting gives prevBg and nextBg a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

void EditorScene::switchBg(int step) {
    const std::vector<std::string> names = backgrounds();
    if (names.empty()) {
        QZLog("EditorScene: no backgrounds to pick from");
        return;
    }
    std::string current;
    if (QZDictionary* opts = options())
        if (QZString* s = opts->stringForKey("background")) current = s->str();
    const auto it = std::find(names.begin(), names.end(), current);
    // A current name that is not in the list counts as index 0.
    const long i = it == names.end() ? 0 : static_cast<long>(it - names.begin());
    // With names a, b, c: from b, nextBg gives c, and from c it stays at c. With an unknown
    // current name, prevBg gives a and nextBg gives b.
    const long j = std::clamp(i + step, 0L, static_cast<long>(names.size()) - 1);
    setBackground(names[j]);
    // The choice is stored in the options, so updateData shows the same background again and the
    // save writes it.
    if (QZDictionary* opts = options())
        opts->setObjectForKey(QZString::stringWithString(names[j]).get(), "background");
}

void EditorScene::setBackground(const std::string& file) {
    if (QZRef<QZNode> node = getChildByName(kBackgroundNode))
        node->loadFromFile(std::string(kBackgroundsFolder) + "/" + file);
}

// --- handlers ------------------------------------------------------------------

void EditorScene::setMode(unsigned mode) {
    if (board_) board_->setMode(mode);
}

void EditorScene::ice_mode() {
    QZLog("ice mode");
    setMode(EMODE_ICE);
}
void EditorScene::walls_mode() {
    QZLog("walls mode");
    setMode(EMODE_WALLS);
}
void EditorScene::vine_mode() {
    QZLog("vine mode");
    setMode(EMODE_VINE);
}
void EditorScene::hidden_mode() {
    QZLog("hidden mode");
    setMode(EMODE_HIDDEN);
}
void EditorScene::snow_mode() {
    QZLog("snow mode");
    setMode(EMODE_SNOW);
}

void EditorScene::ball(const std::string& type) {
    if (!board_) return;
    // The ball tool is selected first, then the type from the argument, so a non-number argument
    // selects type 0.
    board_->setMode(EMODE_BALL);
    board_->setActiveBallType(typeOf(type));
}

void EditorScene::inc_prob(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    // Only decreases are bounded, so probabilities can rise past 1.
    board_->setProbForType(board_->getProb(t) + kProbStep, t);
    updateProbTxtFor(t);
}
void EditorScene::dec_prob(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    // The result is clamped, so 0.05 minus 0.1 gives 0.
    board_->setProbForType(std::max(0.0f, board_->getProb(t) - kProbStep), t);
    updateProbTxtFor(t);
}
void EditorScene::inc_delay(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    board_->setDelayForType(board_->getDelay(t) + 1, t);
    updateDelayTxtFor(t);
}
void EditorScene::dec_delay(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    // At 0 the click changes nothing but still refreshes the text.
    if (board_->getDelay(t) > 0) board_->setDelayForType(board_->getDelay(t) - 1, t);
    updateDelayTxtFor(t);
}
void EditorScene::inc_limit(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    board_->setLimitForType(board_->getLimit(t) + 1, t);
    updateLimitTxtFor(t);
}
void EditorScene::dec_limit(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    if (board_->getLimit(t) > 0) board_->setLimitForType(board_->getLimit(t) - 1, t);
    updateLimitTxtFor(t);
}
void EditorScene::inc_objective(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    board_->setBallObjectiveForType(board_->getBallObjective(t) + 1, t);
    updateBallObjectiveTxtFor(t);
}
void EditorScene::dec_objective(const std::string& type) {
    if (!board_) return;
    const unsigned t = typeOf(type);
    if (board_->getBallObjective(t) > 0) board_->setBallObjectiveForType(board_->getBallObjective(t) - 1, t);
    updateBallObjectiveTxtFor(t);
}

void EditorScene::inc_plate_objective() {
    stepObjective(kPlates, 1);
    updatePlatesObjectiveTxt();
}
void EditorScene::dec_plate_objective() {
    stepObjective(kPlates, -1);
    updatePlatesObjectiveTxt();
}
void EditorScene::inc_score_objective() {
    // Each press changes the score objective by 100.
    stepObjective(kScore, kScoreStep);
    updateScoreObjectiveTxt();
}
void EditorScene::dec_score_objective() {
    stepObjective(kScore, -kScoreStep);
    updateScoreObjectiveTxt();
}

void EditorScene::saveexit() {
    // A missing part is also refused, since returning to the game needs one.
    if (!board_ || levelPath_.empty() || !gamePart_) {
        QZLog("EditorScene: nothing to save");
        return;
    }
    // Both the path check and the write must succeed. If either fails, the editor stays open with
    // the edit unsaved.
    if (!isWritableLevelFile(levelPath_) || !board_->saveTo(levelPath_)) return;
    // A local reference keeps the part alive even if setScene lets this scene, and gamePart_ with
    // it, go.
    QZRef<GamePart> part = gamePart_;
    // The part's data is reloaded from the saved file, so the new game scene plays the edit.
    part->reloadLevelData();
    QZRef<GameScene> scene = GameScene::initWithGamePart(part.get());
    getDirector()->setScene(scene.get());
}
