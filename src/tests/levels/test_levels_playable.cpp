// Every shipped board level, as the journey lists it, is sound and winnable:
// its objectives fit the task slots, it asks for nothing the board cannot
// show or count, and a greedy player with a little randomness wins it within
// its configured limit in at least one of many seeded playthroughs. The win
// rate of every level is printed as a table, episode by episode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "level_player.h"
#include "game/GameEpisode.h"
#include "game/GamePart.h"
#include "game/flow/GameFlowManager.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZResourceManager.h"
#include "vask/services/QZConfig.h"

namespace {

// A level's name in "levelLimits": its file name without folder and ".xml".
std::string levelName(const std::string& file) {
    const auto slash = file.rfind('/');
    std::string name = slash == std::string::npos ? file : file.substr(slash + 1);
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".xml") == 0) name.resize(name.size() - 4);
    return name;
}

// Playthroughs per level: a fixed budget shared by the shipped levels (so
// the test's time stays the same as levels are added), between the least
// and the most a level gets; KOLV_LEVEL_PLAYS overrides (a longer local run).
int playsPerLevel(std::size_t levels) {
    const char* env = std::getenv("KOLV_LEVEL_PLAYS");
    if (const int n = env ? std::atoi(env) : 0; n > 0) return n;
    const int share = static_cast<int>(LevelPlayer::kPlayBudget / std::max<std::size_t>(levels, 1));
    return std::clamp(share, LevelPlayer::kMinPlays, LevelPlayer::kMaxPlays);
}

// KOLV_LEVELS (a local tuning run): only the levels whose names start with
// one of its comma-separated prefixes are played; unset, all of them.
bool levelChosen(const std::string& name) {
    const char* env = std::getenv("KOLV_LEVELS");
    if (!env || !*env) return true;
    const std::string list = env;
    for (std::size_t b = 0; b <= list.size();) {
        std::size_t e = list.find(',', b);
        if (e == std::string::npos) e = list.size();
        if (e > b && name.compare(0, e - b, list, b, e - b) == 0) return true;
        b = e + 1;
    }
    return false;
}

class LevelsTest : public LevelPlayerTest {};

// What a level file may not ask for, checked on the level as the game reads it.
std::vector<std::string> levelFaults(KolvLevelData* level, const QZDictionary* limits, const std::string& name) {
    std::vector<std::string> out;
    if (!limits || !limits->hasKey(name) || limits->doubleForKey(name) <= 0.0)
        if (level->mode() != "relax") out.push_back("no usable levelLimits entry");
    const QZArray* objectives = level->objectives().get();
    if (!objectives || objectives->count() == 0) out.push_back("no objective");
    if (objectives && objectives->count() > LevelPlayer::taskSlots())
        out.push_back(QZFormat("%i objectives for %i task slots", static_cast<int>(objectives->count()),
                               static_cast<int>(LevelPlayer::taskSlots())));
    for (std::size_t i = 0; objectives && i < objectives->count(); ++i) {
        auto* o = objectives->objectAtIndexAs<KolvLevelObjective>(i);
        if (!o) continue;
        if (o->type() == "all_plates") out.push_back("an all_plates objective");
        if (o->type() == "balls" && o->ballType() == KOLV_BALL_REMCOLOR_TYPE) out.push_back("an objective of colour 16");
    }
    QZRef<QZDictionary> data = level->data();
    if (const QZDictionary* probs = data ? data->dictionaryForKey("probs") : nullptr)
        if (probs->hasKey(std::to_string(KOLV_BALL_REMCOLOR_TYPE)) && probs->doubleForKey("16") > 0.0)
            out.push_back("colour 16 is generated");
    QZRef<QZBoardLayerDefinition> hidden = level->hiddenData(), snow = level->snowData(),
                                  preplaced = level->pballsData();
    for (int x = 0; x < KOLV_SIZE_X; ++x)
        for (int y = 0; y < KOLV_SIZE_Y; ++y) {
            if (hidden->numberAtXAndY(x, y) != 0 && snow->numberAtXAndY(x, y) == 0)
                out.push_back(QZFormat("hidden picture without snow at %i,%i", x, y));
            if (preplaced->numberAtXAndY(x, y) == static_cast<int>(KOLV_BALL_REMCOLOR_TYPE))
                out.push_back(QZFormat("colour 16 placed at %i,%i", x, y));
        }
    return out;
}

}  // namespace

TEST_F(LevelsTest, EveryLevelIsSoundAndWonWithinItsLimit) {
    GameFlowManager* flow = GameFlowManager::sharedManager();
    ASSERT_FALSE(flow->episodes().empty());
    auto* limits = dynamic_cast<QZDictionary*>(QZConfig::valueForPath(GameFlowManager::kLevelLimitsPath).get());
    std::size_t boardLevels = 0;
    for (const auto& part : flow->parts()) boardLevels += part->isBoard() ? 1 : 0;
    const int plays = playsPerLevel(boardLevels);
    // Thousands of moves: the board's log lines are not wanted here.
    struct Quiet {
        QZLogSink old = QZSetLogSink([](std::string_view) {});
        ~Quiet() { QZSetLogSink(std::move(old)); }
    } quiet;

    struct Row {
        int episode;
        unsigned part;
        std::string name;
        std::string mode;
        int limit;
        int wins;
        int plays;
        double meanUsed;  // moves or seconds of the won plays
    };
    std::vector<Row> rows;
    unsigned boardParts = 0;
    int episodeNumber = 0;
    for (const auto& episode : flow->episodes()) {
        ++episodeNumber;
        for (const auto& part : episode->parts()) {
            if (!part->isBoard()) continue;
            ++boardParts;
            SCOPED_TRACE(part->filename());
            KolvLevelData* level = part->levelData();
            ASSERT_TRUE(level && level->data()) << part->filename();
            const std::string name = levelName(part->filename());
            for (const std::string& fault : levelFaults(level, limits, name)) ADD_FAILURE() << name << ": " << fault;
            if (!levelChosen(name)) continue;

            Row row{episodeNumber, part->ID(), name, level->mode(), 0, 0, plays, 0.0};
            row.limit = level->mode() == "timer" ? static_cast<int>(level->timeLimit())
                                                 : static_cast<int>(level->movesLimit());
            double used = 0.0;
            for (int seed = 1; seed <= plays; ++seed) {
                freshBoard();
                const LevelPlayer::Result r = player.play(part.get(), static_cast<uint32_t>(seed * 7919 + part->ID()));
                ASSERT_FALSE(r.stuck) << name << " seed " << seed << ": the board never came to rest";
                // KOLV_LEVEL_DETAIL (a tuning run): what each play used, "-" for a loss.
                if (std::getenv("KOLV_LEVEL_DETAIL"))
                    std::printf("play %s %i %s %.1f\n", name.c_str(), seed, r.won ? "won" : "-",
                                level->mode() == "timer" ? r.seconds : static_cast<float>(r.moves));
                if (!r.won) continue;
                ++row.wins;
                used += level->mode() == "timer" ? r.seconds : r.moves;
                // A won level was won within its limit: no moves or time were added.
                if (level->mode() == "moves") {
                    EXPECT_LE(r.moves, level->movesLimit()) << name << " seed " << seed;
                } else if (level->mode() == "timer") {
                    EXPECT_LE(r.seconds, level->timeLimit() + 0.5f) << name << " seed " << seed;
                }
            }
            row.meanUsed = row.wins ? used / row.wins : 0.0;
            EXPECT_GT(row.wins, 0) << name << " was never won in " << plays << " playthroughs";
            rows.push_back(row);
        }
    }
    QZRef<QZArray> listed = getPlatform()->arrayWithContentsOfFile(
        QZResourceManager::sharedManager()->getPath(GameFlowManager::kLevelsFile));
    ASSERT_TRUE(listed);
    EXPECT_EQ(boardParts, listed->count()) << "every listed level is played";

    std::printf("\n%-4s %-5s %-8s %-6s %6s %7s %9s\n", "ep", "part", "level", "mode", "limit", "won", "mean used");
    for (const Row& r : rows)
        std::printf("%-4i %-5u %-8s %-6s %6i %3i/%-3i %9.1f\n", r.episode, r.part, r.name.c_str(), r.mode.c_str(),
                    r.limit, r.wins, r.plays, r.meanUsed);
    // How difficulty rises through an episode: its first board level won at
    // least 90 % of the time, its last between 50 % and 80 %, none below
    // 35 % nor below half the rate of the level after it, and from the third
    // level on a won play uses at least half the limit. Win rates of a dozen
    // plays are printed against these bands rather than asserted.
    auto rate = [](const Row& r) { return r.plays ? static_cast<double>(r.wins) / r.plays : 0.0; };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        const bool first = i == 0 || rows[i - 1].episode != r.episode;
        const bool last = i + 1 == rows.size() || rows[i + 1].episode != r.episode;
        const std::size_t index = first ? 0 : [&] {
            std::size_t n = 0;
            for (std::size_t j = i; j > 0 && rows[j - 1].episode == r.episode; --j) ++n;
            return n;
        }();
        if (first && rate(r) < 0.9) std::printf("band: %s opens its episode below 90 %%\n", r.name.c_str());
        if (last && (rate(r) < 0.5 || rate(r) > 0.8))
            std::printf("band: %s closes its episode outside 50-80 %%\n", r.name.c_str());
        if (rate(r) < 0.35) std::printf("band: %s is won below 35 %%\n", r.name.c_str());
        if (!last && r.wins * 2 < rows[i + 1].wins)
            std::printf("band: %s (%i won) wins less than half as often as %s (%i won)\n", r.name.c_str(), r.wins,
                        rows[i + 1].name.c_str(), rows[i + 1].wins);
        if (index >= 2 && r.wins > 0 && r.meanUsed * 2 < r.limit)
            std::printf("band: %s uses %.1f of %i on a won play\n", r.name.c_str(), r.meanUsed, r.limit);
        if (r.mode == "timer" && r.limit < 60) std::printf("band: %s gives %i s\n", r.name.c_str(), r.limit);
    }
    std::fflush(stdout);
}
