// The configuration store: values by dotted path ("prices.hammer",
// "gameplay.powerups.rocket", "levelLimits") from the property list
// "data/config.plist", found through the resource manager and read on first
// use (and again after the data paths change). Every step of a path names a
// key of a dictionary.
//
// A missing or broken file is a log line and an empty configuration: every
// path then reads 0 or nothing.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDictionary;

class QZConfig : public QZObject {
    QZ_DECLARE_CLASS(QZConfig)
public:
    // The configuration file, relative to the data paths.
    static constexpr const char* kFileName = "data/config.plist";

    // The value at the path, or none.
    static QZRef<QZObject> valueForPath(const std::string& path);
    // The whole number at the path (numbers and numeric texts; reals are
    // truncated, values beyond 32 bits are limited with a log line); 0 when
    // absent or not a number.
    static int intValueForPath(const std::string& path);
    // The real number at the path; 0 when absent or not a number.
    static float floatValueForPath(const std::string& path);

    // Replaces the configuration with the file's (false, with a log line and
    // an empty configuration, when it cannot be read as a dictionary).
    static bool loadFromFile(const std::string& fullPath);
    // Replaces the configuration with this dictionary (tests).
    static void setRoot(QZDictionary* root);
    // Forgets the configuration; the next use reads the file again.
    static void reset();
};
