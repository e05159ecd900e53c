// The end of a swap that swung back: the board's end-of-move handling.
#pragma once

#include "vask/scene/QZAction.h"

class KolvBoard;

class KolvFinishUnresultativeSwapAction : public QZActionInstant {
    QZ_DECLARE_CLASS(KolvFinishUnresultativeSwapAction)
public:
    KolvFinishUnresultativeSwapAction() = default;
    // `initWithBoard:`: keeps the board.
    explicit KolvFinishUnresultativeSwapAction(KolvBoard* board);
    static QZRef<KolvFinishUnresultativeSwapAction> actionWithBoard(KolvBoard* board);
    void execute() override;

private:
    QZRef<QZObject> board_;
};
