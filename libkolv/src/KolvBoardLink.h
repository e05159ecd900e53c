// How a cell or a ball holds its board: the node weakly, and its rules side
// (KolvCellBoard) worked out once when the board is set instead of by a
// cross cast at every ask, which was a good part of a refill. Both read none
// once the board is gone or being freed, as the weak reference does.
#pragma once

#include "vask/core/QZObject.h"
#include "vask/scene/QZNode.h"

class KolvCellBoard;

class KolvBoardLink {
public:
    KolvBoardLink& operator=(QZNode* board);
    QZNode* node() const { return node_.get(); }
    KolvCellBoard* hooks() const { return node_.get() ? hooks_ : nullptr; }

private:
    QZWeak<QZNode> node_;
    KolvCellBoard* hooks_ = nullptr;
};
