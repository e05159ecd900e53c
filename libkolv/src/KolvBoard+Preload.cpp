// KolvBoard: the files a level may meet while it plays. They are read when
// the level is set up and kept for the scene's life, so a cascade never
// waits for the disk. A file named here that the game does not ship costs
// one look-up at set-up and nothing after.
#include <string>
#include <vector>

#include "KolvArtifact.h"
#include "KolvBoard.h"
#include "vask/core/QZFormat.h"
#include "vask/platform/QZFont.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"

namespace {

// Effects, sprites and pictures named by the board, its cells and balls.
constexpr const char* kPlayFiles[] = {
    "data/effects/activate_hammer.xml",
    "data/effects/activate_rc.xml",
    "data/effects/activate_rocket.xml",
    "data/effects/artefact_ready.xml",
    "data/effects/ball_score.xml",
    "data/effects/click.xml",
    "data/effects/click_lock.xml",
    "data/effects/explode.xml",
    "data/effects/explode_big.xml",
    "data/effects/explode_very_big.xml",
    "data/effects/fall.xml",
    "data/effects/grow_vine.xml",
    "data/effects/lightning_sound.xml",
    "data/effects/pw_remove_color_step.xml",
    "data/effects/pwr_bomb.xml",
    "data/effects/pwr_rocket.xml",
    "data/effects/remcolor.xml",
    "data/effects/remove.xml",
    "data/effects/remove_big.xml",
    "data/effects/remove_big_sound.xml",
    "data/effects/remove_crate_s.xml",
    "data/effects/remove_crate_s2.xml",
    "data/effects/remove_crate_w.xml",
    "data/effects/remove_epic.xml",
    "data/effects/remove_epic_sound.xml",
    "data/effects/remove_ice.xml",
    "data/effects/remove_snow.xml",
    "data/effects/remove_target.xml",
    "data/effects/remove_vine.xml",
    "data/effects/swap.xml",
    "data/effects/swap_unres.xml",
    "data/effects/unlock.xml",
    "data/effects/unlock2.xml",
    "data/gfx/board/artifact_hl.sprite.xml",
    "data/gfx/board/hint.sprite.xml",
    "data/gfx/board/plate_hl.sprite.xml",
    "data/gfx/hammer.sprite.xml",
    "data/gfx/remcolor.sprite.xml",
    "data/gfx/rocket.sprite.xml",
};

// Variants a cell or ball picks at random.
constexpr const char* kVariantFiles[] = {"data/gfx/board/crate_%i.sprite.xml", "data/gfx/board/stone_%i.sprite.xml",
                                         "data/gfx/board/ice_%i.sprite.xml"};
constexpr int kMaxVariant = 3;

// Every type code a ball can carry: plain colours, the special kinds, typed
// bombs (101 to 115) and typed rockets (201 to 515).
std::vector<unsigned> ballTypes() {
    std::vector<unsigned> types;
    for (unsigned t = 0; t <= 16; ++t) types.push_back(t);
    for (unsigned t : {52u, 53u, 56u, 57u, 58u, 59u, 66u, 67u, 68u}) types.push_back(t);
    for (unsigned t = 70; t <= 78; ++t) types.push_back(t);
    for (unsigned hundreds = 1; hundreds <= 5; ++hundreds)
        for (unsigned colour = 1; colour <= 15; ++colour) types.push_back(hundreds * 100 + colour);
    return types;
}

}  // namespace

void KolvBoard::preloadPlayFiles() const {
    std::vector<std::string> files(std::begin(kPlayFiles), std::end(kPlayFiles));
    for (const char* pattern : kVariantFiles)
        for (int i = 1; i <= kMaxVariant; ++i) files.push_back(QZFormat(pattern, i));
    for (unsigned type : ballTypes()) {
        files.push_back(QZFormat("data/gfx/balls/%i.sprite.xml", static_cast<int>(type)));
        files.push_back(QZFormat("data/effects/remove_ball%i.xml", static_cast<int>(type)));
    }
    if (artifact_ && KolvArtifactIDIsSafe(artifact_->ID())) {
        const std::string id = artifact_->ID();
        files.push_back(QZFormat("data/effects/hidden_artifacts/%@.xml", id));
        for (unsigned part = 0; part < artifact_->partsCount(); ++part) {
            files.push_back(QZFormat("data/gfx/balls/artifacts/%@_p%i.sprite.xml", id, static_cast<int>(part)));
            files.push_back(QZFormat("data/effects/items/remove_%@_p%i.xml", id, static_cast<int>(part)));
        }
    }
    QZPreloadContentFiles(files);
    // The settings and achievement tables, and the font, are read on first use.
    QZFontPath();
    QZConfig::valueForPath("");
    QZAchievementManager::sharedManager()->achievements();
}
