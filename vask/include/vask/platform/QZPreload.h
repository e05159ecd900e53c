// Preload lists: a property-list array of data paths
// (docs/formats/preload-lists.md) loaded before a scene is shown, so that
// its first frames read from memory.
//
// Each entry goes where the engine keeps it: pictures (".png", ".jpg",
// ".jpeg") through QZResourceManager::getImage, sprite files
// (".sprite.xml") and scene, node and effect files (other ".xml") into the
// parse cache, sounds (".ogg", ".wav") through the audio manager. An entry
// found nowhere, of a kind the engine does not keep, or that is not text,
// gives one log line and is skipped. The engine installs QZPreloadList as
// the director's default preload handler.
#pragma once

#include <string>

struct QZPreloadResult {
    int loaded = 0;   // entries now in memory
    int skipped = 0;  // missing, broken or unknown entries (each logged)
};

// Loads every entry of the list file (found through the resource manager);
// a missing or broken list is logged and loads nothing. Between entries the
// director keeps the loading scene drawn.
QZPreloadResult QZPreloadList(const std::string& listPath);
