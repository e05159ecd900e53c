// The readable text form of a level file, for authoring levels and test
// fixtures (layout in docs/formats/level-text.md): a header of "key: value"
// lines for the mode, background, revision, level options, generation tables
// and objectives, then one named 17 x 12 grid per layer that is not all 0.
//
// LevelTextToLevel(LevelTextFromLevel(level)) holds the same level, and
// LevelTextFromLevel(LevelTextToLevel(text)) gives back text that is already
// in the canonical form (as the writer lays it out) unchanged.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"

class QZDictionary;
class KolvLevelData;

// The level-file dictionary the text describes; none when the text is not a
// valid level text, with the reason ("line N: ...") in error.
QZRef<QZDictionary> LevelTextToLevel(std::string_view text, std::string& error);

// The canonical text of a level read from its file. Parts of the file that
// the text form does not hold are listed in warnings (and left out).
std::string LevelTextFromLevel(const KolvLevelData& level, std::vector<std::string>& warnings);
