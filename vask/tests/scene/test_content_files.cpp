// The shipped content: every scene-graph, node, effect and sprite file under
// data/ (and ldata/) reads cleanly, loads, and every click string, timed
// call and binding in it reaches a registered operation. The set grows with
// the content; an empty set passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene_files_support.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/scene/QZSprite.h"

namespace fs = std::filesystem;

namespace {

struct ContentFiles {
    std::vector<std::string> nodeFiles;    // scene-graph, node and effect files
    std::vector<std::string> spriteFiles;
};

bool endsWith(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Sprite files anywhere; node and effect files inside "scenes", "partials"
// and "effects" folders (other XML files are not the engine's). Paths are
// relative to the working directory (the repository), as the game names them.
ContentFiles findContent(const fs::path& root) {
    ContentFiles out;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) return out;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file()) continue;
        std::string path = it->path().generic_string();
        if (endsWith(path, ".sprite.xml")) {
            out.spriteFiles.push_back(path);
        } else if (endsWith(path, ".xml")) {
            bool ours = false;
            for (const fs::path& part : fs::relative(it->path(), root).parent_path())
                if (part == "scenes" || part == "partials" || part == "effects") ours = true;
            if (ours) out.nodeFiles.push_back(path);
        }
    }
    std::sort(out.nodeFiles.begin(), out.nodeFiles.end());
    std::sort(out.spriteFiles.begin(), out.spriteFiles.end());
    return out;
}

std::vector<std::string> checkNodeFile(const std::string& path) {
    std::vector<std::string> out;
    QZNodeFileDesc d = QZReadNodeFile(path);
    for (const QZContentProblem& p : QZCheckNodeFileReferences(d))
        out.push_back(QZFormat("%@:%i: %@", p.file, p.line, p.what));
    return out;
}

std::vector<std::string> checkSpriteFile(const std::string& path) {
    std::vector<std::string> out;
    QZSpriteFileDesc d = QZReadSpriteFile(path);
    if (!d.ok) out.push_back(path + ": cannot be read");
    for (const std::string& p : d.problems) out.push_back(p);
    for (const QZSpriteAnimationDesc& a : d.animations)
        for (const std::string& f : a.frames)
            if (!QZResourceManager::sharedManager()->fileExists(f))
                out.push_back(QZFormat("%@:%i: frame %@ is missing", path, a.line, f));
    return out;
}

// Builds the file the way the game does, so loading itself is exercised
// (under the sanitizers too). Scenes of classes this program lacks load into
// a plain scene.
void loadForReal(const std::string& path, QZNodeFileDesc& d) {
    if (d.kind == "effect") {
        auto holder = QZScene::scene();
        holder->startEffectAt(path, CGPoint{0, 0});
        return;
    }
    QZRef<QZNode> into;
    if (d.kind == "scene") {
        const QZClass* cls = QZClassNamed(d.root.text("class"));
        if (cls && cls->isSubclassOf(QZScene::staticClass()) && cls->hasFactory()) into = QZCast<QZNode>(cls->create());
        if (!into) into = QZScene::scene();
    } else {
        into = QZNode::node();
    }
    into->loadFromFile(path);
}

}  // namespace

TEST_F(SceneFileTest, ShippedContentFilesResolveThroughTheRegistry) {
    std::vector<std::string> problems;
    std::size_t files = 0;
    for (const char* folder : {"data", "ldata"}) {
        ContentFiles c = findContent(fs::path(QZ_SOURCE_DIR) / folder);
        for (std::string& p : c.nodeFiles) p = fs::relative(p, QZ_SOURCE_DIR).generic_string();
        for (std::string& p : c.spriteFiles) p = fs::relative(p, QZ_SOURCE_DIR).generic_string();
        files += c.nodeFiles.size() + c.spriteFiles.size();
        for (const std::string& p : c.nodeFiles) {
            auto found = checkNodeFile(p);
            problems.insert(problems.end(), found.begin(), found.end());
            QZNodeFileDesc d = QZReadNodeFile(p);
            if (d.ok) {
                QZLogCapture quiet;  // game classes this program lacks are logged, not failed
                loadForReal(p, d);
            }
        }
        for (const std::string& p : c.spriteFiles) {
            auto found = checkSpriteFile(p);
            problems.insert(problems.end(), found.begin(), found.end());
            auto s = QZSprite::sprite();
            EXPECT_TRUE(s->loadFromFile(p)) << p;
        }
    }
    std::string all;
    for (const std::string& p : problems) all += p + "\n";
    EXPECT_TRUE(problems.empty()) << problems.size() << " problem(s) in " << files << " content file(s):\n" << all;
}

// The check itself, on a small content folder with known faults.
TEST_F(SceneFileTest, ContentCheckFindsWhatDoesNotResolve) {
    ContentFiles c = findContent("vask/tests/fixtures/scene/content");
    ASSERT_EQ(c.nodeFiles.size(), 4u);  // gfx/notes.xml is not one of ours
    ASSERT_EQ(c.spriteFiles.size(), 1u);
    EXPECT_TRUE(checkSpriteFile(c.spriteFiles[0]).empty());

    auto good = checkNodeFile("vask/tests/fixtures/scene/content/scenes/good.sg.xml");
    EXPECT_TRUE(good.empty()) << good.front();
    EXPECT_TRUE(checkNodeFile("vask/tests/fixtures/scene/content/effects/pop.xml").empty());

    auto bad = checkNodeFile("vask/tests/fixtures/scene/content/scenes/bad.sg.xml");
    const char* expected[] = {
        "bad.sg.xml:3: click string \"TestController noSuchOp:1\" reaches no operation of TestController",
        "bad.sg.xml:4: click string \"noSuchSceneOp\" reaches no operation of QZTestFileScene",
        "bad.sg.xml:5: click string \"NoSuchClass op:1\": unknown class NoSuchClass",
        "bad.sg.xml:6: node class NoSuchNodeClass is not registered",
        "bad.sg.xml:7: binding \"TestController nothing\" reaches no operation of TestController",
        "bad.sg.xml:7: binding target \"sideways\" is unknown",
        "bad.sg.xml:8: a state cannot set text",
        "bad.sg.xml:9: timer call \"notThere\" reaches no operation of QZTestFileScene",
        "bad.sg.xml:10: timer state \"missing\" is not a state of the file",
        "bad.sg.xml:11: text key \"no_such_key_anywhere\" is not in ldata/en/strings.plist",
    };
    std::string all;
    for (const std::string& p : bad) all += p + "\n";
    EXPECT_EQ(bad.size(), std::size(expected)) << all;
    for (const char* e : expected)
        EXPECT_TRUE(std::any_of(bad.begin(), bad.end(), [&](const std::string& p) { return p.find(e) != std::string::npos; }))
            << e << "\nin:\n" << all;

    // A scene of a class this program lacks: only what the registry knows is judged.
    auto game = checkNodeFile("vask/tests/fixtures/scene/content/scenes/game_only.sg.xml");
    ASSERT_EQ(game.size(), 1u);
    EXPECT_NE(game[0].find("TestController noSuchOp"), std::string::npos);

    auto missing = checkNodeFile("vask/tests/fixtures/scene/content/scenes/absent.sg.xml");
    ASSERT_FALSE(missing.empty());
    EXPECT_NE(missing[0].find("cannot be read"), std::string::npos);
}

// Required nodes: names found in the file or in the node files it loads.
TEST_F(SceneFileTest, RequiredNodeCheckFollowsLoadedNodeFiles) {
    QZNodeFileDesc d = QZReadNodeFile(QZ_FIXTURE("with_item.sg.xml"));
    std::vector<QZContentProblem> found = QZCheckRequiredNodes(d, {"slot", "caption", "btn", "absent", "wide"});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].what, "the required node \"absent\" is missing");

    auto scene = QZScene::scene();
    QZLogCapture log;
    EXPECT_EQ(QZRequiredNodeNamed(scene.get(), "required_but_absent"), nullptr);
    EXPECT_EQ(QZRequiredNodeNamed(scene.get(), "required_but_absent"), nullptr);
    EXPECT_EQ(QZRequiredNodeNamed(nullptr, "required_but_absent"), nullptr);
    EXPECT_EQ(std::count(log.text().begin(), log.text().end(), '\n'), 1) << "logged once";
}
