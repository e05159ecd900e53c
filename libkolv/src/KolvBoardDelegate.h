// What the running board (and its power-ups) tell the screen that shows it
// (the game scene).
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class KolvBoardDelegate : public QZObject {
    QZ_DECLARE_CLASS(KolvBoardDelegate)
public:
    // The named power-up ("hammer", "remcolor", "rocket") filled and gave the
    // player one.
    virtual void powerupReady(const std::string& name) = 0;
    virtual void win() = 0;
    virtual void lose() = 0;
    virtual void reset() = 0;
};
