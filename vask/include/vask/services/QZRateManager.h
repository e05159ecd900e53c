// Asking the player to rate the game. There is no rating service on this
// system: rate writes a log line and nothing else.
#pragma once

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZRateManager : public QZObject {
    QZ_DECLARE_CLASS(QZRateManager)
public:
    QZRateManager() = default;
    static void rate();
};
