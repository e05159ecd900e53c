/*
 * Supplies the setup, teardown and helpers of the JigsawSceneTest fixture used by the jigsaw scene
 * tests. SetUp points the "MainMenuScene" class at JigsawMenuDouble, clears the double's
 * lastOperation, resets configuration, achievement definitions and the game flow, and adds a
 * player. show() builds and presents a JigsawScene, steps one frame and caches its board in
 * `board`. The palette, deal-order and drag helpers all dereference `scene` and `board`, so they
 * need show() to have run first. events() and storedResult() read back what a test wrote: the
 * analytics log file and the selected user's level results.
 */
#include "scene_support.h"

#include <fstream>
#include <memory>

#include "game/flow/GameFlowManager.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZAnalytics.h"
#include "vask/services/QZConfig.h"

// The two QZ_OP lines tie the operation names to the double's methods, each of which only records
// its name in lastOperation.
QZ_DEFINE_CLASS(JigsawMenuDouble, QZScene)
QZ_OP(JigsawMenuDouble, "showMapImmediately", showMapImmediately)
QZ_OP(JigsawMenuDouble, "showSelectedEpisodeLevels", showSelectedEpisodeLevels)

void JigsawSceneTest::SetUp() {
    JigsawTest::SetUp();
    // The real main menu, when registered, is made as the double from now on
    // in this test program (the tests watch what the puzzle sends to it).
    // A class made here is kept for the program's life, like every registered class.
    static std::unique_ptr<QZClass> menuClass;
    // When a class of that name is already registered, only its factory is swapped. Otherwise a
    // new class is built from JigsawMenuDouble::staticClass() and registered. The static
    // unique_ptr keeps it alive after registration, so in later tests QZClassNamed finds it and
    // the registration happens once.
    if (const QZClass* menu = QZClassNamed("MainMenuScene")) {
        const_cast<QZClass*>(menu)->setFactory([]() -> QZRef<QZObject> { return QZMake<JigsawMenuDouble>(); });
    } else {
        menuClass = std::make_unique<QZClass>("MainMenuScene", JigsawMenuDouble::staticClass());
        menuClass->setFactory([]() -> QZRef<QZObject> { return QZMake<JigsawMenuDouble>(); });
        QZRegisterClass(menuClass.get());
    }
    JigsawMenuDouble::lastOperation = "<none>";
    // The preload handler ignores the path it is given; TearDown clears it again with nullptr.
    QZDirector::setPreloadHandler([](const std::string&) {});
    QZConfig::reset();
    QZAchievementManager::sharedManager()->resetDefinitions();
    GameFlowManager::sharedManager()->reload();
    users.addPlayer();
}

void JigsawSceneTest::TearDown() {
    // The scene is released before the base fixture's TearDown runs, while the base fixture's
    // environment still exists.
    scene = nullptr;
    QZDirector::setPreloadHandler(nullptr);
    JigsawTest::TearDown();
}

// Returns a raw pointer from the manager's reference; the caller does not own it.
GamePart* JigsawSceneTest::part(unsigned id) { return GameFlowManager::sharedManager()->partWithID(id).get(); }

JigsawScene* JigsawSceneTest::show(GamePart* p) {
    // A null part builds the part-less puzzle with make(). The board is read only after one frame
    // has been stepped with the scene set on the director.
    scene = p ? JigsawScene::initWithGamePart(p) : JigsawScene::make();
    getDirector()->setScene(scene.get());
    steps(1);
    board = scene->board();
    return scene.get();
}

JigsawPiece* JigsawSceneTest::paletteAt(std::size_t i) const {
    QZRef<QZNode> list = scene->getChildByName(JigsawPiece::kPaletteNode);
    // Returns nullptr when there is no palette node, when the index is past the end, or when the
    // child is not a JigsawPiece. Callers use that null to end their loops.
    return list && i < list->childCount() ? dynamic_cast<JigsawPiece*>(list->childAtIndex(i)) : nullptr;
}

std::vector<QZPosition> JigsawSceneTest::dealOrder() const {
    std::vector<QZPosition> order;
    // Palette pieces come first, in child order. Then the queue is read from its last index down,
    // because the queue hands out its last piece first. With 18 queued pieces, indices 17 down to
    // 0 are read.
    for (std::size_t i = 0; JigsawPiece* p = paletteAt(i); ++i) order.push_back(p->originalPosition());
    // Counting i down to 1 and reading i - 1 avoids wrapping an unsigned index below zero.
    for (std::size_t i = board->queueCount(); i > 0; --i) order.push_back(board->queuePieceAt(i - 1)->originalPosition());
    return order;
}

void JigsawSceneTest::placeNextOnItsCell() {
    JigsawPiece* piece = paletteAt(0);
    ASSERT_TRUE(piece);
    const QZPosition own = piece->originalPosition();
    // The drag goes from the centre of slot 0 to the centre of the piece's own cell.
    drag(slotCentre(0), cellCentre(own.x, own.y));
    // On failure, the message names the dragged piece, whatever piece holds the cell, and the
    // dragged piece's parent.
    ASSERT_EQ(board->pieceAt(own.x, own.y), piece) << piece->description() << " other " << (board->pieceAt(own.x, own.y) ? board->pieceAt(own.x, own.y)->description() : "") << " parent " << (piece->parent() ? piece->parent()->description() : "none");
}

void JigsawSceneTest::solveByDragging() {
    // The loop runs until slot 0 holds no piece.
    while (paletteAt(0)) {
        placeNextOnItsCell();
        // A failed ASSERT in the helper returns only from the helper, so this check stops the loop
        // instead of retrying the same piece forever.
        if (::testing::Test::HasFatalFailure()) return;
    }
}

std::vector<std::string> JigsawSceneTest::events(const std::string& name) {
    std::vector<std::string> found;
    std::ifstream in(QZAnalytics::logPath());
    for (std::string line; std::getline(in, line);)
        if (line.find("\"event\":\"" + name + "\"") != std::string::npos) found.push_back(line);
    return found;
}

float JigsawSceneTest::achievementCompletion(const std::string& id) {
    QZRef<QZAchievement> a = QZAchievementManager::sharedManager()->achivementWithID(id);
    // Returns -1 for an unknown id, so a missing achievement differs from one at zero completion.
    return a ? a->completion() : -1.0f;
}

std::optional<double> JigsawSceneTest::storedResult(const std::string& id) {
    QZRef<QZUser> user = QZUserManager::selectedUser();
    QZRef<QZDictionary> results = user ? QZCast<QZDictionary>(user->objectForKey(GamePart::kLevelResultsOption)) : nullptr;
    auto* n = results ? dynamic_cast<QZNumber*>(results->objectForKey(id)) : nullptr;
    // Returns nullopt when no user is selected, when the results entry is not a dictionary, or
    // when the id has no number stored.
    if (!n) return std::nullopt;
    return n->doubleValue();
}
