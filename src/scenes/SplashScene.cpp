/*
 * Loads the splash scene file when the scene enters the stage; its startPreload operation hands
 * control to GameFlowManager::startGame.
 */
#include "scenes/SplashScene.h"

#include "game/flow/GameFlowManager.h"

QZ_DEFINE_CLASS(SplashScene, QZScene)
QZ_OP(SplashScene, "startPreload", startPreload)

SplashScene::SplashScene() = default;

void SplashScene::onEnterStage() {
    QZScene::onEnterStage();
    loadFromFile(kSceneFile);
}

void SplashScene::startPreload() { GameFlowManager::startGame(); }
