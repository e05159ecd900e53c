// Shared parts of the art tool: where files go, and the sprite and effect
// file writers. Each Draw*.cpp adds one group of pictures.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Paint.h"

namespace art {

using namespace paint;

constexpr int kCell = 54;  // a board cell, in points and pixels

// Collects the written files; a failed write makes `ok` false.
struct Output {
    std::filesystem::path root;  // the folder that holds "data/"
    bool ok = true;
    std::vector<std::string> written;  // relative paths, in writing order

    // Writes a picture at the path relative to the root (".png" or ".jpg").
    void image(const Canvas& c, const std::string& rel, int jpegQuality = 85);
    // Writes a text file (sprite, effect, node, property list).
    void text(const std::string& rel, const std::string& content);
};

// One animation of a sprite file.
struct Animation {
    std::string name;
    std::vector<std::string> frames;  // picture paths as the game names them
    int fps = 10;
    bool loop = true;
};
// The text of a sprite file of the given size with its animations (the
// first is the default).
std::string spriteFile(int width, int height, const std::vector<Animation>& animations);

// The groups.
void drawBalls(Output& out);
void drawBoard(Output& out);
void drawEffects(Output& out);
void drawInterface(Output& out);
void drawScenery(Output& out);
void drawArtifacts(Output& out);

// Ball shapes shared with the interface (task pictures, icons): colour 1..6.
RGBA ballColour(int colour);
Shape ballShape(int colour, double cx, double cy, double r);
// Draws the plain ball of a colour centred at (cx, cy) with radius r.
void paintBall(Canvas& cv, int colour, double cx, double cy, double r);

}  // namespace art
