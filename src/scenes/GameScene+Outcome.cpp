// GameScene: a won level (gold, result, totals, achievements, the win
// popup), a lost one, and the second chance bought with gold.
#include "KolvArtifact.h"
#include "KolvGameBoardController.h"
#include "config/Edition.h"
#include "game/LevelOutcome.h"
#include "game/flow/GameFlowManager.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "scenes/GameScene.h"
#include "scenes/PartSceneSupport.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZEffect.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZUserManager.h"

// Ends a level. win stops the board, records the artifact, credits score and the gold from
// LevelGoldForWin, stores the best result, commits, logs and updates achievements, then shows the
// win popup after kWinPopupDelay. lose adds a second-chance round and shows the lose state at
// once. addSecondChanceAndContinue trades gold for time or moves and resumes, or opens the
// more-gold state when gold is short. outcomeParameters builds the analytics dictionary that the
// win and loss events share.
QZ_OP(GameScene, "win", win)
QZ_OP(GameScene, "lose", lose)
QZ_OP(GameScene, "addSecondChanceAndContinue", addSecondChanceAndContinue)

namespace {

constexpr const char* kWinEffect = "data/effects/win.xml";
constexpr const char* kLoseEffect = "data/effects/lose.xml";
// Both outcome effects start at this point of the effect holder.
constexpr CGPoint kOutcomeEffectPoint{512, 384};
// Gold and score that complete the "goldchest" and "100kscore" achievements.
constexpr double kGoldChestGold = 50000.0;
// Lifetime totals are divided by these goals, e.g. 25000 total gold gives half of full completion
// for goldchest.
constexpr double kScoreAchievementScore = 1000000.0;

// An unknown ID is ignored, and a value above full completion is passed on unclamped.
void setAchievement(const char* id, double percent) {
    if (QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(id))
        a->setCompletion(static_cast<float>(percent));
}

QZRef<QZObject> real(double v) { return QZNumber::numberWithDouble(v); }

// The entry of "levelResults" under the key, as a number, or none.
std::optional<double> storedResult(const QZDictionary* results, const std::string& key) {
    // An entry that is not a number counts as no stored result.
    auto* n = results ? dynamic_cast<QZNumber*>(results->objectForKey(key)) : nullptr;
    if (!n) return std::nullopt;
    return n->doubleValue();
}

}  // namespace

void GameScene::win() {
    // Without both a board and a part, nothing is credited or shown.
    if (!board_ || !gamePart_) return;
    // keep holds the scene until the method returns, even if a call below drops other references.
    QZRef<GameScene> keep(this);
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    board_->stopEverything();
    board_->removeAllDiamonds();
    showNode("win_effect_holder", true);
    if (QZRef<QZNode> holder = getChildByName("win_effect_holder")) holder->startEffectAt(kWinEffect, kOutcomeEffectPoint);
    // pre_win shows at once; the real popup follows after kWinPopupDelay.
    setState("pre_win");
    // The saved game goes, so a finished level cannot be resumed from it.
    removeSavedGame();

    QZRef<QZUser> user = QZUserManager::selectedUser();
    KolvArtifact* artifact = board_->artifact();
    bool firstItemWin = false;
    if (user && artifact) {
        QZRef<QZDictionary> found = PartSceneUserDictionary(user.get(), "artifacts");
        // firstItemWin is read before the ID is stored, so it is true only on the first win with
        // this artifact and false on a replay.
        firstItemWin = !found->hasKey(artifact->ID());
        found->setObjectForKey(QZNumber::numberWithBool(true).get(), artifact->ID());
    }
    const int64_t score = controller->gameScore()->longLongValue();
    // The lifetime score is raised before achievements read it below.
    if (user) user->addAmountOfResource(score, "total_score");

    LevelWinFacts facts;
    facts.mode = controller->mode()->string();
    facts.score = score;
    facts.movesLimit = board_->movesLimit();
    facts.movesMade = board_->movesMade();
    facts.timeProgress = controller->timeProgress()->floatValue();
    facts.firstItemWin = firstItemWin;
    // Gold is split into item, score and time parts plus a total. Each part is mirrored into the
    // controller for the popup, and only the total is credited, to both spendable gold and
    // total_gold.
    const LevelGold gold = LevelGoldForWin(facts, LevelGoldPrices::fromConfig());
    controller->itemGold()->setLongLong(gold.item);
    controller->scoreGold()->setLongLong(gold.score);
    controller->timeGold()->setLongLong(gold.time);
    controller->totalGold()->setLongLong(gold.total);
    if (user) {
        user->addAmountOfResource(gold.total, "gold");
        user->addAmountOfResource(gold.total, "total_gold");
    }

    // Levels with an artifact use the win2 popup, which shows the item image set below.
    setStateAfter(artifact ? "win2" : "win", kWinPopupDelay);
    getAudioManager()->stopMusic();
    popup_ = true;
    if (artifact && KolvArtifactIDIsSafe(artifact->ID()))
        if (QZRef<QZNode> image = getChildByName("winItemImage"))
            image->setImage(QZFormat(kArtifactImageFormat, artifact->ID()));
    // The result is written before the commit, so it is saved together with gold and score.
    recordResult();
    QZUserManager::sharedManager()->commit();
    // Cheat games still get rewards and achievements but log no event.
    if (!board_->cheat()) logEventWithParameters("winLevel", outcomeParameters(true, gold.total).get());
    updateWinAchievements();
    GameFlowManager::sharedManager()->checkForAchievements();
}

// Updates this part's entry in the user's "levelResults", keyed by its ID string.
// LevelResultAfterWin gets the timer flag, the stored value, the play time and the moves made. An
// empty answer keeps the old entry; otherwise the value is stored as a double or as an integer.
void GameScene::recordResult() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    if (!user) return;
    QZRef<QZDictionary> results = PartSceneUserDictionary(user.get(), "levelResults");
    const std::string key = gamePart_->IDString();
    const std::optional<LevelResultUpdate> update =
        LevelResultAfterWin(board_->useTimer(), storedResult(results.get(), key), board_->playTime(), board_->movesMade());
    if (!update) return;
    results->setObjectForKey(update->real ? real(update->value).get()
                                          : PartSceneNumber(static_cast<int64_t>(update->value)).get(),
                             key);
}

void GameScene::updateWinAchievements() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // Winning part 0 completes the tutorial achievement outright.
    if (gamePart_->ID() == 0) setAchievement("tutorial", QZAchievement::kFullCompletion);
    // With no user both totals are 0, so both progress achievements are set to 0.
    const double totalGold = user ? static_cast<double>(user->amountOfResource("total_gold")) : 0.0;
    const double totalScore = user ? static_cast<double>(user->amountOfResource("total_score")) : 0.0;
    setAchievement("goldchest", totalGold / kGoldChestGold * QZAchievement::kFullCompletion);
    setAchievement("100kscore", totalScore / kScoreAchievementScore * QZAchievement::kFullCompletion);
}

// Fills mode, score and play time, then the time limit or, in "moves" mode, moves made, limit and
// added, then progress, lives and the build flag. A loss stops there. A win adds gold, stars and
// the use counts of each power-up.
QZRef<QZDictionary> GameScene::outcomeParameters(bool won, int64_t gold) {
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    GameFlowManager* flow = GameFlowManager::sharedManager();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    const std::string mode = controller->mode()->string();
    QZRef<QZDictionary> p = QZDictionary::dictionary();
    PartScenePut(p.get(), "mode", QZString::stringWithString(mode));
    PartScenePut(p.get(), "score", PartSceneNumber(controller->gameScore()->longLongValue()));
    PartScenePut(p.get(), "play_time", real(controller->gameTime()->doubleValue()));
    // Any mode other than "moves" reports a time limit.
    if (mode != "moves") {
        PartScenePut(p.get(), "timeLimit", real(board_->timeLimit()));
    } else {
        PartScenePut(p.get(), "movesMade", PartSceneNumber(board_->movesMade()));
        PartScenePut(p.get(), "movesLimit", PartSceneNumber(board_->movesLimit()));
        PartScenePut(p.get(), "movesAdded", PartSceneNumber(board_->movesAdded()));
    }
    PartScenePut(p.get(), "user_completed_parts", PartSceneNumber(flow->completedPartsCount()));
    PartScenePut(p.get(), "user_lives", PartSceneNumber(user ? user->amountOfResource("lives") : 0));
    PartScenePut(p.get(), "PORTALS_VERSION", QZNumber::numberWithBool(PORTALS_VERSION));
    // For losses gold is not used; lose passes 0.
    if (!won) return p;
    PartScenePut(p.get(), "user_gold", PartSceneNumber(user ? user->amountOfResource("gold") : 0));
    PartScenePut(p.get(), "gold", PartSceneNumber(gold));
    PartScenePut(p.get(), "stars", PartSceneNumber(gamePart_->stars()));
    PartScenePut(p.get(), "total_stars", PartSceneNumber(flow->starsCount()));
    PartScenePut(p.get(), "hammerPwsUsed", PartSceneNumber(board_->hammerUseCount()));
    PartScenePut(p.get(), "remcolorPwsUsed", PartSceneNumber(board_->rcUseCount()));
    PartScenePut(p.get(), "rocketPwsUsed", PartSceneNumber(board_->rocketUseCount()));
    return p;
}

// Handles a lost level: the board stops and the lose state, the effect and the commit happen at
// once, with no delay.
void GameScene::lose() {
    if (!board_) return;
    QZRef<GameScene> keep(this);
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    // Only setGamePart resets this to 0, so losses add up across restarts of the same scene and
    // reach the success event.
    controller->setSecondChanceNum(controller->secondChanceNum() + 1);
    board_->stopEverything();
    setState("lose");
    getAudioManager()->stopMusic();
    popup_ = true;
    removeSavedGame();
    QZUserManager::sharedManager()->commit();
    showNode("win_effect_holder", true);
    if (QZRef<QZNode> holder = getChildByName("win_effect_holder")) holder->startEffectAt(kLoseEffect, kOutcomeEffectPoint);
    if (!board_->cheat()) logEventWithParameters("loseLevel", outcomeParameters(false, 0).get());
}

void GameScene::addSecondChanceAndContinue() {
    if (!board_) return;
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    const int64_t gold = user ? user->amountOfResource("gold") : 0;
    const int64_t price = controller->secondChancePrice()->longLongValue();
    // When gold is short nothing is charged; the state is pushed before the more-gold state, e.g.
    // 40 gold against a price of 50.
    if (gold < price) {
        pushState();
        setState("moregold_addtime");
        return;
    }
    const int amount = controller->secondChanceAmount()->intValue();
    // Timed levels get the amount as time and others as moves, e.g. an amount of 5 adds 5 moves.
    if (board_->useTimer())
        board_->addTime(static_cast<float>(amount));
    else
        board_->addMoves(amount);
    // The check above ensures the gold covers the price.
    if (user) user->subAmountOfResource(price, "gold");

    QZLog("addSecondChanceAndContinue");
    popup_ = false;
    board_->setPause(false);
    // Undoes the lost state so the board takes input again.
    board_->setGameOver(false);
    board_->setEnabled(true);
    setState("default");
    // Restarts the music that lose stopped.
    startMusic();
    showNode("win_effect_holder", false);
    if (board_->cheat()) return;
    QZRef<QZDictionary> p = QZDictionary::dictionary();
    PartScenePut(p.get(), "score", PartSceneNumber(controller->gameScore()->longLongValue()));
    PartScenePut(p.get(), "play_time", real(controller->gameTime()->doubleValue()));
    PartScenePut(p.get(), "user_completed_parts",
                 PartSceneNumber(GameFlowManager::sharedManager()->completedPartsCount()));
    PartScenePut(p.get(), "secondChanceNum", PartSceneNumber(controller->secondChanceNum()));
    logEventWithParameters("addSecondChanceAndContinueSuccess", p.get());
}
