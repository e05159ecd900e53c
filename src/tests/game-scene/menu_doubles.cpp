#include "menu_doubles.h"

#include <memory>
#include <vector>

#include "vask/core/QZRegistry.h"

QZ_DEFINE_CLASS(RecordingMenuScene, QZScene)
QZ_OP(RecordingMenuScene, "showMapImmediately", showMapImmediately)
QZ_OP(RecordingMenuScene, "showSelectedEpisodeLevels", showSelectedEpisodeLevels)
QZ_OP(RecordingMenuScene, "showRateOrInterstitialAd:", showRateOrInterstitialAd)
QZ_OP(RecordingMenuScene, "setGamePart:", setGamePart)

namespace {
void registerAlias(const char* name) {
    // A real scene of that name is made as the double from now on in this
    // test program (these tests watch what the level sends to the menu).
    if (const QZClass* real = QZClassNamed(name)) {
        if (!QZIsKindOfClass(real->create().get(), RecordingMenuScene::staticClass()))
            const_cast<QZClass*>(real)->setFactory([]() -> QZRef<QZObject> { return QZRef<QZObject>(new RecordingMenuScene()); });
        return;
    }
    // Kept for the program's life, as the registry's own classes are.
    static std::vector<std::unique_ptr<QZClass>> aliases;
    auto* c = aliases.emplace_back(std::make_unique<QZClass>(name, RecordingMenuScene::staticClass())).get();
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
