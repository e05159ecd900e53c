// Balls: every object that sits in a board cell is a ball, a sprite with an
// integer type code that names its kind and, for plain balls, its colour.
//
// The kinds answer the board's rules (matching, moving, removal, detonation,
// score) through KolvBallKind; each kind carries the rules of its class, not
// of its code, so a plain ball keeps plain answers whatever its code.
//
// Ownership: a cell owns (retains) its ball; while a ball falls or swaps it
// is a child of the board node. `board` and `cell` are weak back-pointers;
// `cell` is the cell that took the ball last and is kept after the ball has
// left it (a key or an artifact part starts its flight from there).
//
// The moving count: a ball in motion counts one on its board's moving count
// from the moment it is set moving on a board, or is given a board while it
// is moving (a ghost taken by a cell), until it stops moving or is freed.
// A ball that leaves its board (setBoard with none, as the board does when
// it lets its cells go) reports nothing to it.
#pragma once

#include <string>
#include <vector>

#include "KolvBallKind.h"
#include "KolvBoardLink.h"
#include "kolv_config.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZSprite.h"

class KolvArtifact;
class KolvCell;
class KolvCellBoard;

class KolvBall : public QZSprite {
    QZ_DECLARE_CLASS(KolvBall)
public:
    // `init`: cell size, no board, no cell, type 0, not detonated, moving or
    // frozen, input off, and the ice overlay.
    KolvBall();
    // `initWithBoard:`: type stays 0, no sprite file.
    explicit KolvBall(QZNode* board);
    // `initWithBoard:andType:`: stores the type and loads the sprite file
    // "data/gfx/balls/%i.sprite.xml" of the code.
    KolvBall(QZNode* board, unsigned type);
    ~KolvBall() override;

    static QZRef<KolvBall> initWithBoard(QZNode* board) { return QZMake<KolvBall>(board); }
    static QZRef<KolvBall> initWithBoardAndType(QZNode* board, unsigned type) {
        return QZMake<KolvBall>(board, type);
    }

    // --- fields -----------------------------------------------------------
    // The board node (weak), and its rules side; none when gone.
    QZNode* board() const { return board_.node(); }
    KolvCellBoard* boardHooks() const;
    // Stores the board. A moving ball given a board starts counting on it;
    // leaving a board reports nothing to it.
    virtual void setBoard(QZNode* board);
    KolvCell* cell() const;
    void setCell(KolvCell* cell);
    unsigned type() const { return kind_.type(); }
    bool selected() const { return selected_; }
    void setSelected(bool selected);
    bool detonated() const { return detonated_; }
    void setDetonated(bool detonated);
    bool moving() const { return moving_; }
    // NO to YES: incMoving on the board; YES to NO: decMoving on the board it
    // counted on. Without a board nothing is sent; the flag is stored anyway.
    void setMoving(bool moving);
    bool frozen() const { return frozen_; }
    // YES restarts the ice overlay's animation.
    void setFrozen(bool frozen);
    // The ice overlay: made when the ball is first frozen, none before.
    QZSprite* iceSprite() const { return iceSprite_.get(); }

    // --- rules (the kind's answers) -------------------------------------------
    const KolvBallKind& kind() const { return kind_; }
    unsigned matchType() const { return kind_.matchType(); }
    bool matchWith(const KolvBall* other) const;
    virtual bool movable() const { return kind_.movable(); }
    virtual bool removable() const { return kind_.removable(); }
    virtual bool canDetonate() const { return kind_.canDetonate(detonated_); }
    // 10; a diamond the price "diamondBallScore".
    virtual int score() const;
    bool isGhost() const { return kind_.isGhost(); }

    // --- hooks ---------------------------------------------------------------
    // The base does nothing.
    virtual void detonate() {}
    // The base detonates.
    virtual void detonateWith(KolvBall* other);
    // The base does nothing.
    virtual void onRemove() {}
    // Sent when the ball has been put into a cell at the end of a fall or a
    // swap; the base does nothing.
    virtual void moveEnd() {}
    virtual void onMoveEnd() {}

    // --- fall ------------------------------------------------------------------
    // Falls along the cells (the last one the destination).
    void fallByPath(const std::vector<QZRef<KolvCell>>& path) { fallByPathWithDelay(path, 0.0f); }
    void fallByPathWithDelay(const std::vector<QZRef<KolvCell>>& path, float delay);

    // --- node hooks --------------------------------------------------------------
    void draw(QZRenderer& r) override;
    void drawAfterChildren(QZRenderer& r) override;
    void mouseEnter() override {}
    void mouseLeave() override {}

protected:
    // For the kinds: the rules of the class with the type it was made with.
    KolvBall(QZNode* board, const KolvBallKind& kind, bool loadSprite = true);
    void setKind(const KolvBallKind& kind) { kind_ = kind; }
    // The ball leaves the board at the bottom row (keys, lowerable balls,
    // artifact parts): YES when there is no cell below its cell.
    bool atBottom() const;

private:
    void initCommon();
    void makeIceSprite();
    void loadSpriteOfType(unsigned type);
    KolvCellBoard* countedHooks() const;

    KolvBoardLink board_;
    QZWeak<KolvCell> cell_;
    KolvBallKind kind_;
    bool selected_ = false;
    bool detonated_ = false;
    bool moving_ = false;
    bool frozen_ = false;
    // Which of the three ice pictures (1 to 3) the overlay shows.
    uint8_t iceVariant_ = 1;
    QZRef<QZSprite> iceSprite_;
    // The board this ball's motion counts on (while moving).
    KolvBoardLink countedOn_;
};

// The placeholder a removed ball leaves for KOLV_GHOST_TIME seconds. It
// counts as moving from the moment a cell of a board takes it until it
// expires (or is freed).
class KolvGhost : public KolvBall {
    QZ_DECLARE_CLASS(KolvGhost)
public:
    KolvGhost() : KolvGhost(nullptr, KOLV_GHOST_TIME) {}
    // `initWithBoard:andLifeTime:`: type 0, the life, the frame update, moving.
    KolvGhost(QZNode* board, float lifeTime);
    // `ghost`: a new ghost with no board and KOLV_GHOST_TIME.
    static QZRef<KolvGhost> ghost();
    static QZRef<KolvGhost> initWithBoardAndLifeTime(QZNode* board, float lifeTime) {
        return QZMake<KolvGhost>(board, lifeTime);
    }

    float life() const { return life_; }
    // Life runs down; at its end the cell lets the ghost go and it stops moving.
    void update(float dt) override;
    void draw(QZRenderer& r) override;

private:
    float life_;
};

// Blasts its neighbours (52: the 8 around, 53: the 4 orthogonal).
class KolvBomb : public KolvBall {
    QZ_DECLARE_CLASS(KolvBomb)
public:
    KolvBomb() : KolvBomb(nullptr) {}
    explicit KolvBomb(QZNode* board) : KolvBomb(board, KOLV_BALL_BOMB) {}
    KolvBomb(QZNode* board, unsigned type);
    // Removes its cell, then blasts around it.
    void detonate() override;
};

// Two rockets in opposite directions (56 to 59).
class KolvRocketBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvRocketBall)
public:
    KolvRocketBall() : KolvRocketBall(nullptr, 56) {}
    KolvRocketBall(QZNode* board, unsigned type);
    // Two rockets from its cell, then its cell is removed.
    void detonate() override;
};

// The remove-colour ball: made from 60, carries type 16.
class KolvRemcolor : public KolvBall {
    QZ_DECLARE_CLASS(KolvRemcolor)
public:
    KolvRemcolor() : KolvRemcolor(nullptr) {}
    explicit KolvRemcolor(QZNode* board);
    // Its own detonation does nothing: it strikes a colour when swapped.
    void detonate() override {}
    // Leaves, then strikes every ball of the other ball's type.
    void detonateWith(KolvBall* other) override;
};

// Matches nothing (66).
class KolvBadBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvBadBall)
public:
    KolvBadBall() : KolvBadBall(nullptr) {}
    explicit KolvBadBall(QZNode* board);
};

// Matches nothing and cannot be swapped or clicked (67).
class KolvLavaBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvLavaBall)
public:
    KolvLavaBall() : KolvLavaBall(nullptr) {}
    explicit KolvLavaBall(QZNode* board);
};

// Scores the price "diamondBallScore" (68).
class KolvDiamondBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvDiamondBall)
public:
    KolvDiamondBall() : KolvDiamondBall(nullptr) {}
    explicit KolvDiamondBall(QZNode* board);
    // Removes its cell (and scores there).
    void detonate() override;
};

// Fixed in place; removed only when its key leaves the board (70, 72).
class KolvLockBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvLockBall)
public:
    KolvLockBall() : KolvLockBall(nullptr, 70) {}
    KolvLockBall(QZNode* board, unsigned type);
};

// The key of the lock balls of its code − 1 (71 opens 70, 73 opens 72);
// leaves the board when it comes to rest in the bottom row.
class KolvKeyBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvKeyBall)
public:
    KolvKeyBall() : KolvKeyBall(nullptr, 71) {}
    KolvKeyBall(QZNode* board, unsigned type);
    void moveEnd() override;
    // Stops moving, is removed from its cell (forced), then reports.
    void remove();
    // Tells the board the key has left (its locks open).
    void report();
};

// Leaves the board when it comes to rest in the bottom row (74 to 78).
class KolvLowerableBall : public KolvBall {
    QZ_DECLARE_CLASS(KolvLowerableBall)
public:
    KolvLowerableBall() : KolvLowerableBall(nullptr, 74) {}
    KolvLowerableBall(QZNode* board, unsigned type);
    void moveEnd() override;
    // Stops moving, reports (nothing), then is removed from its cell (forced).
    void remove();
    void report() {}
};

// One part of the level's artifact (type 77); flies to the artifact counter
// when it leaves the board at the bottom row.
class KolvArtifactPart : public KolvBall {
    QZ_DECLARE_CLASS(KolvArtifactPart)
public:
    KolvArtifactPart() : KolvArtifactPart(nullptr, nullptr, 0) {}
    // `initWithBoard:andArtifact:andPart:`: type 77, the artifact (retained)
    // and the part index, and the part's sprite file
    // "data/gfx/balls/artifacts/%@_p%i.sprite.xml".
    KolvArtifactPart(QZNode* board, KolvArtifact* artifact, unsigned part);
    ~KolvArtifactPart() override;
    static QZRef<KolvArtifactPart> initWithBoardAndArtifactAndPart(QZNode* board, KolvArtifact* artifact,
                                                                   unsigned part) {
        return QZMake<KolvArtifactPart>(board, artifact, part);
    }

    KolvArtifact* artifact() const;
    unsigned part() const { return part_; }
    void moveEnd() override;
    // Removed from its cell (forced), stops moving, then flies to the
    // counter "artifactCnt" and reports when the flight lands (2 s without a
    // flight in the effect).
    void remove();
    // Tells the board the part has been collected.
    void report();

private:
    QZRef<QZObject> artifact_;
    unsigned part_;
    unsigned reportAfterReset_ = 0;  // the board's reset count when the part left
};

// A bomb of a colour (101 to 115): matches like a plain ball of its colour.
class KolvTypedBomb : public KolvBall {
    QZ_DECLARE_CLASS(KolvTypedBomb)
public:
    KolvTypedBomb() : KolvTypedBomb(nullptr, 101, 1) {}
    // `initWithBoard:andType:andMatchType:`.
    KolvTypedBomb(QZNode* board, unsigned type, unsigned matchType);
    // Its cell is removed once more, then blasts around it.
    void onRemove() override;
};

// A rocket of a colour (201 to 515): matches like a plain ball of its colour;
// direction 1 horizontal, 2 vertical, 3 diagonal, 4 anti-diagonal.
class KolvTypedRocket : public KolvBall {
    QZ_DECLARE_CLASS(KolvTypedRocket)
public:
    KolvTypedRocket() : KolvTypedRocket(nullptr, 201, 1, 1) {}
    // `initWithBoard:andType:andMatchType:andDirection:`.
    KolvTypedRocket(QZNode* board, unsigned type, unsigned matchType, unsigned direction);
    unsigned direction() const { return kind().direction(); }
    // Two rockets by its direction, then its cell is removed once more.
    void onRemove() override;
};

// Ends a fall or a swap: clears the cell's target mark, enables it, the
// cell takes the ball (the given one, or else the node that runs the
// action), which is placed at (0, 0) and receives moveEnd.
class KolvPlaceBallAtCell : public QZActionInstant {
    QZ_DECLARE_CLASS(KolvPlaceBallAtCell)
public:
    KolvPlaceBallAtCell() = default;
    KolvPlaceBallAtCell(KolvCell* cell, KolvBall* ball);
    ~KolvPlaceBallAtCell() override;
    static QZRef<KolvPlaceBallAtCell> actionWithCellAndBall(KolvCell* cell, KolvBall* ball);
    static QZRef<KolvPlaceBallAtCell> actionWithCell(KolvCell* cell);
    void execute() override;

private:
    QZRef<KolvCell> cell_;
    QZRef<KolvBall> ball_;
};
