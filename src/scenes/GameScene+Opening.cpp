// GameScene: the opening of a level (pre-start popup or tutorial), the
// tutorial popups, timed or relaxed play, and the level's music.
#include "KolvArtifact.h"
#include "KolvTask.h"
#include "KolvTaskManager.h"
#include "KolvTaskManager.h"
#include "game/UserResourcesController.h"
#include "wiki/WikiManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "scenes/GameScene.h"
#include "scenes/PartSceneSupport.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/core/QZRandom.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

// Drives how a level opens: onEnterStage calls showTutorials for parts 0 and 1 and showPreStart
// for later parts. The pre-start popup pauses the board and fills the wiki and the task list. The
// op continueAfterPreStart then tries showTutorials and calls continue_ only when no tutorial
// applies. showTutorial shows a named layout once per user, and the two mode ops store the timer
// choice and resume play. popup_ and the board's pause are set together, and pause() is refused
// while popup_ is true.
QZ_OP(GameScene, "showPreStart", showPreStart)
QZ_OP(GameScene, "continueAfterPreStart", continueAfterPreStart)
QZ_OP(GameScene, "showTutorials", showTutorials)
QZ_OP(GameScene, "showTutorial:", showTutorial)
QZ_OP(GameScene, "setTimedMode", setTimedMode)
QZ_OP(GameScene, "setRelaxedMode", setRelaxedMode)
QZ_OP(GameScene, "startMusic", startMusic)

namespace {

// Returns a fresh node tree loaded from the file, so each list item is its own copy of the same
// layout.
QZRef<QZNode> nodeFromFile(const char* path) {
    QZRef<QZNode> node = QZNode::node();
    node->loadFromFile(path);
    return node;
}

}  // namespace

// --- pre-start --------------------------------------------------------------------------

void GameScene::showPreStart() {
    popup_ = true;
    if (board_) board_->setPause(true);
    // The wiki is filled only when both the container and the part exist, keyed by the part's ID
    // string.
    if (QZRef<QZNode> wiki = getChildByName("wiki_content"); wiki && gamePart_)
        WikiManager::sharedManager()->fillContainerWithDataForPartID(wiki.get(), gamePart_->IDString());
    fillPreStartList();
    // The switch runs as a delayed scene action, so it is dropped if onExitStage stops all actions
    // first.
    setStateAfter("preStart", kPopupDelay);
}

// Lays the pre-start items out in one row: the artifact item first when the board has one, then
// one item per digest task. The summed item widths become the list's width.
void GameScene::fillPreStartList() {
    QZRef<QZNode> list = getChildByName("preStartTaskList");
    if (!list) return;
    float width = 0.0f;
    // Each added item grows width, e.g. an artifact item of 120 and two task items of 80 give 280.
    auto addItem = [&](QZNode* item) {
        list->addChild(item);
        width += item->size().width;
    };
    if (KolvArtifact* artifact = board_ ? board_->artifact() : nullptr) {
        QZRef<QZNode> item = nodeFromFile(kPreStartArtifactFile);
        // The artifact ID forms an image path only if KolvArtifactIDIsSafe accepts it; otherwise
        // the item is still added, but without a picture.
        if (KolvArtifactIDIsSafe(artifact->ID()))
            if (QZRef<QZNode> holder = item->getChildByName("preStartArtifactCnt")) {
                QZRef<QZImage> image = QZImage::imageWithFile(QZFormat(kArtifactImageFormat, artifact->ID()));
                holder->addChild(image.get());
                image->setFillParent(true);
            }
        addItem(item.get());
    }
    QZRef<QZArray> digest = KolvTaskManager::sharedManager()->taskDigest();
    // A null digest adds no task items, and the loop still resizes the list.
    for (std::size_t i = 0; digest && i < digest->count(); ++i) {
        auto* task = digest->objectAtIndexAs<KolvTask>(i);
        // Entries that are not KolvTask are skipped rather than ending the list.
        if (!task) continue;
        QZRef<QZNode> item = nodeFromFile(kPreStartTaskFile);
        const std::string image = taskImagePath(task->type(), task->ballType());
        // An unknown task type gives an empty path, so the item keeps its layout's image.
        if (!image.empty())
            if (QZRef<QZNode> picture = item->getChildByName("taskImage")) picture->setImage(image);
        if (QZRef<QZNode> count = item->getChildByName("taskCount"))
            count->setTextString(QZFormat("%i", task->count()));
        addItem(item.get());
    }
    // Only the width changes; onRelayout then places the new children.
    list->setSize(CGSize{width, list->size().height});
    list->onRelayout();
}

void GameScene::continueAfterPreStart() {
    setState("default");
    QZLog("continueAfterPreStart");
    // Play resumes here only when showTutorials returns false.
    if (!showTutorials()) continue_();
}

// --- tutorials ----------------------------------------------------------------------------

bool GameScene::showTutorials() {
    // A level resumed from a save, or a scene without a part, gets no tutorial.
    if (loadedFromSave_ || !gamePart_) return false;
    const unsigned id = gamePart_->ID();
    // Part 0 gets tutorial_1 and part 1 gets tutorial_3, at once and without a pause; the board
    // keeps the name so that inBoardTutorial can refuse pause.
    if (id <= 1) {
        const char* name = id == 0 ? "tutorial_1" : "tutorial_3";
        setStateForTime(name, 0.0f);
        if (board_) board_->setTutorialName(name);
        return true;
    }
    // Later parts look up their ID string in a plist; a missing file, a root that is not a
    // dictionary or an entry that is not a string all mean no tutorial.
    const std::string path = QZResourceManager::sharedManager()->getPath(kTutorialsFile);
    QZRef<QZDictionary> table = QZCast<QZDictionary>(QZPlistReadFile(path));
    auto* entry = table ? dynamic_cast<QZString*>(table->objectForKey(gamePart_->IDString())) : nullptr;
    if (!entry) return false;
    QZLog("tutorial %@", entry->str());
    popup_ = true;
    if (board_) board_->setPause(true);
    setStateAfter(entry->str(), kPopupDelay);
    return true;
}

// Shows a tutorial layout once per user. A name already in the user's "tutorials" returns at once.
// Otherwise the name is marked and users are saved whether or not a layout loaded, so a missing
// file is not tried again.
void GameScene::showTutorial(const std::string& name) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // The user's entries are copied into a fresh dictionary, which also works when the user has
    // none yet and is written back whole below.
    QZRef<QZDictionary> shown = QZDictionary::dictionary();
    if (user)
        if (auto* old = dynamic_cast<QZDictionary*>(user->objectForKey("tutorials").get()))
            for (const std::string& key : old->allKeys()) shown->setObjectForKey(old->objectForKey(key), key);
    if (shown->hasKey(name)) return;

    const std::string file = QZFormat(kTutorialFileFormat, name);
    // The board is unpaused first; only a layout that loads pauses it again.
    if (board_) board_->setPause(false);
    QZLog("tut_filename = %@", file);
    // A name from data names a file only when it stays inside the folder.
    QZRef<QZNode> box = getChildByName("tutorial_box");
    // GameSafeFileName rejects empty names and any name with a slash, backslash or "..".
    if (GameSafeFileName(name) && QZResourceManager::sharedManager()->fileExists(file)) {
        setMouseFocus(nullptr);
        setState("tutorial");
        popup_ = true;
        if (board_) board_->setPause(true);
        if (box) {
            // The box is emptied so that layouts do not pile up.
            box->removeAllChildren();
            QZLog("tutorial_box=%@", static_cast<const QZObject*>(box.get()));
            box->loadFromFile(file);
        }
    } else {
        // With no layout there is no popup, which lets pause() act again.
        popup_ = false;
    }
    shown->setObjectForKey(QZNumber::numberWithInt(1).get(), name);
    if (user) user->setObjectForKey(shown.get(), "tutorials");
    QZUserManager::saveUsers();
}

// --- timed or relaxed play --------------------------------------------------------------------

void GameScene::setTimedMode() {
    UserResourcesController::sharedController()->timerEnabled()->setBool(true);
    // continue_ unpauses; only a level that uses a timer is paused again, for the timer tutorial.
    continue_();
    if (!board_ || !board_->useTimer()) return;
    popup_ = true;
    board_->setPause(true);
    setStateAfter("tutorial_timer", kPopupDelay);
}

void GameScene::setRelaxedMode() {
    UserResourcesController::sharedController()->timerEnabled()->setBool(false);
    continue_();
}

// --- music ---------------------------------------------------------------------------------------

void GameScene::startMusic() { PartSceneStartMusic(gamePart_.get()); }
