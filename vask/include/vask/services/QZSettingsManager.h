// Engine settings.
//
// Developer mode is off unless the environment variable QZ_DEVMODE is "1"
// or the configuration value "settings.devmode" is a non-zero number.
#pragma once

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZSettingsManager : public QZObject {
    QZ_DECLARE_CLASS(QZSettingsManager)
public:
    QZSettingsManager() = default;
    // Created on first use, never freed.
    static QZSettingsManager* sharedManager();

    bool devmode() const;
    // Kept for the start-up sequence; every texture is RGBA in this engine.
    void setForceRGBA(bool force) { forceRGBA_ = force; }
    bool forceRGBA() const { return forceRGBA_; }

private:
    bool forceRGBA_ = false;
};
