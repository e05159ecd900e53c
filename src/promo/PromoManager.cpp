/*
 * Provides one shared PromoManager that is never freed, and binds the two click operations to it.
 * The class registry hands out that same instance whenever the class is made by name. openGame
 * only writes a log line. openGameByID also logs a promoButtonClicked analytics event that carries
 * the identifier and the class name of the current scene.
 */
#include "promo/PromoManager.h"

#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZScene.h"
#include "vask/services/QZAnalytics.h"

QZ_DEFINE_CLASS(PromoManager, QZObject)
QZ_SHARED_INSTANCE(PromoManager, sharedManager)
QZ_OP(PromoManager, "openGame:", openGame)
QZ_OP(PromoManager, "openGameByID:", openGameByID)

namespace {
const bool kFactorySet = [] {
    // This runs during static initialisation, so the factory is in place before any click string
    // can create the class by name; the bool only holds the lambda's result.
    PromoManager::staticClass()->setFactory([]() -> QZRef<QZObject> { return QZRef<QZObject>(PromoManager::sharedManager()); });
    return true;
}();
}  // namespace

PromoManager* PromoManager::sharedManager() {
    static PromoManager* shared = [] {
        auto* m = new PromoManager();
        // The extra retain keeps the count above whatever the factory's QZRef copies release.
        m->retain();  // never freed
        return m;
    }();
    return shared;
}

void PromoManager::openGame(const std::string& identifier) { QZLog("PromoManager openGame:%@", identifier); }

void PromoManager::openGameByID(const std::string& identifier) {
    QZLog("PromoManager openGameByID:%@", identifier);
    const QZScene* scene = QZSceneManager::currentScene();
    // With no current scene, cls stays null and the event records "(null)".
    const QZClass* cls = scene ? scene->qzClass() : nullptr;
    QZRef<QZDictionary> params = QZDictionary::dictionary();
    params->setString("appleID", identifier);
    params->setString("currentScene", cls ? cls->name() : std::string("(null)"));
    QZAnalytics::logEventWithParameters("promoButtonClicked", params.get());
}
