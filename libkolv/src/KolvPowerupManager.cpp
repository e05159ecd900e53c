/*
 * Keeps the power-ups in one dictionary keyed by name, drives all of them together (reset, timed
 * fill, per-ball speed-up) and turns their fills into and out of a name → number dictionary for
 * saving. The shared instance is made once and stays retained for the whole run. The registered
 * operations let "progress:", "reset", "fillFor:", "speedUpFill" and "powerupFills" be reached by
 * name. Broadcasts first copy the power-ups into a list of strong references, so a power-up
 * replaced in the dictionary during a call stays valid until its call returns.
 */
#include "KolvPowerupManager.h"

#include <cmath>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvPowerupManager, QZObject)
QZ_SHARED_INSTANCE(KolvPowerupManager, sharedManager)
QZ_OP(KolvPowerupManager, "progress:", progress)
QZ_OP(KolvPowerupManager, "reset", reset)
QZ_OP(KolvPowerupManager, "fillFor:", fillFor)
QZ_OP(KolvPowerupManager, "speedUpFill", speedUpFill)
QZ_OP(KolvPowerupManager, "powerupFills", powerupFills)

KolvPowerupManager::KolvPowerupManager() : powerups_(QZDictionary::dictionary()) {}

KolvPowerupManager::~KolvPowerupManager() = default;

KolvPowerupManager* KolvPowerupManager::sharedManager() {
    // The lambda runs only on the first call; the extra retain keeps the count above zero, so no
    // release elsewhere frees the instance.
    static KolvPowerupManager* shared = [] {
        auto* m = new KolvPowerupManager();
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void KolvPowerupManager::addPowerup(KolvPowerup* powerup) {
    if (!powerup) return;
    // Keyed by the power-up's own name, so a second power-up of the same name replaces the first
    // one.
    powerups_->setObjectForKey(powerup, powerup->name());
}

KolvPowerup* KolvPowerupManager::powerupNamed(std::string_view name) const {
    // A missing name, or a value that is not a KolvPowerup, gives null.
    return dynamic_cast<KolvPowerup*>(powerups_->objectForKey(name));
}

QZNumberDataSource* KolvPowerupManager::progress(const std::string& name) const {
    KolvPowerup* p = powerupNamed(name);
    return p ? p->progress() : nullptr;
}

namespace {
// Runs fn on every power-up; a power-up replaced meanwhile is kept alive.
template <class Fn>
void eachPowerup(const QZDictionary* powerups, Fn fn) {
    // Collecting first means fn may change the dictionary without upsetting this loop.
    std::vector<QZRef<KolvPowerup>> list;
    // Entries that are not power-ups are skipped.
    for (const auto& [name, value] : powerups->entries())
        if (auto* p = dynamic_cast<KolvPowerup*>(value.get())) list.emplace_back(p);
    for (const auto& p : list) fn(*p);
}
}  // namespace

void KolvPowerupManager::reset() {
    eachPowerup(powerups_, [](KolvPowerup& p) { p.reset(); });
}

void KolvPowerupManager::fillFor(float seconds) {
    eachPowerup(powerups_, [seconds](KolvPowerup& p) { p.fillFor(seconds); });
}

void KolvPowerupManager::speedUpFill() {
    eachPowerup(powerups_, [](KolvPowerup& p) { p.speedUpFill(); });
}

void KolvPowerupManager::loadFillsFromDictionary(const QZDictionary* fills) {
    if (!fills) return;
    for (const auto& [name, value] : fills->entries()) {
        KolvPowerup* p = powerupNamed(name);
        if (!p) continue;
        const auto* n = dynamic_cast<const QZNumber*>(value.get());
        // Booleans are turned away even though they are numbers: a stored true becomes NaN here,
        // and the check below turns it into 0, the same as for a value that is no number at all.
        float fill = n && !n->isBool() ? n->floatValue() : NAN;
        // Example: a stored -0.5 reads as 0 and a stored 0.75 stays 0.75. There is no upper bound,
        // so 1.5 is passed through as it is.
        if (!std::isfinite(fill) || fill < 0.0f) {
            QZLog("KolvPowerupManager: stored fill %@ of %@ read as 0", value, name);
            fill = 0.0f;
        }
        p->setFill(fill);
    }
}

QZRef<QZDictionary> KolvPowerupManager::powerupFills() const {
    auto fills = QZDictionary::dictionary();
    // Each fill is stored as a double; entries that are not power-ups are left out.
    for (const auto& [name, value] : powerups_->entries())
        if (auto* p = dynamic_cast<KolvPowerup*>(value.get())) fills->setDouble(name, p->fill());
    return fills;
}
