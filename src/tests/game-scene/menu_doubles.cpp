#include "menu_doubles.h"

#include "vask/core/QZRegistry.h"

QZ_DEFINE_CLASS(RecordingMenuScene, QZScene)
QZ_OP(RecordingMenuScene, "showMapImmediately", showMapImmediately)
QZ_OP(RecordingMenuScene, "showSelectedEpisodeLevels", showSelectedEpisodeLevels)
QZ_OP(RecordingMenuScene, "showRateOrInterstitialAd:", showRateOrInterstitialAd)
QZ_OP(RecordingMenuScene, "setGamePart:", setGamePart)

namespace {
void registerAlias(const char* name) {
    if (QZClassNamed(name)) return;
    auto* c = new QZClass(name, RecordingMenuScene::staticClass());
    c->setFactory([]() -> QZRef<QZObject> { return QZRef<QZObject>(new RecordingMenuScene()); });
    QZRegisterClass(c);
}
}  // namespace

MenuDoubles::MenuDoubles() {
    registerAlias("MainMenuScene");
    registerAlias("EditorScene");
    RecordingMenuScene::lastOperation = "<none>";
    RecordingMenuScene::adWhen.clear();
    RecordingMenuScene::part = nullptr;
}

MenuDoubles::~MenuDoubles() { RecordingMenuScene::part = nullptr; }

bool MenuDoubles::showingDouble() {
    return dynamic_cast<RecordingMenuScene*>(QZSceneManager::currentScene()) != nullptr;
}
