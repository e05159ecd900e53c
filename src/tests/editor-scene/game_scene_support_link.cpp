// The editor tests reuse the game scene tests' engine fixture.
#include "../game-scene/game_scene_support.cpp"
