/*
 * Defines the registered classes the scene-file tests reach by name: a shared controller whose
 * operations and data sources files name, a scene class files can name, and a bare node class. The
 * controller is made once per process, and reset() between tests replaces each of its data sources
 * with a new one and empties its call list and progress map.
 */
#include "scene_files_support.h"

QZ_DEFINE_CLASS(TestController, QZObject)
QZ_SHARED_INSTANCE(TestController, sharedController)
QZ_OP(TestController, "op:", op)
QZ_OP(TestController, "score", score)
QZ_OP(TestController, "title", title)
QZ_OP(TestController, "canBuy", canBuy)
QZ_OP(TestController, "name", name)
QZ_OP(TestController, "count", count)
QZ_OP(TestController, "stars", stars)
QZ_OP(TestController, "mode", mode)
QZ_OP(TestController, "progress:", progress)

QZ_DEFINE_CLASS(QZTestFileScene, QZScene)
QZ_OP(QZTestFileScene, "startPreload", startPreload)
QZ_OP(QZTestFileScene, "mark:", mark)
QZ_OP(QZTestFileScene, "scroll", scroll)

QZ_DEFINE_CLASS(QZTestBoardNode, QZNode)

TestController* TestController::sharedController() {
    static TestController* c = [] {
        auto* t = new TestController;
        t->retain();
        t->reset();
        return t;
    }();
    return c;
}

void TestController::reset() {
    calls.clear();
    score_ = QZMake<QZNumberDataSource>();
    canBuy_ = QZMake<QZNumberDataSource>();
    count_ = QZMake<QZNumberDataSource>();
    title_ = QZMake<QZStringDataSource>();
    name_ = QZMake<QZStringDataSource>();
    stars_ = QZMake<QZStringDataSource>();
    mode_ = QZMake<QZStringDataSource>();
    progress_.clear();
}

// Creates the source for a power-up name on first request, so the same name returns the same
// source until the next reset.
QZNumberDataSource* TestController::progress(std::string powerup) {
    auto& p = progress_[powerup];
    if (!p) p = QZMake<QZNumberDataSource>();
    return p.get();
}

QZTestFileScene::QZTestFileScene() : scroll_(QZMake<QZNumberDataSource>()) {}
