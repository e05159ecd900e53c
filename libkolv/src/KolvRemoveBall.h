// A delayed removal: the cell's board removes its ball, then the cell is
// enabled. A cell that a reset has let go is left alone.
#pragma once

#include "vask/scene/QZAction.h"

class KolvCell;

class KolvRemoveBall : public QZActionInstant {
    QZ_DECLARE_CLASS(KolvRemoveBall)
public:
    KolvRemoveBall() = default;
    // `initWithCell:`: keeps the cell.
    explicit KolvRemoveBall(KolvCell* cell);
    static QZRef<KolvRemoveBall> actionWithCell(KolvCell* cell);
    void execute() override;

private:
    QZRef<KolvCell> cell_;
};
