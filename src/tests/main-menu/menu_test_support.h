// Small helpers the main menu's test programs share.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "vask/services/QZAnalytics.h"

// How many lines of the analytics log name that event.
inline int analyticsLines(const std::string& event) {
    std::ifstream in(QZAnalytics::logPath());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find("\"" + event + "\"") != std::string::npos;
    return n;
}

// The analytics log's lines of that event, in order.
inline std::vector<std::string> analyticsEvents(const std::string& event) {
    std::vector<std::string> found;
    std::ifstream in(QZAnalytics::logPath());
    for (std::string line; std::getline(in, line);)
        if (line.find("\"event\":\"" + event + "\"") != std::string::npos) found.push_back(line);
    return found;
}
