// The level editor's board: a 17 × 12 grid of KolvEditorCell showing one
// level file, the tool that a click applies, the ball type to place, the
// level's per-ball-type tables ("probs", "delays", "limits", edited in place
// in the level dictionary) and the save back to a level file.
//
// From loading on, the cells are the truth of the twelve layers; the shared
// KolvEditorController's rows are the truth of the objectives (the ball
// objectives read and set here go through them); `saveTo` writes both.
//
// The tools (`mode`), left button / any other button (right: 257):
//   EMODE_BOARD          plates +1 up to 2 / right only: −1 down to −1 (no cell)
//   EMODE_LOCKS          lock / unlock
//   EMODE_EMITTERS       emitter on / off
//   EMODE_WOODEN_CRATES  wooden crate / no crate
//   EMODE_STONE_CRATES   stone crate / no crate
//   EMODE_ICE            ice on / off
//   EMODE_BALL           the active ball type / nothing
//   EMODE_WALLS          walls by the edge clicked (a quarter of the cell),
//                        copied to the neighbours / the cell's walls cleared
//   EMODE_VINE           vine on / off
//   EMODE_HIDDEN         hidden 1 / 0, then syncHidden
//   EMODE_SNOW           snow on / off
// Before the tool: a right click on a cell holding a ball and no lock,
// crate, ice, vine or walls removes the ball, whatever the tool.
#pragma once

#include <string>

#include "KolvBaseBoard.h"
#include "vask/core/QZValue.h"

class KolvEditorCell;
class KolvLevelData;

enum eEditorBoardMode : unsigned {
    EMODE_BOARD = 0,
    EMODE_LOCKS = 1,
    EMODE_EMITTERS = 2,
    EMODE_WOODEN_CRATES = 3,
    EMODE_STONE_CRATES = 4,
    EMODE_ICE = 5,
    EMODE_BALL = 6,
    EMODE_WALLS = 7,
    EMODE_VINE = 8,
    EMODE_HIDDEN = 9,
    EMODE_SNOW = 10,
};
using KolvEditorBoardMode = eEditorBoardMode;

// A level's mode the editor accepts: "relax", "timer" or "moves".
bool KolvLevelModeIsValid(const std::string& mode);

class KolvEditorBoard : public KolvBaseBoard {
    QZ_DECLARE_CLASS(KolvEditorBoard)
public:
    // `initWithRect:` at the origin of CGRectZero.
    KolvEditorBoard();
    // `initWithRect:`: at the rectangle's origin, always 918 × 648, every
    // square a cell-less KolvEditorCell (plates −1) in the grid and as a
    // child. No level.
    explicit KolvEditorBoard(CGRect rect);
    // `initWithRect:andLevelFilename:`: the level file at the path (already
    // resolved) shown on the cells; its level data goes to the shared
    // editor controller. Missing "probs", "delays" or "limits" (or ones that
    // are not dictionaries) become empty ones; out-of-range layer values
    // are read as none, with a log line.
    KolvEditorBoard(CGRect rect, const std::string& levelFilename);
    ~KolvEditorBoard() override;
    static QZRef<KolvEditorBoard> initWithRect(CGRect rect) { return QZMake<KolvEditorBoard>(rect); }
    static QZRef<KolvEditorBoard> initWithRectAndLevelFilename(CGRect rect, const std::string& levelFilename) {
        return QZMake<KolvEditorBoard>(rect, levelFilename);
    }

    KolvLevelData* levelData() const { return levelData_.get(); }
    // The level dictionary that `saveTo` writes.
    QZDictionary* levelDictionary() const { return level_.get(); }
    KolvEditorCell* editorCellAtXAndY(int x, int y) const;

    unsigned mode() const { return mode_; }
    void setMode(unsigned mode) { mode_ = mode; }
    unsigned activeBallType() const { return ballType_; }
    void setActiveBallType(unsigned type);

    // The tables, by ball type as decimal text; 0 when absent.
    float getProb(unsigned type) const;
    void setProbForType(float prob, unsigned type);
    int getDelay(unsigned type) const;
    void setDelayForType(int delay, unsigned type);
    int getLimit(unsigned type) const;
    void setLimitForType(int limit, unsigned type);
    // The "balls" objective of the ball type, through the editor
    // controller's rows: its count, 0 without one; setting a count makes the
    // row when there is none.
    int getBallObjective(unsigned type) const;
    void setBallObjectiveForType(int count, unsigned type);

    // 1 for each cell with one plate, 11 for each with a double plate.
    unsigned plates() const;

    // Writes the level file at the path (used as given): the cells' twelve
    // layers and the mode into "options" (made when the file had none; a
    // mode other than relax, timer or moves is left out with a log line),
    // "reqs" removed, the controller's rows as the objectives (those with a
    // count and a type), as an XML property list written atomically. When
    // the written text differs from the level's earlier text (the file as
    // loaded, then as last saved), "revision" rises by 1 and the file is
    // written again. False (logged) when the file could not be written.
    bool saveTo(const std::string& path);
    // The level file's text that the next save compares with.
    const std::string& dump() const { return dump_; }

    // Engine hooks: the per-frame update ("cells_count_txt" shows `plates`),
    // and walls and vine drawn over the cells.
    void onEnterStage() override;
    void update(float dt) override;
    void drawAfterChildren(QZRenderer& r) override;

private:
    void loadCells();
    QZDictionary* table(const char* key) const;
    QZRef<QZArray> objectivesToSave() const;
    bool writeLevel(const std::string& path, std::string& written) const;

    QZRef<KolvLevelData> levelData_;
    QZRef<QZDictionary> level_;
    unsigned mode_ = EMODE_BOARD;
    unsigned ballType_ = 0;
    std::string dump_;
};
