// Where the game's content lives, found from the program's own place so the
// game runs from any working directory. A program in its build tree finds
// the source tree it was built from: the build writes kBuildContentNote
// beside it, naming that tree (installing copies the program, not the note).
// Otherwise, and when the named tree holds no content (moved or removed):
// the program's folder, or the nearest folder above it, that holds
// "data/config.plist" (a build tree inside the source tree finds the source
// tree's content); at each folder, its "share/<kGameAppDirName>/" is tried
// after it, so an installed program ("<prefix>/bin/game") finds its content
// in "<prefix>/share/<kGameAppDirName>/".
//
// The start-up adds the root to the end of the data paths (after the paths
// read from the working directory), so files in the working directory still
// come first and the working directory itself is never changed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The game's own name for its folders (content, players, purchases).
inline constexpr const char* kGameAppDirName = "OrvennaTavuBelmark";
// The file beside a program in its build tree whose first line is the
// source tree's folder.
inline constexpr const char* kBuildContentNote = "content-root.txt";
// A file every content folder holds.
inline constexpr const char* kGameContentMarker = "data/config.plist";

// The content folder for a program at that path; empty when none is found.
std::filesystem::path GameDataRootFor(const std::filesystem::path& programPath);
// The content folder of the running program; empty when none is found.
std::filesystem::path GameDataRoot();
// The data paths that reach the root: its locale folder ("<root>/ldata/<xx>/")
// and the root itself ("<root>/"); none when the root is empty or is the
// working directory (the relative paths reach it already).
std::vector<std::string> GameDataRootPaths(const std::filesystem::path& root, const std::string& locale);
// True when one of the data paths (relative ones from the working
// directory), or the working directory itself, holds kGameContentMarker.
bool GameContentReachable(const std::vector<std::string>& dataPaths);
