// What the scenes of a part (board levels, jigsaws) share when they report,
// play music, keep the saved game and the player's results, show their
// holders and leave for the main menu.
#pragma once

#include <cstdint>
#include <string>

#include "vask/core/QZValue.h"

class GamePart;
class QZNode;
class QZUser;

// Analytics: a copy of the parameters (none: an empty dictionary) with
// "gamePartID" and "level_uid" (the part's number as text) added when there
// is a part, sent to the analytics log.
void PartSceneLogEvent(const GamePart* part, const std::string& name, const QZDictionary* parameters = nullptr);

// Building analytics parameters: the value under the key; a whole number;
// the text of an object (empty unless it is a string).
void PartScenePut(QZDictionary* d, const char* key, const QZRef<QZObject>& value);
QZRef<QZObject> PartSceneNumber(int64_t v);
std::string PartSceneText(const QZObject* o);

// The player's dictionary option under the key ("levelResults",
// "artifacts"); an empty one is stored (with a log line when something of
// another kind was there) when it is absent or not a dictionary.
QZRef<QZDictionary> PartSceneUserDictionary(QZUser* user, const char* key);

// The scene's child of that name (when there is one) shown and enabled, or
// hidden and disabled.
void PartSceneShowChild(QZNode* scene, const char* name, bool on);

// The three shared tracks, the part's own track preferred when it is one of
// them, the episode's track appended four times when it has one; the list is
// set on the audio manager and the preferred track (or a random one) plays.
void PartSceneStartMusic(const GamePart* part);

// The selected player's "savedGame" dictionary (none without a player or
// saved game, or when the option is not a dictionary).
QZRef<QZDictionary> PartSceneSavedGame();
// Marks the selected player's saved game (when there is one) as belonging to
// the named scene ("exitScene").
void PartSceneMarkSavedGame(const char* exitScene);
// Removes the selected player's saved game.
void PartSceneRemoveSavedGame();

// The per-frame work of the part ends (scheduler targets, the life
// manager's schedule again, running actions), and the main menu's preload
// list loads behind the loading scene with an empty tip.
void PartScenePreloadMain();
// The main menu (registered as "MainMenuScene") is shown, then sent the
// opening operation (none for ""); without the class: a log line, nothing shown.
void PartSceneShowMainMenu(const std::string& openingOperation);
// The opening operation of the main menu after a part ends: the part's
// episode's levels (made the selected episode) when the episode is not
// completed and the part is not 0 — unless `rewardsFirst` and an
// achievement has a reward waiting, which gives "" — else the map.
std::string PartSceneMenuAfterPart(const GamePart* part, bool rewardsFirst);
// After the main menu is shown: its "showRateOrInterstitialAd:" with when
// ("after_exit", "after_win", "after_lose") when it answers it.
void PartSceneAfterLeaving(const char* when);
