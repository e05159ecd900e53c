// KolvBoard: detonations, rockets, the colour strike, keys and locks, and
// the power-up clicks.
#include <algorithm>

#include "KolvBall.h"
#include "KolvBoard.h"
#include "KolvCell.h"
#include "KolvGameBoardController.h"
#include "KolvRemoveBall.h"
#include "KolvRocket.h"
#include "vask/services/QZAnalytics.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZRandom.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZUserManager.h"

void KolvBoardSetAchievement(const char* id, double percent);

namespace {

// Gives the ball's parent if that parent is a cell, and nullptr for no ball or any other parent.
KolvCell* cellOf(KolvBall* ball) { return ball ? dynamic_cast<KolvCell*>(ball->parent()) : nullptr; }

}  // namespace

// --- counters ---------------------------------------------------------------------------------

void KolvBoard::setBombsExploded(int64_t n) {
    level_.bombsExploded = n;
    // 25 bombs fill this achievement; 5 bombs give 20 percent.
    KolvBoardSetAchievement("big_boom", static_cast<double>(n) / 25.0 * 100.0);
}

void KolvBoard::setRocketsLaunched(int64_t n) {
    level_.rocketsLaunched = n;
    // 10 rocket launches fill this achievement.
    KolvBoardSetAchievement("rockets", static_cast<double>(n) / 10.0 * 100.0);
}

void KolvBoard::countBombExploded() { setBombsExploded(level_.bombsExploded + 1); }

void KolvBoard::countRocketLaunched() { setRocketsLaunched(level_.rocketsLaunched + 1); }

// --- the kinds' detonations -------------------------------------------------------------------

void KolvBoard::detonateBall(KolvBall* ballIn) {
    QZRef<KolvBall> ball(ballIn);
    QZRef<KolvCell> cell(cellOf(ball.get()));
    if (!ball || !holdsCell(cell.get()) || ball->detonated()) return;
    // The flag is set before removing the ball. The removal then reaches detonation again and
    // stops at the detonated test, so the ball never goes off twice.
    ball->setDetonated(true);
    switch (ball->kind().kind()) {
        case KolvBallKindId::Bomb:
            countBombExploded();
            removeBallAt(cell.get());
            // The bomb's own square is cleared first, then the blast reaches 8 or 4 neighbours
            // depending on the bomb type.
            if (ball->type() == KOLV_BALL_BOMB) explodeAt(cell.get());
            else if (ball->type() == KOLV_BALL_SMALL_BOMB) explodeSmallAt(cell.get());
            break;
        case KolvBallKindId::RocketBall:
            countRocketLaunched();
            // Rockets start from the cell before the ball is removed, while the cell still belongs
            // to the board.
            for (const QZPosition& d : ball->kind().rocketDirections()) startRocketAtWithVXAndVY(cell.get(), d.x, d.y);
            removeBallAt(cell.get());
            break;
        case KolvBallKindId::DiamondBall: removeBallAt(cell.get()); break;
        default: break;
    }
}

void KolvBoard::detonateBallWith(KolvBall* ballIn, KolvBall* otherIn) {
    QZRef<KolvBall> ball(ballIn), other(otherIn);
    QZRef<KolvCell> cell(cellOf(ball.get()));
    if (!ball || !holdsCell(cell.get()) || ball->detonated()) return;
    ball->setDetonated(true);
    const unsigned type = other ? other->type() : 0u;
    // The other ball's cell is kept before removal, because the colour strike starts from it.
    QZRef<KolvCell> otherCell(other ? other->cell() : nullptr);
    removeBallAt(cell.get());
    removeColorAtCell(type, otherCell.get());
}

void KolvBoard::ballLeaves(KolvBall* ballIn) {
    QZRef<KolvBall> ball(ballIn);
    QZRef<KolvCell> cell(cellOf(ball.get()));
    if (!ball || !holdsCell(cell.get()) || ball->detonated()) return;
    ball->setDetonated(true);
    // Only typed bombs and typed rockets react when a ball leaves its cell; other kinds are marked
    // detonated and do nothing more.
    if (ball->kind().kind() == KolvBallKindId::TypedBomb) {
        removeBallAt(cell.get());
        explodeAt(cell.get());
    } else if (ball->kind().kind() == KolvBallKindId::TypedRocket) {
        for (const QZPosition& d : ball->kind().rocketDirections()) startRocketAtWithVXAndVY(cell.get(), d.x, d.y);
        removeBallAt(cell.get());
    }
}

// --- blasts ------------------------------------------------------------------------------------

void KolvBoard::blastAround(KolvCell* cellIn, const QZPosition* offsets, int n, const char* firstEffect) {
    QZRef<KolvCell> cell(cellIn);
    if (!holdsCell(cell.get())) return;
    QZRef<KolvBoard> keep(this);
    // Marks that the player has started interacting, as every blast, rocket and colour strike here
    // does.
    setUserInteractionStarted(true);
    // The explosions count is shared by nested blasts. A removal below may set off another blast,
    // which sets the count back to 0 when it ends.
    const int e = static_cast<int>(++level_.explosions);
    const int x = cell->x(), y = cell->y();
    for (int i = 0; i < n; ++i)
        if (QZRef<KolvCell> c = cellAtXAndY(x + offsets[i].x, y + offsets[i].y)) removeBallAt(c.get());
    QZScene* s = scene();
    // For the outer blast, e is 1. If no blast was chained, the count is still 1 and firstEffect
    // plays. If a chained blast reset it to 0, then 1 - 0 == 1 and the very big effect plays.
    // Inner blasts, with e of 2 or more, play neither effect.
    if (level_.explosions == 1) {
        if (s) s->startEffectAt(firstEffect, absoluteCenter());
    } else if (e - static_cast<int>(level_.explosions) == 1) {
        if (s) s->startEffectAt("data/effects/explode_very_big.xml", absoluteCenter());
    }
    level_.explosions = 0;
}

void KolvBoard::explodeAt(KolvCell* cell) {
    // The blast covers all 8 surrounding squares.
    static constexpr QZPosition around[8] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}, {1, 1}, {1, -1}, {-1, 1}, {-1, -1}};
    blastAround(cell, around, 8, "data/effects/explode_big.xml");
}

void KolvBoard::explodeSmallAt(KolvCell* cell) {
    // The small blast covers only the 4 orthogonal squares.
    static constexpr QZPosition around[4] = {{-1, 0}, {1, 0}, {0, 1}, {0, -1}};
    blastAround(cell, around, 4, "data/effects/explode.xml");
}

// --- rockets -----------------------------------------------------------------------------------

void KolvBoard::startCrossRocketAt(KolvCell* cell) {
    if (!holdsCell(cell)) return;
    setUserInteractionStarted(true);
    // One rocket goes each way along the row and the column.
    startRocketAtWithVXAndVY(cell, 1, 0);
    startRocketAtWithVXAndVY(cell, -1, 0);
    startRocketAtWithVXAndVY(cell, 0, 1);
    startRocketAtWithVXAndVY(cell, 0, -1);
}

void KolvBoard::startRocketAtWithVXAndVY(KolvCell* cell, int vx, int vy) {
    if (!holdsCell(cell) || !rockets_) return;
    // Without a rocket list, nothing is launched.
    rockets_->addObject(QZMake<KolvRocket>(cell->x(), cell->y(), vx, vy).get());
}

void KolvBoard::updateRockets(float dt) {
    level_.rocketsCounter += dt;
    // Rockets move in fixed 0.05-second steps. At most one step runs per tick, and any leftover
    // time carries over.
    if (level_.rocketsCounter < 0.05f || !rockets_) return;
    QZRef<KolvBoard> keep(this);
    QZRef<QZArray> flying(rockets_);
    // The loop walks a copy, because removals can add rockets to the live list or replace it.
    const std::vector<QZRef<QZObject>> copy = flying->items();
    std::vector<QZRef<QZObject>> ended;
    for (const QZRef<QZObject>& item : copy) {
        auto* rocket = dynamic_cast<KolvRocket*>(item.get());
        if (!rocket) continue;
        rocket->step();
        if (QZRef<KolvCell> cell = cellAtXAndY(rocket->x(), rocket->y())) {
            // A rocket hits one layer per square: a crate, else vine, else the ball.
            if (cell->crate()) cell->removeCrate();
            else if (cell->vine()) cell->removeVine();
            else removeBallAt(cell.get());
        }
        if (rocket->end()) ended.push_back(item);
    }
    // A reset on the way has given the board a new list.
    if (flying == rockets_) {
        for (const QZRef<QZObject>& r : ended) rockets_->removeObject(r.get());
        // Plates and the artifact are highlighted once the last rocket has ended.
        if (!ended.empty() && rockets_->count() == 0) {
            highlightPlates();
            highlightArtifact();
        }
    }
    level_.rocketsCounter -= 0.05f;
}

// --- the colour strike ----------------------------------------------------------------------------

void KolvBoard::removeColorAtCell(unsigned type, KolvCell* originIn) {
    QZRef<KolvCell> origin(originIn);
    QZRef<KolvBoard> keep(this);
    setUserInteractionStarted(true);
    QZRef<QZArray> targets = QZArray::array();
    for (const QZRef<KolvCell>& c : playingCells()) {
        // Only removable balls of the same type count; the origin and cells under crates are left
        // out.
        if (c == origin || !c->ball() || c->crate()) continue;
        if (c->ball()->type() == type && c->ball()->removable()) targets->addObject(c.get());
    }
    // With no other ball of that type, only the origin ball is removed.
    if (targets->count() == 0) {
        removeBallAt(origin.get());
        return;
    }
    ShuffleArray(targets.get());
    removeBallAt(origin.get());
    // Drops bolts whose nodes no longer exist, so the list does not grow with every strike.
    std::erase_if(bolts_, [](const QZWeak<QZNode>& b) { return !b; });
    QZScene* s = scene();
    float delay = 0.0f;
    QZRef<KolvCell> previous(origin);
    // Targets are taken from the back in shuffled order. Each bolt jumps from the previous target,
    // and each target starts 0.07 seconds after the one before it. For example, the fourth target
    // starts at 0.21 s.
    while (targets->count() > 0) {
        QZRef<KolvCell> q(targets->objectAtIndexAs<KolvCell>(targets->count() - 1));
        targets->removeObjectAtIndex(targets->count() - 1);
        if (s) {
            const CGPoint from = previous ? previous->absoluteCenter() : q->absoluteCenter();
            for (int i = 0; i < 3; ++i) {
                QZRef<QZLightning> bolt = QZLightning::lightning();
                if (const QZNodeFileLoader& load = QZGetNodeFileLoader())
                    load(*bolt, "data/effects/pw_remove_color_step.xml");
                bolt->setFromTo(from, q->absoluteCenter());
                bolt->setVisible(false);
                s->addChild(bolt.get());
                bolts_.emplace_back(bolt.get());
                std::vector<QZRef<QZAction>> steps{QZWait::actionWithDuration(delay), QZShow::action(),
                                                   QZStartEffect::actionWithFile("data/effects/lightning_sound.xml"),
                                                   QZWait::actionWithDuration(0.3f)};
                // Three bolts are drawn per target, but only the first removes the ball.
                if (i == 0) steps.push_back(KolvRemoveBall::actionWithCell(q.get()));
                steps.push_back(QZRemove::action());
                bolt->runAction(QZSequence::actionsWithArray(steps).get());
            }
        }
        delay += 0.07f;
        previous = q;
    }
}

std::size_t KolvBoard::boltsOnScene() const {
    // Counts bolts that still exist and are still attached to a parent.
    return static_cast<std::size_t>(
        std::count_if(bolts_.begin(), bolts_.end(), [](const QZWeak<QZNode>& b) { return b && b->parent(); }));
}

// --- keys and locks ---------------------------------------------------------------------------------

void KolvBoard::reportKeyRemove(KolvKeyBall* key) {
    if (!key) return;
    const unsigned lockType = key->kind().lockOpenedByKey();
    KolvCell* keyCell = key->cell();
    QZScene* s = scene();
    for (const QZRef<KolvCell>& lock : gridCells()) {
        // Every ball whose type is the one this key opens is unlocked, wherever it is on the
        // field.
        if (!lock->ball() || lock->ball()->type() != lockType) continue;
        float flyTime = 0.0f;
        if (s && keyCell) {
            QZRef<QZEffect> effect = s->startEffectAt(
                QZFormat("data/effects/remove_ball%i.xml", static_cast<int>(key->type())), keyCell->absoluteCenter());
            // The removal effect flies from the key to the lock. Without an effect or fly, the
            // delay is 0 and the lock goes at the next action step.
            if (QZRef<QZFly> fly = effect ? effect->getChildByClass<QZFly>() : QZRef<QZFly>()) {
                fly->setDestination(lock->absoluteCenter());
                fly->onEnterStage();
                flyTime = fly->flyTime();
            }
        }
        // The lock is removed by force after the flight, and the move ends half a second after
        // that.
        runAction(QZSequence::actions({QZWait::actionWithDuration(flyTime).get(),
                                       QZCall::actionWithSelectorNameAndArg(staticClass(), "forcedRemoveBallAt:", lock.get()).get()})
                      .get());
        runAction(QZSequence::actions({QZWait::actionWithDuration(flyTime + 0.5f).get(),
                                       QZCall::actionWithSelectorName(staticClass(), "onMoveEnd").get()})
                      .get());
    }
}

// --- the power-up clicks -------------------------------------------------------------------------------

void KolvBoard::powerupClickAtCell(KolvCell* cellIn, ClickMode mode) {
    QZRef<KolvCell> cell(cellIn);
    if (!holdsCell(cell.get())) return;
    QZRef<KolvBoard> keep(this);
    KolvGameBoardController* controller = KolvGameBoardController::sharedController();
    QZRef<QZUser> user = QZUserManager::selectedUser();
    QZScene* s = scene();
    auto hideHint = [s](const char* name) {
        if (!s) return;
        s->setUnderMouse(nullptr);
        if (QZRef<QZNode> hint = s->getChildByName(name)) hint->setVisible(false);
    };
    // An owned item is spent and logged as used. Otherwise the free event is logged and false is
    // returned, so the use counter below does not change.
    auto useOwned = [&user](const char* resource, const char* used, const char* free) {
        if (user && user->amountOfResource(resource) > 0) {
            user->addAmountOfResource(-1, resource);
            QZAnalytics::logEvent(used);
            return true;
        }
        QZAnalytics::logEvent(free);
        return false;
    };
    switch (mode) {
        case CLICK_MODE_HAMMER:
            removeBallAt(cell.get());
            // The hammer removes the clicked ball and then blasts all 8 neighbours.
            explodeAt(cell.get());
            controller->setClickMode(CLICK_MODE_DEFAULT);
            controller->resetHammer();
            hideHint("hammer_hint");
            if (s) s->startEffectAt("data/effects/pwr_bomb.xml", cell->absoluteCenter());
            if (useOwned("hammers", "hammerPowerupUsed", "freeHammerPowerupUsed")) ++level_.hammerUseCount;
            break;
        case CLICK_MODE_ROCKET:
            removeBallAt(cell.get());
            startCrossRocketAt(cell.get());
            controller->setClickMode(CLICK_MODE_DEFAULT);
            controller->resetRocket();
            hideHint("rocket_hint");
            if (s) s->startEffectAt("data/effects/pwr_rocket.xml", cell->absoluteCenter());
            if (useOwned("rockets", "rocketPowerupUsed", "freeRocketPowerupUsed")) ++level_.rocketUseCount;
            break;
        case CLICK_MODE_REMCOLOR: {
            KolvBall* ball = cell->ball();
            // A colour strike needs a plain ball with no crate. Otherwise the click is ignored and
            // the mode stays armed.
            if (!ball || ball->kind().kind() != KolvBallKindId::Plain || cell->crate()) return;
            removeColorAtCell(ball->type(), cell.get());
            controller->setClickMode(CLICK_MODE_DEFAULT);
            controller->resetRemoveColor();
            hideHint("rc_hint");
            if (s) s->startEffectAt("data/effects/remcolor.xml", cell->absoluteCenter());
            // The count never goes below 0, whatever armed the click.
            if (user && user->amountOfResource("remcolors") > 0) user->addAmountOfResource(-1, "remcolors");
            QZAnalytics::logEvent("remcolorPowerupUsed");
            // The use count goes up whether or not an owned item was spent.
            ++level_.rcUseCount;
            break;
        }
        default: return;
    }
    // Hints are cleared after any power-up that was used, because the field has changed.
    if (QZNode* turns = sceneNodeNamed("turns")) turns->removeAllChildren();
}
