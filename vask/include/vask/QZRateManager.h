// Asking the player to rate the game. There is no rating service on this
// system: rate writes a log line and nothing else.
#pragma once

#include "vask/QZObject.h"
#include "vask/QZRegistry.h"

class QZRateManager : public QZObject {
    QZ_DECLARE_CLASS(QZRateManager)
public:
    QZRateManager() = default;
    static void rate();
};
