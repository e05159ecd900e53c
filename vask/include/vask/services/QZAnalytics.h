// Analytics events, kept locally: each event is one line appended to
// "analytics.log" in the per-user data folder (QZUserManager's
// storageDirectory). Nothing is sent anywhere.
//
// A line is a JSON object: {"event":"<name>","parameters":{...}} with the
// parameters in key order; texts are JSON strings, booleans true/false,
// whole numbers as such, reals in their shortest exact form, arrays and
// dictionaries nested, anything else as its "%@" text. The same event thus
// always gives the same line. Only the name and the given parameters are
// written.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDictionary;

class QZAnalytics : public QZObject {
    QZ_DECLARE_CLASS(QZAnalytics)
public:
    static constexpr const char* kLogFile = "analytics.log";

    // `logEvent:`
    static void logEvent(const std::string& name);
    // `logEvent:withParameters:` (none is the same as no parameters).
    static void logEventWithParameters(const std::string& name, const QZDictionary* parameters);

    // The line an event is written as (without the line end).
    static std::string lineForEvent(const std::string& name, const QZDictionary* parameters);
    // Full path of the log file.
    static std::string logPath();
};
