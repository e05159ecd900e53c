// The end of a kept swap: the cells of the lines the trial found are enabled
// again, two special balls may detonate each other, the cell moved into
// becomes the last turn cell, and the board finishes the move.
#pragma once

#include <vector>

#include "vask/scene/QZAction.h"

class KolvCell;

class KolvFinishSwapActionNew : public QZActionInstant {
    QZ_DECLARE_CLASS(KolvFinishSwapActionNew)
public:
    KolvFinishSwapActionNew() = default;
    // `initWithSwapUnlockList:andCellA:andCellB:`: keeps the three.
    KolvFinishSwapActionNew(std::vector<QZRef<KolvCell>> unlockList, KolvCell* cellA, KolvCell* cellB);
    static QZRef<KolvFinishSwapActionNew> initWithSwapUnlockListAndCellAAndCellB(std::vector<QZRef<KolvCell>> list,
                                                                                 KolvCell* cellA, KolvCell* cellB);
    void execute() override;

private:
    std::vector<QZRef<KolvCell>> unlockList_;
    QZRef<KolvCell> cellA_;
    QZRef<KolvCell> cellB_;
};
