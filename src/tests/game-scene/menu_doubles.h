// Stand-ins for the scenes a level leaves for, registered under the names the
// game scene asks the registry for ("MainMenuScene", "EditorScene"); a real
// class of that name makes the double instead from then on in the program.
// They record the operation they were
// shown with and the part the editor was opened for.
#pragma once

#include <string>

#include "vask/scene/QZScene.h"

class RecordingMenuScene : public QZScene {
    QZ_DECLARE_CLASS(RecordingMenuScene)
public:
    void showMapImmediately() { lastOperation = "showMapImmediately"; }
    void showSelectedEpisodeLevels() { lastOperation = "showSelectedEpisodeLevels"; }
    void showRateOrInterstitialAd(const std::string& when) { adWhen = when; }
    void setGamePart(QZObject* part) { this->part = part; }
    static inline std::string lastOperation;
    static inline std::string adWhen;
    static inline QZObject* part = nullptr;
};

class MenuDoubles {
public:
    MenuDoubles();
    ~MenuDoubles();
    // The operation the last main menu was shown with ("" for none).
    std::string lastOperation() const { return RecordingMenuScene::lastOperation; }
    std::string adWhen() const { return RecordingMenuScene::adWhen; }
    // Whether the current scene is one of these doubles.
    static bool showingDouble();
};
