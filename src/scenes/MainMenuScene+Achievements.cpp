// MainMenuScene: the achievement list, the claiming of rewards and the map's
// badge of rewards waiting to be claimed.
#include <cmath>

#include "scenes/MainMenuScene.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUserManager.h"

// Each QZ_OP registers a method under the name click strings and actions use; a name ending in ":"
// maps to a method taking one argument, as the claim button passes an achievement ID.
QZ_OP(MainMenuScene, "updateAchievementsBadge", updateAchievementsBadge)
QZ_OP(MainMenuScene, "showAchievements", showAchievements)
QZ_OP(MainMenuScene, "clamRewardForAchievement:", clamRewardForAchievement)

namespace {
// Completion is a percentage: 100 or more counts as complete, and the progress bar gets completion
// divided by this, so 40 gives 0.4.
constexpr float kComplete = 100.0f;

// The node of that name inside the item, or none (a node missing from the
// item file is skipped).
QZNode* part(QZNode* inner, const char* name) { return inner->getChildByName(name).get(); }
void show(QZNode* inner, const char* name, bool on) {
    if (QZNode* n = part(inner, name)) n->setVisible(on);
}

// The achievement's own picture when there is one, else the common one.
std::string picture(const std::string& ID, const char* suffix) {
    QZResourceManager* resources = QZResourceManager::sharedManager();
    // For suffix "_empty" the own file is "<ID>_empty.png" and the fallback "ach_empty.png"; only
    // the own file is resolved through getPath, while the fallback is returned as the relative
    // path.
    const std::string own = QZFormat("data/gfx/achievements/%@%s.png", ID, suffix);
    if (resources->fileExists(own)) return resources->getPath(own);
    return QZFormat("data/gfx/achievements/ach%s.png", suffix);
}

// Claimed IDs are matched against each element's description text; a missing array or a null
// element never matches.
bool isClaimed(const QZArray* claimed, const std::string& ID) {
    if (!claimed) return false;
    for (const auto& c : claimed->items())
        if (c && c->description() == ID) return true;
    return false;
}

// Returns null when there is no player, or when the option is absent or not an array.
QZArray* claimedRewards(QZUser* user) {
    if (!user) return nullptr;
    return dynamic_cast<QZArray*>(user->objectForKey(MainMenuScene::kClaimedRewardsOption).get());
}
}  // namespace

void MainMenuScene::updateAchievementsBadge() {
    QZRef<QZNode> badge = getChildByName("availableRewardsCount");
    if (!badge) return;
    const int count = QZAchievementManager::sharedManager()->availableRewardsCount();
    // Zero hides the badge and leaves its old text; any other count, e.g. 3, is written as "3"
    // into the child "count" when that child exists.
    if (count == 0) {
        badge->setVisible(false);
        return;
    }
    if (QZRef<QZNode> text = badge->getChildByName("count")) text->setTextString(QZFormat("%i", count));
    badge->setVisible(true);
}

// Builds one row at height y and appends it to box. Below 100 it shows the grey empty picture,
// from just above 0 it adds a bar over the full picture, and at 100 only the full picture: 0 shows
// grey alone, 40 grey and a 0.4 bar. firstClaimable is set only by the first complete, unclaimed
// row, so callers pass it in as null.
void MainMenuScene::addAchievementItem(QZNode* box, const QZAchievement& a, const QZArray* claimed, float y,
                                       QZNode*& firstClaimable) {
    QZRef<QZNode> item = QZNode::node();
    item->loadFromFile(QZResourceManager::sharedManager()->getPath(kAchievementItemFile));
    item->setPosition(CGPoint{0.0f, y});
    QZRef<QZNode> cnt = item->getChildByName("cnt");
    QZNode* inner = cnt ? cnt.get() : item.get();
    if (QZNode* n = part(inner, "text")) n->setTextString(QZLocalize(a.title()));
    if (QZNode* n = part(inner, "text_notearned")) n->setTextString(QZLocalize(a.descriptionText()));
    if (QZNode* n = part(inner, "text_earned")) n->setTextString(QZLocalize(a.earnedDescription()));
    const std::string full = picture(a.ID(), "");
    const std::string empty = picture(a.ID(), "_empty");
    QZRef<QZVariantContainer> variant = QZCast<QZVariantContainer>(inner->getChildByName("achVariant"));
    if (variant)
        if (QZRef<QZNode> reward = variant->getChildByName("reward"))
            reward->setTextString(QZFormat("%li", static_cast<long>(a.reward())));
    const bool wasClaimed = isClaimed(claimed, a.ID());
    // Every row starts at "not_earned"; only a complete one is switched below, to "earned" with
    // its claim button or to "complete" once claimed.
    if (variant) {
        variant->selectChild("not_earned");
        QZLog("achievement %@ achVariant: %@", a.ID(), variant->selectedChild());
    }
    const float completion = a.completion();
    const bool complete = completion >= kComplete;
    const bool started = completion > 0.0f && !complete;
    if (QZNode* n = part(inner, "imageGrey"); n && !complete) n->setImage(empty);
    if (QZProgress* bar = QZCast<QZProgress>(inner->getChildByName("imageProgress")).get(); bar && started) {
        bar->setImageData(QZResourceManager::sharedManager()->getImage(full).get());
        bar->setValue(completion / kComplete);
    }
    if (QZNode* n = part(inner, "image"); n && complete) n->setImage(full);
    show(inner, "imageGrey", !complete);
    show(inner, "imageProgress", started);
    show(inner, "image", complete);
    show(inner, "text_notearned", !complete);
    show(inner, "text_earned", complete);
    if (complete && variant) {
        QZRef<QZNode> button = variant->getChildByName("claimButton");
        variant->selectChild(wasClaimed ? "complete" : "earned");
        if (button) button->setVisible(!wasClaimed);
        if (button && !wasClaimed) {
            // The button carries the ID as its click argument, and its unique name lets
            // clamRewardForAchievement find it again to place the claim effect.
            button->setOnClickArg("clamRewardForAchievement:", QZStr(a.ID()).get());
            button->setName(QZFormat("achievementButton%@", a.ID()));
            if (!firstClaimable) firstClaimable = item.get();
        }
    }
    show(inner, "retrieved", false);
    box->addChild(item.get());
}

// Rows stack downward from 0, each at the previous y plus the last row's height, truncated:
// heights of 80.6 give rows at 0, 80 and 160.
void MainMenuScene::showAchievements() {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // With no player, claimed is null and every row shows as unclaimed.
    QZRef<QZArray> claimed = user ? user->arrayNamed(kClaimedRewardsOption) : nullptr;
    QZRef<QZDragBox> box = QZCast<QZDragBox>(getChildByName("achievements_dragbox"));
    if (box) box->removeAllChildren();
    float y = 0.0f;
    float lastHeight = 0.0f;
    bool any = false;
    QZNode* firstClaimable = nullptr;
    QZRef<QZArray> all = QZAchievementManager::sharedManager()->achievements();
    for (const auto& entry : all->items()) {
        auto* a = dynamic_cast<QZAchievement*>(entry.get());
        // Without the drag box nothing is built; entries that are not achievements are skipped.
        if (!a || !box) continue;
        addAchievementItem(box.get(), *a, claimed.get(), y, firstClaimable);
        lastHeight = box->content()->children().back()->size().height;
        y = std::trunc(y + lastHeight);
        any = true;
    }
    // An empty list gets 0; otherwise kItemsKeptInView rows stay in view at the end: 10 rows of 80
    // give y 800 and a minimum of -(800 - 224) = -576.
    if (box && !any) box->setMinDisplacementY(0.0f);
    if (box && any) {
        box->setMinDisplacementY(-(y - kItemsKeptInView * lastHeight));
        if (firstClaimable) {
            const CGRect f = firstClaimable->frame();
            box->scrollToImmediately(CGPoint{f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2}, true);
        }
    }
    setState("achievements");
}

// Analytics records every call on an earned achievement, before the player and the claimed list
// are checked.
void MainMenuScene::clamRewardForAchievement(const std::string& ID) {
    QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(ID);
    if (!a) return;  // logged by the manager
    QZLog("clamRewardForAchievement: %@", a->ID());
    if (!a->earned()) return;
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setString("achievement", a->ID());
    params->setObjectForKey(QZNumber::numberWithInt(a->reward()).get(), "reward");
    QZAnalytics::logEventWithParameters("clamRewardForAchievement", params.get());
    QZRef<QZUser> user = QZUserManager::selectedUser();
    // An ID already in the claimed list stops here, so a second call pays nothing.
    if (!user || isClaimed(claimedRewards(user.get()), a->ID())) return;
    user->addAmountOfResource(a->reward(), "gold");
    // The effect is placed before showAchievements rebuilds the list, which removes every row and
    // this button with it.
    if (QZRef<QZNode> button = getChildByName(QZFormat("achievementButton%@", a->ID())))
        startEffectAt(kClaimEffect, button->absoluteCenter());
    QZRef<QZArray> claimed = user->arrayNamed(kClaimedRewardsOption);
    // The ID is appended, written back and committed before the list is rebuilt, so the new row
    // shows it as claimed.
    claimed->addObject(QZStr(QZFormat("%@", a->ID())).get());
    user->setObjectForKey(claimed.get(), kClaimedRewardsOption);
    QZUserManager::sharedManager()->commit();
    updateAchievementsBadge();
    showAchievements();
}
