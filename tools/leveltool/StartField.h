// A level's start field drawn from a seed: every playing cell that can hold
// a ball and has no preplaced one gets a plain colour, drawn with the
// level's generation weights, so that the field holds no line and offers at
// least one swap that makes one. The drawing is the same on every machine
// (a fixed generator and integer draws), so a level text that asks for a
// start field always gives the same level file.
#pragma once

#include <cstdint>
#include <string>

class QZDictionary;

// Fills the empty playing cells of the level's "preplaced_balls" layer (in
// the level-file dictionary, as LevelTextToLevel makes it) from the seed.
// Cells with a crate and cells that already hold a preplaced ball are kept
// as they are; the colours are the plain ball types of "probs" with a
// positive weight and no delay. False, with the reason in error, when the
// level has no such colour or no drawing within the attempts meets the rules.
bool DrawStartField(QZDictionary& level, uint32_t seed, std::string& error);

// The rules the start field is drawn to, checked on a level-file dictionary:
// no line stands on the field and at least one swap of two balls makes one.
// Empty when they hold, else what breaks them.
std::string StartFieldFault(const QZDictionary& level);
