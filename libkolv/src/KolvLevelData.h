// The in-memory model of one level file: an XML property list whose root
// dictionary holds "options" (the twelve layers as layer strings, "mode",
// "background" and the editor's level options), "objectives", the per-ball-
// type tables "probs", "delays" and "limits", and "revision". The layout is
// documented in docs/formats/level-file.md.
//
// The layers and objectives are decoded once, when the file is read; later
// edits of `data` do not reach them. Every layer of a level is
// KOLV_SIZE_X x KOLV_SIZE_Y; a layer that is missing, empty or broken reads 0
// in every cell.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "KolvLevelObjective.h"
#include "vask/core/QZBoardLayerDefinition.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class KolvLevelData : public QZObject {
    QZ_DECLARE_CLASS(KolvLevelData)
public:
    // The twelve layers' keys in "options", in decoding order.
    static constexpr std::array<const char*, 12> kLayerKeys = {
        "map",   "plates", "crateTypes", "crateLevels", "preplaced_balls", "emitters",
        "locks", "freezes", "walls",     "vine",        "hidden",          "snow"};

    // No file name, no dictionary, mode "relax", move limit 30, time limit
    // 120 s, no layers, no objectives.
    KolvLevelData();
    // The level read from the file at the path (resolved once more through
    // the resource manager). A missing or unreadable file is logged and
    // gives no dictionary, twelve all-0 layers, mode "relax" and no
    // objectives.
    explicit KolvLevelData(std::string levelFilename);
    ~KolvLevelData() override;

    static QZRef<KolvLevelData> levelDataWithLevelFilename(std::string levelFilename);

    // The whole level file as read (editable, edited in place by the level
    // editor); none when the file could not be read.
    QZRef<QZDictionary> data() const;
    const std::string& levelFilename() const { return levelFilename_; }

    // "relax", "timer" or "moves".
    const std::string& mode() const { return mode_; }
    void setMode(std::string mode) { mode_ = std::move(mode); }
    // Set by the game from its configuration; never stored in the file.
    float timeLimit() const { return timeLimit_; }
    void setTimeLimit(float seconds) { timeLimit_ = seconds; }
    unsigned movesLimit() const { return movesLimit_; }
    void setMovesLimit(unsigned moves) { movesLimit_ = moves; }

    QZRef<QZBoardLayerDefinition> mapData() const { return layer(0); }
    QZRef<QZBoardLayerDefinition> platesData() const { return layer(1); }
    QZRef<QZBoardLayerDefinition> crateTypesData() const { return layer(2); }
    QZRef<QZBoardLayerDefinition> crateLevelsData() const { return layer(3); }
    QZRef<QZBoardLayerDefinition> pballsData() const { return layer(4); }
    QZRef<QZBoardLayerDefinition> emittersData() const { return layer(5); }
    QZRef<QZBoardLayerDefinition> locksData() const { return layer(6); }
    QZRef<QZBoardLayerDefinition> freezesData() const { return layer(7); }
    QZRef<QZBoardLayerDefinition> wallsData() const { return layer(8); }
    QZRef<QZBoardLayerDefinition> vineData() const { return layer(9); }
    QZRef<QZBoardLayerDefinition> hiddenData() const { return layer(10); }
    QZRef<QZBoardLayerDefinition> snowData() const { return layer(11); }
    // The layer stored under that "options" key (one of kLayerKeys); none for
    // another key or before a file was read.
    QZRef<QZBoardLayerDefinition> layerForKey(std::string_view key) const;

    // The objectives in file order, each a KolvLevelObjective; editable in
    // place (the board appends a plates objective, the editor replaces them).
    QZRef<QZArray> objectives() const;

    // Stars (1 to 3) for a result: the play time in seconds in a timer level,
    // the moves made in a moves level; any other mode gives 3.
    int starsWithResult(float result) const;

    // The first objective of that kind; when there is none, a new one of that
    // kind with count 0 is appended to the objectives and returned.
    QZRef<KolvLevelObjective> objectiveForBallType(unsigned ballType);
    QZRef<KolvLevelObjective> objectiveForPlates();
    QZRef<KolvLevelObjective> objectiveForScore();

    std::string description() const override;

private:
    QZRef<QZBoardLayerDefinition> layer(std::size_t i) const { return layers_[i]; }
    void readFile();
    void decodeLayers(const QZDictionary* options);
    QZRef<KolvLevelObjective> objectiveOfType(const char* type, unsigned ballType, bool matchBallType);

    std::string levelFilename_;
    QZRef<QZDictionary> data_;
    std::string mode_ = "relax";
    unsigned movesLimit_ = 30;
    float timeLimit_ = 120.0f;
    std::array<QZRef<QZBoardLayerDefinition>, 12> layers_;
    QZRef<QZArray> objectives_;
};
