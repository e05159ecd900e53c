// Small helpers the main menu's test programs share.
#pragma once

#include <fstream>
#include <string>

#include "vask/services/QZAnalytics.h"

// How many lines of the analytics log name that event.
inline int analyticsLines(const std::string& event) {
    std::ifstream in(QZAnalytics::logPath());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("\"" + event + "\"") != std::string::npos;
    return n;
}
