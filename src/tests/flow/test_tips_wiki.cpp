// Tips in a seeded shuffled cycle, and the wiki popup.
#include "flow_support.h"

#include "vask/core/QZRandom.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZWidgets.h"
#include "wiki/TipsManager.h"
#include "wiki/WikiManager.h"

namespace {
// Builds the order the tips manager is expected to use. The keys go into an array, the generator
// is reseeded with the same seed, and ShuffleArray permutes the array before it is read back as
// strings.
std::vector<std::string> shuffled(std::vector<std::string> keys, uint32_t seed) {
    auto array = QZArray::array();
    for (const auto& k : keys) array->addObject(QZStr(k));
    // Reseeding here puts the generator in the same state the manager's load started from, which
    // is the only reason the two orders can match.
    QZSrand(seed);
    ShuffleArray(array);
    return QZArrayTexts(array, "test");
}

// A scene holding the wiki popup container of a state.
QZRef<QZScene> wikiScene(const std::string& state) {
    auto scene = QZScene::scene();
    auto container = QZNode::node();
    // The container is named after the state plus "PopupCnt", for example "wikiPopupCnt". A scene
    // made for "other" therefore has no container for the "wiki" state.
    container->setName(state + "PopupCnt");
    for (const char* name : {"title", "text", "text2"}) {
        auto label = QZMake<QZLabel>();
        label->setName(name);
        container->addChild(label);
    }
    auto image = QZMake<QZImage>();
    image->setName("itemImage");
    container->addChild(image);
    scene->addChild(container);
    // Registers the state so it can be pushed by name. state() stays "" until something pushes it.
    scene->addState(QZSceneState{state, 0.0f, {}});
    return scene;
}

// getChildByName is called on the scene but finds labels inside the container. The cast is used
// without a check, so the name must belong to a label.
std::string textOf(QZNode* scene, const char* name) {
    return QZCast<QZLabel>(scene->getChildByName(name))->text();
}
bool shown(QZNode* scene, const char* name) { return scene->getChildByName(name)->visible(); }
}  // namespace

// Runs the same check for three seeds. For each seed the generator is seeded, the manager loads
// and orders its tips, and the expected order is built with that same seed. randomTip is then
// called twice over the list. It must hand the tips out in the shuffled order and start again
// after the last one, so with three tips the sixth call returns order[2].
TEST_F(FlowTest, TipsComeInTheSeededShuffleAndCycle) {
    for (uint32_t seed : {1u, 7u, 12345u}) {
        QZSrand(seed);
        TipsManager::sharedManager()->load();
        const std::vector<std::string> order = shuffled({"tip_a", "tip_b", "tip_c"}, seed);
        EXPECT_EQ(TipsManager::sharedManager()->tips(), order);
        for (int round = 0; round < 2; ++round)
            for (const auto& key : order) EXPECT_EQ(TipsManager::sharedManager()->randomTip(), key) << seed;
    }
}

// The "broken" data gives no tips, and randomTip then returns a value that tests false.
TEST_F(FlowTest, NoTipsGiveNoText) {
    useData({"broken"});
    EXPECT_FALSE(TipsManager::sharedManager()->randomTip());
}

// Key "4" has an empty text and counts as absent, while "5" has no text key at all and still
// counts as present.
TEST_F(FlowTest, WikiEntriesAndTheirAbsence) {
    WikiManager* wiki = WikiManager::sharedManager();
    EXPECT_TRUE(wiki->hasWikiForKey("0"));
    EXPECT_FALSE(wiki->hasWikiForKey("4"));   // empty text
    EXPECT_TRUE(wiki->hasWikiForKey("5"));    // no text key at all
    EXPECT_FALSE(wiki->hasWikiForKey("9"));
    // The entry of "5" is still returned, and its missing text reads as "".
    QZRef<QZDictionary> entry = wiki->wikiForKey("5");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->textForKey("title"), "No text key");
    EXPECT_EQ(entry->textForKey("text"), "");
    EXPECT_FALSE(wiki->wikiForKey("9"));
}

// Part "0" has no artifact, so the title and text are filled, and text2 and the picture stay
// hidden.
TEST_F(FlowTest, WikiOfAPartWithoutArtifactShowsTitleAndText) {
    QZRef<QZScene> scene = wikiScene("wiki");
    EXPECT_TRUE(WikiManager::sharedManager()->showWikiForPartOnScene("0", scene));
    EXPECT_EQ(scene->state(), "wiki");
    EXPECT_EQ(textOf(scene, "title"), "First");
    EXPECT_EQ(textOf(scene, "text"), "Welcome");
    EXPECT_TRUE(shown(scene, "text"));
    EXPECT_FALSE(shown(scene, "text2"));
    EXPECT_FALSE(shown(scene, "itemImage"));
}

// Part "3" has an artifact, so its text goes to text2 instead of text, and the image shows the
// artifact's picture.
TEST_F(FlowTest, WikiOfAPartWithAnArtifactShowsText2AndItsPicture) {
    QZRef<QZScene> scene = wikiScene("wiki");
    EXPECT_TRUE(WikiManager::sharedManager()->showWikiForPartOnScene("3", scene));
    EXPECT_EQ(textOf(scene, "title"), "Vase");
    EXPECT_EQ(textOf(scene, "text2"), "An old vase");
    EXPECT_FALSE(shown(scene, "text"));
    EXPECT_TRUE(shown(scene, "text2"));
    EXPECT_TRUE(shown(scene, "itemImage"));
    EXPECT_EQ(QZCast<QZImage>(scene->getChildByName("itemImage"))->imagePath(), "data/gfx/artifacts/vase.png");
}

TEST_F(FlowTest, FirstWikiWithAnEmptyTextShowsNothing) {
    useData({"journey"});
    QZRef<QZScene> scene = wikiScene("wiki");
    // Part "4" has an empty text, so the call fails and the scene's state stays "".
    EXPECT_FALSE(WikiManager::sharedManager()->showWikiForPartOnScene("4", scene));
    EXPECT_EQ(scene->state(), "");
    QZRef<QZScene> first = wikiScene("firstWiki");
    EXPECT_TRUE(WikiManager::sharedManager()->showFirstWikiOnScene(first));
    EXPECT_EQ(first->state(), "firstWiki");
    EXPECT_EQ(textOf(first, "text"), "Welcome");
}

// The container here is "otherPopupCnt", so nothing is filled for "wiki". The call still succeeds
// and pushes the state, and the title keeps its empty text.
TEST_F(FlowTest, WikiWithoutItsContainerStillPushesTheState) {
    QZRef<QZScene> scene = wikiScene("other");
    scene->addState(QZSceneState{"wiki", 0.0f, {}});
    EXPECT_TRUE(WikiManager::sharedManager()->showWikiForPartOnScene("0", scene));
    EXPECT_EQ(scene->state(), "wiki");
    EXPECT_EQ(textOf(scene, "title"), "");
}
