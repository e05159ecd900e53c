// The start-up: configures the board library, the engine and the purchase
// manager in their fixed order, opens the window, starts the title music,
// shows the splash scene and runs the main loop.
//
// Returns 0 once the main loop has returned. When the window cannot be
// opened (a director that is not headless is left without a back end) it
// logs why and returns kExitNoWindow without running anything; when the
// content is found nowhere it says so in one line and returns
// kExitNoContent before the window opens.
#pragma once

#include <string>
#include <vector>

inline constexpr int kExitNoWindow = 1;
// No data path reaches the content: one line says so and nothing is opened.
inline constexpr int kExitNoContent = 2;
// The task slots of the game scene: a level shows at most this many objectives.
inline constexpr unsigned kGameActiveTaskSlots = 5;

int real_main();

// The data paths of the start-up: the locale folder, then either the entries
// of "paths.plist" in the working directory (when the file exists; a file
// that is not an array adds none) or the two variant folders, then the
// content root's paths (see DataRoot.h).
std::vector<std::string> GameStartupDataPaths(const std::string& locale);
