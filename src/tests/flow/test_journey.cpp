// The journey read from the files: numbering, level files, limits, and the
// progress answers over a player's results.
#include "flow_support.h"

#include "game/UserProgressController.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"
#include "vask/services/QZAchievementManager.h"
#include "vask/services/QZConfig.h"

namespace {
// Shorthand for the shared manager that every test below queries; the tests read its state rather
// than building a journey of their own.
GameFlowManager* flow() { return GameFlowManager::sharedManager(); }

// Collects an episode's part IDs in the order parts() gives them, so a whole episode's numbering
// can be compared as one vector, e.g. {4, 5, 6, 7, 8} for the second episode.
std::vector<unsigned> partIDs(const GameEpisode& e) {
    std::vector<unsigned> ids;
    for (const auto& p : e.parts()) ids.push_back(p->ID());
    return ids;
}

// Reads an achievement's completion percentage by ID; the lookup's result is used at once, so the
// ID must name an achievement that exists.
float completion(const char* id) {
    return QZAchievementManager::sharedManager()->achivementWithID(id)->completion();
}

// Player A: episode 1 done; episode 2 without parts 6 and 7; parts 9 and 10
// of episode 3.
const std::map<std::string, double> kResultsA = {{"0", 25}, {"1", 60}, {"2", 40}, {"3", 5},  {"4", 16},
                                                 {"5", 10}, {"8", 3},  {"9", 1},  {"10", 2}};
}  // namespace

// Episode IDs start at 1 while part IDs start at 0 and run on across episode borders: episode 1
// holds 0..3 and episode 2 holds 4..8, so episode 3 begins at 9. IDString is the ID in decimal.
TEST_F(FlowTest, EpisodesAndPartsAreNumberedInFileOrderAcrossEpisodes) {
    const auto& episodes = flow()->episodes();
    ASSERT_EQ(episodes.size(), 3u);
    EXPECT_EQ(episodes[0]->ID(), 1u);
    EXPECT_EQ(episodes[2]->ID(), 3u);
    EXPECT_EQ(partIDs(*episodes[0]), (std::vector<unsigned>{0, 1, 2, 3}));
    EXPECT_EQ(partIDs(*episodes[1]), (std::vector<unsigned>{4, 5, 6, 7, 8}));
    EXPECT_EQ(partIDs(*episodes[2]).front(), 9u);
    EXPECT_EQ(flow()->partsCount(), 15u);
    EXPECT_EQ(episodes[0]->name(), "episode_1");
    EXPECT_EQ(episodes[0]->musicTrack(), "data/music/one.ogg");
    EXPECT_EQ(flow()->partWithID(4)->episode(), episodes[1].get());
    EXPECT_EQ(flow()->partWithID(0)->IDString(), "0");
    EXPECT_EQ(flow()->partWithID(12)->IDString(), "12");
}

TEST_F(FlowTest, BoardPartsTakeTheLevelListInOrderAndJigsawsTakeNone) {
    const std::vector<std::pair<long, std::string>> files = {
        {0, "data/levels/m20.xml"}, {1, "data/levels/t100.xml"},      {2, "data/jigsaw/pictures/a.jpg"},
        {3, "data/levels/r.xml"},   {4, "data/levels/m20.xml"},       {7, "data/jigsaw/pictures/b.jpg"},
        {8, "data/levels/r.xml"},   {5, "data/levels/nolimit.xml"},
    };
    // The ID is streamed into a failed check's message so that a mismatch names its part.
    for (const auto& [id, file] : files) EXPECT_EQ(flow()->partWithID(id)->filename(), file) << id;
    EXPECT_TRUE(flow()->partWithID(2)->isJigsaw());
    EXPECT_EQ(flow()->partWithID(3)->artifactID(), "vase");
}

TEST_F(FlowTest, LimitsComeFromTheConfigurationByLevelName) {
    // One row per part: the mode its level data reports, its time limit in seconds and its moves
    // limit.
    struct Case {
        long part;
        std::string mode;
        float time;
        unsigned moves;
    };
    // A moves level without an entry keeps 30 moves; a timer level without
    // one plays the board's 60 s; a relax level keeps its defaults.
    const Case cases[] = {
        {0, "moves", 120.0f, 20}, {1, "timer", 100.0f, 30}, {3, "relax", 120.0f, 30},
        {5, "moves", 120.0f, 30}, {6, "timer", 60.0f, 30},
    };
    // An ASSERT inside the loop stops the test at the first part without level data, so the reads
    // below it never run on a null pointer.
    for (const auto& c : cases) {
        KolvLevelData* data = flow()->partWithID(c.part)->levelData();
        ASSERT_TRUE(data) << c.part;
        EXPECT_EQ(data->mode(), c.mode) << c.part;
        EXPECT_FLOAT_EQ(data->timeLimit(), c.time) << c.part;
        EXPECT_EQ(data->movesLimit(), c.moves) << c.part;
    }
    // The timer level without an entry rates its results against those 60 s
    // (a limit of 0 would rate every result one star).
    EXPECT_EQ(flow()->partWithID(6)->starsWithResult(25.0f), 3);
    // Against the same 60 s, 40 s earns 2 stars and 50 s earns 1, so the stars fall as the time
    // nears the limit.
    EXPECT_EQ(flow()->partWithID(6)->starsWithResult(40.0f), 2);
    EXPECT_EQ(flow()->partWithID(6)->starsWithResult(50.0f), 1);
}

// The capture records only while it exists, so the reload runs inside its scope. Each expected
// line names the level file and the default that level falls back to.
TEST_F(FlowTest, MissingLimitEntriesAreLogged) {
    QZLogCapture log;
    flow()->reload();
    EXPECT_TRUE(log.contains("data/levels/nolimit.xml; keeps 30 moves"));
    EXPECT_TRUE(log.contains("data/levels/notimer.xml; plays 60 s"));
}

TEST_F(FlowTest, ReloadedTimeLimitsAndReloadedLevelDataKeepTheConfiguredLimit) {
    // The levelLimits entries are keyed by level name, the file name without folder or extension:
    // t100 for part 1 and m20 for part 0.
    auto limits = QZDictionary::dictionary();
    limits->setInt("t100", 45);
    limits->setInt("m20", 12);
    auto root = QZDictionary::dictionary();
    root->setObjectForKey(limits, "levelLimits");
    QZConfig::setRoot(root);

    // Only times are reapplied, so part 1 becomes 45 s while part 0 keeps 20 moves even though m20
    // now asks for 12.
    flow()->reloadTimelimits();
    EXPECT_FLOAT_EQ(flow()->partWithID(1)->levelData()->timeLimit(), 45.0f);
    EXPECT_EQ(flow()->partWithID(0)->levelData()->movesLimit(), 20u);  // only times are reloaded

    GamePart* part = flow()->partWithID(0);
    // Holding the old data in a QZRef keeps it alive, so the comparison below is made against a
    // live object; reloadLevelData builds new data, and that data reads the new 12 moves.
    QZRef<KolvLevelData> before = part->levelData();
    part->reloadLevelData();
    EXPECT_NE(part->levelData(), before.get());
    EXPECT_EQ(part->levelData()->movesLimit(), 12u);
}

TEST_F(FlowTest, ProgressMatchesTheHandComputedTable) {
    UserProgressController* progress = UserProgressController::sharedController();
    addPlayer("A", kResultsA);  // results written after the user manager's notification
    EXPECT_EQ(progress->totalStarsCount()->intValue(), 0);
    // Stars: part 0 3 (any result), part 1 2 (60 s of 100), jigsaw 3, relax 3,
    // part 4 1 (16 moves of 20), part 5 3 (10 of the default 30), 8 and 9 and
    // 10 3 each.
    const std::vector<std::pair<long, int>> stars = {{0, 3}, {1, 2}, {2, 3}, {3, 3},  {4, 1}, {5, 3},
                                                     {6, 0}, {7, 0}, {8, 3}, {9, 3}, {10, 3}, {11, 0}};
    for (const auto& [id, n] : stars) EXPECT_EQ(flow()->partWithID(id)->stars(), n) << id;

    // All of episode 1's parts 0..3 have results, so it is complete with 3+2+3+3 = 11 stars.
    // Episode 2 has results for 4, 5 and 8 only, giving 3 completed parts and 1+3+0+0+3 = 7 stars.
    const auto& e = flow()->episodes();
    EXPECT_TRUE(e[0]->completed());
    EXPECT_FALSE(e[1]->completed());
    EXPECT_EQ(e[1]->completedPartsCount(), 3u);
    EXPECT_EQ(e[0]->starsCount(), 11u);
    EXPECT_EQ(e[1]->starsCount(), 7u);
    EXPECT_EQ(e[0]->artifactsCount(), 1u);
    EXPECT_EQ(e[1]->artifactsCount(), 1u);  // "amulet" is no known artifact, "cup" is
    EXPECT_TRUE(e[1]->available());
    EXPECT_FALSE(e[2]->available());

    // Totals: 4 + 3 + 2 = 9 completed parts and 11 + 7 + 6 = 24 stars, counting parts 9 and 10 of
    // episode 3.
    EXPECT_EQ(flow()->completedPartsCount(), 9u);
    EXPECT_EQ(flow()->starsCount(), 24u);
    EXPECT_EQ(flow()->artifactsCount(), 2u);
    // Artifacts of completed parts up to the first uncompleted episode.
    EXPECT_EQ(flow()->collectedArtifactsIds(), (std::vector<std::string>{"vase", "amulet", "cup"}));
    // Part 6 has no result, so its episode is the first uncompleted one, even though part 8 after
    // it is completed.
    EXPECT_EQ(flow()->firstUncompletedEpisode(), e[1]);
    EXPECT_EQ(flow()->firstUncompletedPart()->ID(), 6u);
    EXPECT_FALSE(flow()->allPartsCompleted());

    // The counts become percentages: finishgame is 9 of 15 parts, which is 60, and allstars is 24
    // of 45 possible stars (3 per part), about 53.3.
    flow()->checkForAchievements();
    EXPECT_FLOAT_EQ(completion("episode1complete"), 100.0f);
    EXPECT_FLOAT_EQ(completion("episode2complete"), 0.0f);
    EXPECT_FLOAT_EQ(completion("finishgame"), 9.0f * 100.0f / 15.0f);
    EXPECT_FLOAT_EQ(completion("allstars"), 24.0f * 100.0f / 45.0f);
    // The totals shown are refreshed with the achievements after a won part.
    EXPECT_EQ(progress->totalStarsCount()->intValue(), 24);
    // The artifacts total shown is 3, the length of the collected ID list, not the 2 known
    // artifacts counted above.
    EXPECT_EQ(progress->totalArtifactsCount()->intValue(), 3);
}

// Player B's only result is part 0, so after the switch every answer is recomputed from that: 1
// part, 3 stars, no artifacts, and part 1 as the first uncompleted part.
TEST_F(FlowTest, APlayerSwitchChangesEveryAnswer) {
    addPlayer("A", kResultsA);
    QZRef<QZUser> b = addPlayer("B", {{"0", 1}});
    UserProgressController* progress = UserProgressController::sharedController();
    progress->syncValues();  // the results were written after the player was added
    EXPECT_EQ(progress->totalStarsCount()->intValue(), 24);

    QZUserManager::sharedManager()->selectUser(b);
    EXPECT_EQ(flow()->completedPartsCount(), 1u);
    EXPECT_EQ(flow()->starsCount(), 3u);
    EXPECT_EQ(flow()->artifactsCount(), 0u);
    EXPECT_TRUE(flow()->collectedArtifactsIds().empty());
    EXPECT_EQ(flow()->firstUncompletedPart()->ID(), 1u);
    EXPECT_FALSE(flow()->episodes()[1]->available());
    EXPECT_FALSE(flow()->partWithID(3)->completed());
    // The totals shown follow through the user manager's notification.
    EXPECT_EQ(progress->totalStarsCount()->intValue(), 3);
    EXPECT_EQ(progress->totalArtifactsCount()->intValue(), 0);
}

// Episode 3 is available because episode 2 is complete, and episode 2 is not because episode 1 is
// incomplete; episode 1, with no episode before it, is available.
TEST_F(FlowTest, AvailabilityDependsOnlyOnTheEpisodeBefore) {
    // Episode 2 complete, episode 1 not.
    addPlayer("C", {{"4", 1}, {"5", 1}, {"6", 1}, {"7", 1}, {"8", 1}});
    const auto& e = flow()->episodes();
    EXPECT_TRUE(e[0]->available());
    EXPECT_FALSE(e[1]->available());
    EXPECT_TRUE(e[2]->available());
    // The first uncompleted part is in episode 1; the artifacts stop there.
    EXPECT_EQ(flow()->firstUncompletedPart()->ID(), 0u);
    EXPECT_TRUE(flow()->collectedArtifactsIds().empty());
}

// With no player selected, every query answers as if there were no results: part 0 is the first
// uncompleted part and only episode 1 is available.
TEST_F(FlowTest, WithoutAPlayerNothingIsCompleted) {
    EXPECT_FALSE(flow()->partWithID(0)->completed());
    EXPECT_EQ(flow()->partWithID(0)->stars(), 0);
    EXPECT_EQ(flow()->starsCount(), 0u);
    EXPECT_TRUE(flow()->episodes()[0]->available());
    EXPECT_FALSE(flow()->episodes()[1]->available());
    EXPECT_EQ(flow()->firstUncompletedPart()->ID(), 0u);
}

TEST_F(FlowTest, AllCompletedGivesFullPercentagesAndNoFirstUncompletedPart) {
    std::map<std::string, double> all;
    // One result for each of the IDs 0..14 completes every part, so both first-uncompleted queries
    // return null and both percentages reach 100.
    for (int i = 0; i < 15; ++i) all[std::to_string(i)] = 1;
    addPlayer("D", all);
    EXPECT_TRUE(flow()->allPartsCompleted());
    EXPECT_FALSE(flow()->firstUncompletedPart());
    EXPECT_FALSE(flow()->firstUncompletedEpisode());
    EXPECT_FLOAT_EQ(flow()->finishGamePercent(), 100.0f);
    EXPECT_FLOAT_EQ(flow()->allStarsPercent(), 100.0f);
}

TEST_F(FlowTest, PartNumbersFromOutsideAreChecked) {
    // Each string is rejected: empty, one past the last ID, negative, not a number, trailing text,
    // a leading space, and a number far beyond any ID. A fresh capture on each pass keeps one
    // string's "no part" message from satisfying another string's check.
    for (const char* bad : {"", "15", "-1", "abc", "4x", " 4", "99999999999"}) {
        QZLogCapture log;
        EXPECT_FALSE(flow()->getGamePart(bad)) << bad;
        EXPECT_TRUE(log.contains("no part")) << bad;
    }
    EXPECT_EQ(flow()->getGamePart("4")->ID(), 4u);
    // Episode numbers 0 and 4 fall outside the IDs 1..3, so neither is reported as completed.
    EXPECT_FALSE(flow()->episodeCompleted(0));
    EXPECT_FALSE(flow()->episodeCompleted(4));
}

TEST_F(FlowTest, PartDescriptionNamesItsIDAndType) {
    // The description starts with "<GamePart: " and ends with the ID and the type. Its length
    // equals the sample's, so whatever sits between those two parts is as long as the sample's
    // eight characters.
    const std::string d = flow()->partWithID(7)->description();
    EXPECT_EQ(d.rfind("<GamePart: ", 0), 0u) << d;
    EXPECT_NE(d.find(" | ID: 7 type: jigsaw>"), std::string::npos) << d;
    EXPECT_EQ(d.size(), std::string("<GamePart: 00000000 | ID: 7 type: jigsaw>").size()) << d;
}

// The "short" data lists fewer level files than there are board parts. Part 3, past the end of the
// list, gets an empty filename, no level data and 0 stars for any result, and the gap is logged.
TEST_F(FlowTest, AShortLevelListLeavesTheLastBoardPartsWithoutALevel) {
    QZLogCapture log;
    useData({"short", "journey"});
    EXPECT_EQ(flow()->partWithID(1)->filename(), "data/levels/t100.xml");
    EXPECT_EQ(flow()->partWithID(3)->filename(), "");
    EXPECT_FALSE(flow()->partWithID(3)->levelData());
    EXPECT_EQ(flow()->partWithID(3)->starsWithResult(5.0f), 0);
    EXPECT_TRUE(log.contains("no level file for part 3"));
}

// An unreadable journey gives no episodes and no parts. With nothing to complete,
// allPartsCompleted is true and finishGamePercent is 100, while allStarsPercent is 0 with no stars
// possible. The final checkForAchievements call asserts nothing; the test passes as long as it
// returns.
TEST_F(FlowTest, ABrokenJourneyFileGivesAnEmptyJourney) {
    QZLogCapture log;
    useData({"broken", "journey"});
    EXPECT_TRUE(flow()->episodes().empty());
    EXPECT_EQ(flow()->partsCount(), 0u);
    EXPECT_TRUE(flow()->allPartsCompleted());
    EXPECT_FLOAT_EQ(flow()->allStarsPercent(), 0.0f);
    EXPECT_FLOAT_EQ(flow()->finishGamePercent(), 100.0f);
    EXPECT_FALSE(flow()->firstUncompletedPart());
    flow()->checkForAchievements();
}

TEST_F(FlowTest, EntriesOfTheEpisodeListThatAreNoDictionaryTakeNoID) {
    QZLogCapture log;
    useData({"nondict", "journey"});  // a text, a number and a list around two episodes
    const auto& episodes = flow()->episodes();
    ASSERT_EQ(episodes.size(), 2u);
    EXPECT_EQ(episodes[0]->name(), "first");
    EXPECT_EQ(episodes[1]->name(), "second");
    // The two episodes still take IDs 1 and 2, and the second one's parts follow on from the first
    // episode's single part 0 as 1 and 2.
    EXPECT_EQ(episodes[1]->ID(), 2u);
    EXPECT_EQ(partIDs(*episodes[1]), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(flow()->partWithID(1)->filename(), "data/levels/t100.xml");
    // Counts every occurrence of the skip message, resuming each search one character past the
    // previous hit; the expected 3 matches the three skipped entries.
    std::size_t skipped = 0;
    for (std::size_t at = log.text().find("is no dictionary; skipped"); at != std::string::npos;
         at = log.text().find("is no dictionary; skipped", at + 1))
        ++skipped;
    EXPECT_EQ(skipped, 3u) << log.text();
}

// A part reads its fields from a dictionary's keys. A value that is no dictionary gives an empty
// type and no artifact, and an episode built with no parts counts as completed.
TEST(GamePartRecord, DictionariesAndOtherValues) {
    auto d = QZDictionary::dictionary();
    d->setString("name", "n");
    d->setString("type", "jigsaw");
    d->setString("filename", "pic.jpg");
    d->setString("artifactID", "vase");
    d->setString("musicTrack", "m.ogg");
    GamePart part(d.get());
    EXPECT_EQ(part.type(), "jigsaw");
    EXPECT_EQ(part.filename(), "pic.jpg");
    EXPECT_EQ(part.musicTrack(), "m.ogg");
    GamePart empty(QZStr("not a dictionary").get());
    EXPECT_EQ(empty.type(), "");
    EXPECT_FALSE(empty.artifact());
    GameEpisode noParts(QZDictionary::dictionary().get());
    EXPECT_TRUE(noParts.completed());
}
