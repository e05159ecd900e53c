// art: draws the game's pictures from code and writes them, with the sprite
// and effect files that use them, under a data folder:
//   data/gfx/balls/…        balls of every kind and colour, their sprite files
//   data/gfx/board/…        cell pieces, obstacles, frame, highlights, hints
//   data/gfx/effects/…      effect pictures; data/effects/*.xml the effects
//   data/gfx/ui/…           buttons, panels, icons, power-ups
//   data/gfx/backgrounds/…  backgrounds (1024 x 768) with their node files
//   data/gfx/map/…, data/gfx/splash/…, data/gfx/icon.png
//
// Usage: art <data root>   (the folder that holds "data/")
//
// Everything is deterministic: the same program writes the same files.
#include <SDL_image.h>

#include <cstdio>

#include "Art.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: art <data root>\n");
        return 2;
    }
    IMG_Init(IMG_INIT_JPG | IMG_INIT_PNG);
    art::Output out;
    out.root = argv[1];
    art::drawBalls(out);
    art::drawBoard(out);
    art::drawEffects(out);
    art::drawInterface(out);
    art::drawScenery(out);
    art::drawArtifacts(out);
    IMG_Quit();
    if (!out.ok) {
        std::fprintf(stderr, "art: could not write the content\n");
        return 1;
    }
    std::printf("art: %zu files written\n", out.written.size());
    return 0;
}
