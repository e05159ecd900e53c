// The first scene: "data/scenes/splash.sg.xml" (loaded when the scene is
// shown: a load holds the scene, which its constructor cannot allow yet),
// whose timer calls
// `startPreload` when the splash has played; that hands over to the game
// flow (GameFlowManager::startGame).
#pragma once

#include "vask/scene/QZScene.h"

class SplashScene : public QZScene {
    QZ_DECLARE_CLASS(SplashScene)
public:
    static constexpr const char* kSceneFile = "data/scenes/splash.sg.xml";

    SplashScene();
    void onEnterStage() override;
    void startPreload();
};
