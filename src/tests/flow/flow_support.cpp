/*
 * Builds the shared state the flow tests run against: a fixed configuration, two fixture
 * artifacts, players in a temporary folder, the fixture journey, and scene classes made on demand
 * whose instances are FlowSceneDouble. FlowTest::SetUp installs a scene-class lookup and a preload
 * handler that both write into the running test's vectors, then reads the fixture data through
 * useData. TearDown removes those hooks before the test object goes away. ShippedFlowTest layers
 * on top of this, so its SetUp must run FlowTest::SetUp first and its TearDown must end with
 * FlowTest::TearDown.
 */
#include "flow_support.h"

#include "KolvArtifactManager.h"
#include "game/UserProgressController.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZDirector.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZUsersController.h"
#include "wiki/TipsManager.h"
#include "wiki/WikiManager.h"

QZ_DEFINE_CLASS(FlowSceneDouble, QZScene)
QZ_OP(FlowSceneDouble, "initWithGamePart:", initWithGamePart)

namespace {
const QZClass* doubleClassFor(const std::string& name, std::vector<std::string>* asked) {
    // One class per name lives for the whole process, so every test that asks for a name gets the
    // same QZClass pointer back.
    static std::map<std::string, std::unique_ptr<QZClass>> classes;
    std::unique_ptr<QZClass>& cls = classes[name];
    if (!cls) {
        cls = std::make_unique<QZClass>(name, QZScene::staticClass());
        // The made class gets the double's "initWithGamePart:" operation, so code that calls it on
        // the named scene reaches FlowSceneDouble::initWithGamePart.
        cls->addOperation("initWithGamePart:", *FlowSceneDouble::staticClass()->findOperation("initWithGamePart:"));
    }
    // The factory is installed again on every call, not only when the class is first made, so
    // `asked` always points at the vector of the test that is running now, not at a finished
    // test's vector.
    cls->setFactory([name, asked]() -> QZRef<QZObject> {
        asked->push_back(name);
        // The instance is always a FlowSceneDouble, whatever name it was asked for, so shownDouble
        // can cast to it; madeAs keeps the name, for example "JigsawScene".
        auto scene = QZMake<FlowSceneDouble>();
        scene->madeAs = name;
        return scene;
    });
    return cls.get();
}

QZRef<QZDictionary> fixtureConfig() {
    auto limits = QZDictionary::dictionary();
    limits->setInt("m20", 20);
    limits->setInt("t100", 100);
    auto prices = QZDictionary::dictionary();
    // The initial stock values share the "prices" dictionary with the item prices.
    for (const auto& [key, value] : std::map<std::string, int>{{"hammer", 300},
                                                               {"remcolor", 500},
                                                               {"rocket", 400},
                                                               {"x5hammers", 1200},
                                                               {"x5remcolors", 2000},
                                                               {"x5rockets", 1600},
                                                               {"initialGold", 500},
                                                               {"initialHammers", 3},
                                                               {"initialRemColors", 2},
                                                               {"initialRockets", 1}})
        prices->setInt(key, value);
    auto life = QZDictionary::dictionary();
    life->setInt("lifePrice", 300);
    life->setInt("unlimitedLivesPrice", 2000);
    life->setInt("unlimitedLivesDuration", 86399);
    life->setInt("maxLives", 5);
    auto root = QZDictionary::dictionary();
    root->setObjectForKey(limits, "levelLimits");
    root->setObjectForKey(prices, "prices");
    root->setObjectForKey(life, "lifeManager");
    return root;
}

QZRef<QZArray> fixtureArtifacts() {
    auto list = QZArray::array();
    // Each of the two artifacts has its name equal to its ID and a single part, "p0".
    for (const char* id : {"vase", "cup"}) {
        auto a = QZDictionary::dictionary();
        a->setString("ID", id);
        a->setString("name", id);
        auto parts = QZArray::array();
        parts->addObject(QZStr("p0"));
        a->setObjectForKey(parts, "parts");
        list->addObject(a);
    }
    return list;
}
}  // namespace

void FlowTest::SetUp() {
    cleanBoardEngine();
    QZResourceManager::sharedManager()->resetForTests();
    users = std::make_unique<TempUserStorage>();
    // The configuration root is set before useData reloads the journey and its managers.
    QZConfig::setRoot(fixtureConfig());
    KolvArtifactManager::sharedManager()->loadArtifactsFromArray(fixtureArtifacts());
    // The lambda captures `this`, so each scene name asked for during this test is appended to
    // this test's scenesAsked.
    GameFlowManager::setSceneClassLookup([this](const std::string& name) { return doubleClassFor(name, &scenesAsked); });
    QZDirector::setPreloadHandler([this](const std::string& list) { preloads.push_back(list); });
    useData({"journey"});
}

void FlowTest::TearDown() {
    // Both hooks capture `this`. Clearing them first keeps them from outliving the test object
    // they point into.
    GameFlowManager::setSceneClassLookup(nullptr);
    QZDirector::setPreloadHandler(nullptr);
    cleanBoardEngine();
    users.reset();
    QZConfig::reset();
    QZResourceManager::sharedManager()->resetForTests();
}

void FlowTest::useData(const std::vector<std::string>& fixtureDirs) {
    std::vector<std::string> paths;
    // The trailing "/" is added to each fixture folder, and the list keeps the caller's order.
    for (const auto& d : fixtureDirs) paths.push_back(flowFixture(d) + "/");
    QZResourceManager::sharedManager()->setDataPaths(paths);
    // Achievement definitions are reset and the journey, tips and wiki are loaded again, so they
    // come from the new data paths.
    QZAchievementManager::sharedManager()->resetDefinitions();
    GameFlowManager::sharedManager()->reload();
    TipsManager::sharedManager()->load();
    WikiManager::sharedManager()->load();
}

QZRef<QZUser> FlowTest::addPlayer(const std::string& name, const std::map<std::string, double>& results) {
    QZRef<QZUser> user = users->addPlayer(name);
    auto dict = QZDictionary::dictionary();
    // Each part ID maps to its stored result. An empty map still stores an empty dictionary under
    // the option key.
    for (const auto& [id, result] : results) dict->setDouble(id, result);
    user->setObjectForKey(dict, GamePart::kLevelResultsOption);
    return user;
}

const QZClass* FlowTest::sceneDouble(const std::string& name) { return doubleClassFor(name, &scenesAsked); }

// Returns null when no scene is shown or when the shown scene is not a double.
FlowSceneDouble* FlowTest::shownDouble() const { return dynamic_cast<FlowSceneDouble*>(getDirector()->scene()); }

void ShippedFlowTest::SetUp() {
    FlowTest::SetUp();
    // Resets the resource manager and configuration that FlowTest::SetUp set, then reloads the
    // journey and tips. The users member is not touched, so players stay in the temporary folder.
    QZResourceManager::sharedManager()->resetForTests();
    QZConfig::reset();
    GameFlowManager::sharedManager()->reload();
    TipsManager::sharedManager()->load();
    QZUsersController::initialize();
    QZUsersController::sharedController()->newUserName()->setString("");
}

void ShippedFlowTest::TearDown() {
    // The glyph test is cleared before the base teardown resets the rest of the engine.
    QZFont::setGlyphTest(nullptr);
    FlowTest::TearDown();
}
