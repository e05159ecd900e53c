// The content tools (tools/art, tools/sound): a fresh run writes exactly the
// committed files (so their output is deterministic and the committed
// content is up to date), every written picture and sound loads through
// SDL_image / SDL_mixer, and every file that the written sprite and effect
// files name, and every fixed content path the board library names, exists.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vask/core/QZPlist.h"
#include "vask/core/QZValue.h"

namespace fs = std::filesystem;

namespace {

const fs::path kSource = QZ_SOURCE_DIR;

std::string readFile(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

// Runs a tool into a fresh folder of its own (other test runs on the
// machine use their own) and gives the folder.
fs::path runTool(const std::string& tool, const std::string& name) {
    std::string pattern = (fs::temp_directory_path() / ("qz_content_tools_" + name + "_XXXXXX")).string();
    const char* made = mkdtemp(pattern.data());
    EXPECT_NE(made, nullptr) << pattern;
    const fs::path dir = made ? made : pattern;
    const std::string command = "\"" + tool + "\" \"" + dir.string() + "\" > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return dir;
}

std::vector<fs::path> filesUnder(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        if (e.is_regular_file()) out.push_back(fs::relative(e.path(), dir));
    std::sort(out.begin(), out.end());
    return out;
}

bool isPicture(const fs::path& p) { return p.extension() == ".png" || p.extension() == ".jpg"; }

// The picture as RGBA pixels, or empty when it does not load.
std::vector<uint8_t> pixels(const fs::path& p, int* w, int* h) {
    SDL_Surface* loaded = IMG_Load(p.string().c_str());
    if (!loaded) return {};
    SDL_Surface* s = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!s) return {};
    *w = s->w, *h = s->h;
    std::vector<uint8_t> out(static_cast<std::size_t>(s->w) * s->h * 4);
    for (int y = 0; y < s->h; ++y)
        std::memcpy(&out[static_cast<std::size_t>(y) * s->w * 4], static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                    static_cast<std::size_t>(s->w) * 4);
    SDL_FreeSurface(s);
    return out;
}

class ContentTools : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_EQ(SDL_Init(SDL_INIT_AUDIO), 0) << SDL_GetError();
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        Mix_Init(MIX_INIT_OGG);
        ASSERT_EQ(Mix_OpenAudio(22050, AUDIO_S16SYS, 1, 1024), 0) << Mix_GetError();
    }
    static void TearDownTestSuite() {
        Mix_CloseAudio();
        Mix_Quit();
        IMG_Quit();
        SDL_Quit();
    }
};

// A fresh run against the committed files: pictures by their pixels (the
// PNG and JPEG libraries may pack the same pixels differently), every other
// file byte for byte.
void expectSameAsCommitted(const fs::path& fresh) {
    const auto files = filesUnder(fresh);
    ASSERT_FALSE(files.empty());
    for (const fs::path& rel : files) {
        const fs::path committed = kSource / rel;
        ASSERT_TRUE(fs::exists(committed)) << rel << " is written by the tool but not committed";
        if (isPicture(rel)) {
            int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
            const auto a = pixels(fresh / rel, &w1, &h1), b = pixels(committed, &w2, &h2);
            ASSERT_FALSE(a.empty()) << rel << ": " << IMG_GetError();
            EXPECT_TRUE(w1 == w2 && h1 == h2 && a == b) << rel << " differs from the committed picture";
        } else {
            EXPECT_EQ(readFile(fresh / rel), readFile(committed)) << rel << " differs from the committed file";
        }
    }
}

TEST_F(ContentTools, ArtToolWritesTheCommittedFilesAndEveryPictureLoads) {
    const fs::path fresh = runTool(ART_TOOL, "art");
    expectSameAsCommitted(fresh);
    int pictures = 0;
    for (const fs::path& rel : filesUnder(fresh)) {
        if (!isPicture(rel)) continue;
        SDL_Surface* s = IMG_Load((kSource / rel).string().c_str());
        ASSERT_NE(s, nullptr) << rel << ": " << IMG_GetError();
        EXPECT_GT(s->w, 0);
        SDL_FreeSurface(s);
        ++pictures;
    }
    EXPECT_GT(pictures, 0);
    fs::remove_all(fresh);
}

// A round button's gloss stays on its face: above the circle (where no
// shadow reaches) every pixel is transparent.
TEST_F(ContentTools, RoundButtonsShowNothingAboveTheirCircle) {
    for (const char* name : {"round", "round_disabled", "hammer", "rocket", "remcolor", "shop", "pause", "help"}) {
        const fs::path path = kSource / "data/gfx/ui" / (std::string(name) + ".png");
        int w = 0, h = 0;
        const std::vector<uint8_t> px = pixels(path, &w, &h);
        ASSERT_FALSE(px.empty()) << path;
        // The face: a circle in the picture less the 3 pixels of shadow below.
        const double cx = (w - 1) / 2.0, cy = (h - 3) / 2.0, r = (w - 1) / 2.0;
        int outside = 0;
        for (int y = 0; y < h * 3 / 10; ++y)
            for (int x = 0; x < w; ++x)
                if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) > r + 1 && px[(static_cast<std::size_t>(y) * w + x) * 4 + 3] != 0)
                    ++outside;
        EXPECT_EQ(outside, 0) << name;
    }
}

TEST_F(ContentTools, SoundToolWritesTheCommittedFilesAndEverySoundLoads) {
    const fs::path fresh = runTool(SOUND_TOOL, "sound");
    expectSameAsCommitted(fresh);
    for (const fs::path& rel : filesUnder(fresh)) {
        const std::string path = (kSource / rel).string();
        Mix_Chunk* chunk = Mix_LoadWAV(path.c_str());
        ASSERT_NE(chunk, nullptr) << rel << ": " << Mix_GetError();
        EXPECT_GT(chunk->alen, 0u) << rel;
        Mix_FreeChunk(chunk);
        if (rel.string().rfind("data/music/", 0) == 0) {
            Mix_Music* music = Mix_LoadMUS(path.c_str());
            EXPECT_NE(music, nullptr) << rel << ": " << Mix_GetError();
            if (music) Mix_FreeMusic(music);
        }
    }
    fs::remove_all(fresh);
}

// Every image="…" and file="…" in the sprite files and effect files (and
// the background node files) names a file that exists.
TEST_F(ContentTools, EveryFileNamedBySpritesAndEffectsExists) {
    const std::regex attribute(R"re((?:image|file)="([^"]+)")re");
    int checked = 0;
    for (const auto& e : fs::recursive_directory_iterator(kSource / "data")) {
        const std::string name = e.path().filename().string();
        const std::string parent = e.path().parent_path().string();
        const bool sprite = name.size() > 11 && name.ends_with(".sprite.xml");
        const bool effect = parent.find("/data/effects") != std::string::npos && name.ends_with(".xml");
        const bool background = parent.ends_with("/data/partials/backgrounds");
        if (!e.is_regular_file() || !(sprite || effect || background)) continue;
        const std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), attribute), end; m != end; ++m) {
            EXPECT_TRUE(fs::exists(kSource / (*m)[1].str())) << e.path() << " names the missing " << (*m)[1];
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

// The board library names its content by fixed paths and by formats over
// the ball codes: each of them exists.
TEST_F(ContentTools, EveryPathTheBoardLibraryNamesExists) {
    const std::regex literal(R"re("(data/(?:effects|gfx|sfx)/[^"%]+\.(?:xml|png|ogg))")re");
    std::set<std::string> paths;
    for (const auto& e : fs::recursive_directory_iterator(kSource / "libkolv/src")) {
        if (!e.is_regular_file()) continue;
        const std::string text = readFile(e.path());
        for (std::sregex_iterator m(text.begin(), text.end(), literal), end; m != end; ++m) paths.insert((*m)[1]);
    }
    ASSERT_FALSE(paths.empty());
    // Every ball code of the shipped colours 1 to 6: its sprite and its removal effects.
    std::vector<int> codes = {16, 52, 53, 56, 57, 58, 59, 66, 67, 68, 70, 71, 72, 73, 74, 75, 76, 77, 78};
    for (int colour = 1; colour <= 6; ++colour)
        for (int kind = 0; kind <= 5; ++kind) codes.push_back(kind * 100 + colour);
    for (int code : codes) {
        paths.insert("data/gfx/balls/" + std::to_string(code) + ".sprite.xml");
        paths.insert("data/effects/remove_ball" + std::to_string(code) + ".xml");
        paths.insert("data/effects/remove_ball" + std::to_string(code) + "_t.xml");
    }
    paths.insert("data/gfx/balls/0.sprite.xml");
    paths.insert("data/effects/remove_ball0.xml");
    for (int v = 1; v <= 3; ++v) {
        paths.insert("data/gfx/board/ice_" + std::to_string(v) + ".sprite.xml");
        paths.insert("data/gfx/board/crate_" + std::to_string(v) + ".sprite.xml");
    }
    paths.insert("data/gfx/board/stone_1.sprite.xml");
    for (const std::string& p : paths) EXPECT_TRUE(fs::exists(kSource / p)) << p << " is missing";
}


// Every artifact of the shipped table has every picture, sprite file and
// effect the board names for it.
TEST_F(ContentTools, EveryArtifactHasItsFiles) {
    QZRef<QZObject> root = QZPlistReadFile((kSource / "data/artifacts.plist").string());
    auto* list = dynamic_cast<QZArray*>(root.get());
    ASSERT_NE(list, nullptr) << "data/artifacts.plist is an array";
    ASSERT_GT(list->count(), 0u);
    for (std::size_t i = 0; i < list->count(); ++i) {
        auto* entry = list->objectAtIndexAs<QZDictionary>(i);
        ASSERT_NE(entry, nullptr);
        ASSERT_NE(entry->stringForKey("ID"), nullptr);
        const std::string id = entry->stringForKey("ID")->str();
        QZArray* parts = entry->arrayForKey("parts");
        ASSERT_TRUE(parts && parts->count() > 0) << id;
        std::vector<std::string> paths = {"data/gfx/artifacts/" + id + ".png", "data/gfx/artifacts/" + id + "_s.png",
                                          "data/gfx/artifacts_large/" + id + ".png",
                                          "data/effects/hidden_artifacts/" + id + ".xml"};
        for (std::size_t p = 0; p < parts->count(); ++p) {
            auto* part = parts->objectAtIndexAs<QZString>(p);
            ASSERT_NE(part, nullptr) << id;
            paths.push_back("data/gfx/artifacts/" + id + "_" + part->str() + ".png");
            paths.push_back("data/gfx/artifacts/" + id + "_" + part->str() + "_s.png");
            paths.push_back("data/gfx/balls/artifacts/" + id + "_p" + std::to_string(p) + ".sprite.xml");
            paths.push_back("data/effects/items/remove_" + id + "_p" + std::to_string(p) + ".xml");
        }
        for (const std::string& path : paths) EXPECT_TRUE(fs::exists(kSource / path)) << path << " is missing";
    }
}

}  // namespace
