// Shared by the jigsaw scene tests: the shipped journey and configuration,
// players in a temporary folder, a stand-in main menu, the scene shown for a
// part, scripted drags and the analytics events written.
#pragma once

#include <string>
#include <vector>

#include "jigsaw_support.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "scenes/JigsawScene.h"

// Made for "MainMenuScene" (in place of the real main menu, when there is
// one): remembers the opening operation.
class JigsawMenuDouble : public QZScene {
    QZ_DECLARE_CLASS(JigsawMenuDouble)
public:
    void showMapImmediately() { lastOperation = "showMapImmediately"; }
    void showSelectedEpisodeLevels() { lastOperation = "showSelectedEpisodeLevels"; }
    static inline std::string lastOperation;
};

class JigsawSceneTest : public JigsawTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The journey's part (7 is the jigsaw of the first episode).
    static GamePart* part(unsigned id);
    // A new scene for the part (none: the part-less puzzle), shown.
    JigsawScene* show(GamePart* part);
    JigsawPiece* paletteAt(std::size_t i) const;
    // Own cells of the palette's pieces, then of the queue's from its end.
    std::vector<QZPosition> dealOrder() const;
    // Drags the first palette piece onto its own cell.
    void placeNextOnItsCell();
    // Drags every piece out of the palette onto its own cell.
    void solveByDragging();
    // Lines of the analytics log naming that event.
    static std::vector<std::string> events(const std::string& name);
    static float achievementCompletion(const std::string& id);
    // The selected player's best time of the part (none: no entry).
    static std::optional<double> storedResult(const std::string& id);

    QZRef<JigsawScene> scene;
};
