/*
 * Reads the tips file's array of localisation keys, found through the resource manager, and
 * shuffles it once per load. randomTip then hands the keys out in that order and localises each
 * one on the way out. load also resets the cursor, so the next tip is the first shuffled key.
 */
#include "wiki/TipsManager.h"

#include "vask/core/QZPlatform.h"
#include "vask/core/QZRandom.h"
#include "vask/core/QZValue.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"

QZ_DEFINE_CLASS(TipsManager, QZObject)
QZ_SHARED_INSTANCE(TipsManager, sharedManager)
QZ_OP(TipsManager, "load", load)

TipsManager::TipsManager() { load(); }

TipsManager* TipsManager::sharedManager() {
    static TipsManager* shared = [] {
        auto* m = new TipsManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void TipsManager::load() {
    tips_.clear();
    lastTipIdx_ = 0;
    const std::string path = QZResourceManager::sharedManager()->getPath(kTipsFile);
    QZRef<QZArray> keys = path.empty() ? nullptr : getPlatform()->arrayWithContentsOfFile(path);
    ShuffleArray(keys.get());
    tips_ = QZArrayTexts(keys.get(), kTipsFile);
}

std::optional<std::string> TipsManager::randomTip() {
    if (tips_.empty()) return std::nullopt;
    // The cursor wraps after the last key. With 3 tips, lastTipIdx_ runs 1, 2, 3, 1, and index
    // lastTipIdx_ - 1 turns that 1-based position into a vector index.
    lastTipIdx_ = lastTipIdx_ < tips_.size() ? lastTipIdx_ + 1 : 1;
    return QZLocalize(tips_[lastTipIdx_ - 1]);
}
