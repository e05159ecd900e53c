// The nodes of the game's scene that the board library looks up by name, in
// one place: the board and the board controller find them through
// KolvSceneNode, and the game's content check asks its scene file for them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QZNode;

// "turns", "highlights", "selection_marker", "artifactCnt",
// "low_timer_container", the three power-up buttons and their hints.
const std::vector<std::string>& KolvRequiredSceneNodes();

// The node of that name in the scene (none for no scene). A required name
// that the scene lacks is logged once; other names are looked up quietly.
QZNode* KolvSceneNode(const QZNode* scene, std::string_view name);
