// Effects made again from the first build of their file look and play
// exactly like effects built from the file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../core/qz_test_tempdir.h"
#include "runtime_support.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZSceneLoader.h"
#include "vask/scene/QZSprite.h"
#include "vask/scene/QZWidgets.h"

namespace {

// Everything a node shows of itself and its subtree, one line a node.
void describe(QZNode* n, std::ostringstream& out, int depth) {
    // Writes one line per node, indented two spaces per level, with its properties and runtime
    // flags, so comparing two strings shows any difference between a build from file and a kept
    // copy.
    out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << n->qzClass()->name() << " '" << n->name()
        << "' at " << n->position().x << "," << n->position().y << " size " << n->size().width << "x"
        << n->size().height << " vis " << n->visible() << " en " << n->enabled() << " stop " << n->stateStop()
        << " alpha " << n->alpha() << " fill " << n->fillsParent() << " click '" << n->onClick() << "' sched "
        << n->isUpdateScheduled() << " actions " << n->hasActions() << " playing " << n->isPlaying() << " stage "
        << n->isOnStage() << " states " << n->states().size() << " content " << (n->loadedContent() != nullptr);
    // Each matching cast appends its own section; the frame's image is printed as a pointer, so
    // two trees match only if their sprites share the same image object.
    if (auto* s = dynamic_cast<QZSprite*>(n)) {
        out << " | anims " << s->animationCount() << " '" << s->animation() << "' frame " << s->currentFrameIndex()
            << " image " << (s->currentFrame() ? s->currentFrame()->image.get() : nullptr);
    }
    if (auto* l = dynamic_cast<QZLabel*>(n)) {
        out << " | text " << (l->textObject() ? "'" + l->text() + "'" : "none") << " key '" << l->textKey()
            << "' font '" << l->fontPath() << "' " << l->fontSize() << " color " << l->color() << " align "
            << static_cast<int>(l->align()) << "/" << static_cast<int>(l->verticalAlign()) << " spacing "
            << l->lineSpacing() << " format '" << l->format() << "'";
    }
    if (auto* i = dynamic_cast<QZImage*>(n)) out << " | image '" << i->imagePath() << "' " << i->imageData();
    if (auto* f = dynamic_cast<QZFly*>(n)) {
        out << " | fly to " << f->destination().x << "," << f->destination().y << " in " << f->flyTime()
            << " anchor '" << f->anchorName() << "' flying " << f->isFlying();
    }
    // Lifetime, elapsed time and the finished flag let the later stepped comparisons catch copies
    // that age differently.
    if (auto* e = dynamic_cast<QZEffect*>(n))
        out << " | life " << e->lifetime() << " elapsed " << e->elapsed() << " finished " << e->isFinished();
    out << "\n";
    // Children are visited in order at depth + 1, so sibling order is part of the comparison.
    for (const QZRef<QZNode>& c : n->children()) describe(c.get(), out, depth + 1);
}

std::string describe(QZNode* n) {
    std::ostringstream out;
    describe(n, out, 0);
    return out.str();
}

// An absolute path under the source tree, so sprite files written to the temporary folder can name
// fixture images wherever they are loaded from.
std::string picture(const char* name) { return std::string(QZ_SOURCE_DIR) + "/vask/tests/fixtures/scene/" + name; }

// RuntimeTest plus a temporary folder, a recorder for effect sounds, and two sprite files written
// anew for each test.
class EffectCopyTest : public RuntimeTest {
protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // Sound paths are recorded in play order; TearDown removes the player before the base
        // teardown, so the lambda holding this is not left installed.
        QZSetEffectSoundPlayer([this](const std::string& path) { sounds.push_back(path); });
        // In one.sprite.xml the default is "idle" at 10 fps over two frames, with a one-shot "pop"
        // at 20 fps; the second file differs by a 30x20 size and "pop" as its default.
        write("one.sprite.xml", "<sprite default=\"idle\"><animation name=\"idle\" fps=\"10\"><frame image=\"" +
                                    picture("frame.png") + "\"/><frame image=\"" + picture("red.png") +
                                    "\"/></animation><animation name=\"pop\" fps=\"20\" loop=\"false\"><frame "
                                    "image=\"" +
                                    picture("red.png") + "\"/><frame image=\"" + picture("frame.png") +
                                    "\"/></animation></sprite>");
        write("two.sprite.xml", "<sprite width=\"30\" height=\"20\" default=\"pop\"><animation name=\"idle\"><frame "
                                "image=\"" + picture("frame.png") + "\"/></animation><animation name=\"pop\" "
                                "fps=\"20\" loop=\"false\"><frame image=\"" + picture("red.png") +
                                "\"/><frame image=\"" + picture("frame.png") + "\"/></animation></sprite>");
    }
    void TearDown() override {
        QZSetEffectSoundPlayer(nullptr);
        RuntimeTest::TearDown();
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = (temp.path() / name).string();
        // The temporary stream is closed at the end of the statement, so the text is on disk
        // before the path is returned.
        std::ofstream(path, std::ios::trunc) << text;
        return path;
    }
    QZTestTempDir temp;
    std::vector<std::string> sounds;
};

TEST_F(EffectCopyTest, AKeptCopyLooksAndPlaysLikeTheBuildFromItsFile) {
    struct Case {
        const char* what;
        std::string xml;  // the effect file; empty: none on disk
        bool copied;      // later effects come from the kept copy
    };
    const std::string sprite = (temp.path() / "one.sprite.xml").string();
    // There are eight cases. The first six, including a missing file and one that is not XML,
    // expect the second and third starts to come from the kept copy; the last two expect every
    // start to build from the file.
    const Case cases[] = {
        {"a plain effect with a lifetime", "<effect duration=\"0.3\" x=\"4\" alpha=\"0.5\"/>", true},
        {"a sprite with its file's default and a one-shot",
         "<effect><sprite name=\"pop\" file=\"" + sprite +
             "\" x=\"-36\" y=\"-36\" width=\"72\" height=\"72\"/><sprite file=\"" +
             (temp.path() / "two.sprite.xml").string() + "\" width=\"0\" height=\"0\"/><sprite/></effect>",
         true},
        {"a text with a key and a look",
         "<effect duration=\"0.7\"><text name=\"score\" x=\"-40\" y=\"-12\" width=\"80\" height=\"24\" size=\"18\" "
         "color=\"#FF102030\" align=\"center\" valign=\"bottom\" lineSpacing=\"2\" format=\"%i\" font=\"f.ttf\"/>"
         "<text textKey=\"no.such.key\" visible=\"false\"/><text text=\"hello\" enabled=\"false\"/></effect>",
         true},
        {"a flight with a picture, a node filling it and sounds",
         "<effect><sound file=\"now.ogg\"/><sound file=\"later.ogg\" delay=\"0.1\"/><fly name=\"fly\" "
         "flyTime=\"0.2\" destination=\"300,40\" anchor=\"nobody\"><image image=\"" +
             picture("red.png") + "\" x=\"-5\"/><node name=\"cover\" fill=\"parent\" click=\"ping\"/></fly>"
                                  "<effect name=\"inner\" duration=\"0.05\"/></effect>",
         true},
        {"a file that is not there", "", true},
        {"a file that is not XML", "<effect><text", true},
        {"a node with states is built every time",
         "<effect><node name=\"n\"><state name=\"a\"><set x=\"3\"/></state></node></effect>", false},
        {"a build that logs is built every time", "<effect><text wobble=\"1\"/></effect>", false},
    };
    // Numbers the file per case, so no case reuses an earlier case's path.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RtScene* s = show();  // a new content epoch
        auto holder = QZMake<QZNode>();
        s->addChild(holder.get());
        // path.substr skips the temporary folder and its separator to give write the bare name,
        // e.g. "effect0.xml"; an empty xml leaves the file absent.
        std::string path = (temp.path() / ("effect" + std::to_string(n++) + ".xml")).string();
        if (!c.xml.empty()) write(path.substr(temp.path().string().size() + 1), c.xml);
        sounds.clear();
        std::vector<std::string> trees, logs;
        std::vector<QZRef<QZEffect>> effects;
        // There are three starts per case: the first builds from the file and the other two count
        // as copies, so the expected delta is 2, or 0 when every start must build.
        const std::size_t copiesBefore = QZEffectCopiesMade();
        for (int i = 0; i < 3; ++i) {
            // A capture per start, so a copy must log exactly what the build logged.
            QZLogCapture log;
            effects.push_back(holder->startEffectAt(path, CGPoint{50, 60}));
            trees.push_back(describe(effects.back().get()));
            logs.push_back(log.text());
        }
        EXPECT_EQ(QZEffectCopiesMade() - copiesBefore, c.copied ? 2u : 0u);
        for (int i = 1; i < 3; ++i) {
            EXPECT_EQ(trees[i], trees[0]);
            EXPECT_EQ(logs[i], logs[0]);
        }
        // They play alike: animations, flights, delayed sounds, the end.
        for (float t : {0.05f, 0.05f, 0.1f, 0.2f, 0.5f}) {
            // Steps of 0.05, 0.05, 0.1, 0.2 and 0.5 put the clock at 0.05, 0.1, 0.2, 0.4 and 0.9.
            // That passes the inner effect's end, the delayed sound, the flight and the 0.3 and
            // 0.7 lifetimes, and the trees are compared after each step.
            getDirector()->step(t);
            for (int i = 1; i < 3; ++i) EXPECT_EQ(describe(effects[i].get()), describe(effects[0].get())) << t;
        }
        // Only the flight case names sounds: each of the three starts plays now.ogg at once, and
        // later.ogg follows for each after its 0.1 delay.
        if (c.xml.find("sound") != std::string::npos) {
            EXPECT_EQ(sounds, (std::vector<std::string>{"now.ogg", "now.ogg", "now.ogg", "later.ogg", "later.ogg",
                                                        "later.ogg"}));
        }
    }
}

TEST_F(EffectCopyTest, AChangedFileIsReadAgainInANewEpoch) {
    const std::string path = write("score.xml", "<effect><text text=\"one\"/></effect>");
    const std::string sprite = (temp.path() / "one.sprite.xml").string();
    // Starts the effect and reads its first label; returns "(none)" when the build has no label.
    auto textOf = [&](QZNode* holder) {
        QZRef<QZEffect> e = holder->startEffect(path);
        auto label = e->getChildByClass<QZLabel>();
        return label ? label->text() : std::string("(none)");
    };
    RtScene* s = show();
    EXPECT_EQ(textOf(s), "one");
    EXPECT_EQ(textOf(s), "one");
    write("score.xml", "<effect><text text=\"two\"/></effect>");
    EXPECT_EQ(textOf(s), "one") << "the scene keeps what it read";
    // A new scene begins a new epoch, so the rewritten file is read.
    s = show();
    EXPECT_EQ(textOf(s), "two");
    EXPECT_EQ(textOf(s), "two");

    // A sprite file changed under an effect: its new animations.
    write("pop.xml", "<effect><sprite file=\"" + sprite + "\"/></effect>");
    auto animations = [&](QZNode* holder) {
        QZRef<QZEffect> e = holder->startEffect((temp.path() / "pop.xml").string());
        auto sp = e->getChildByClass<QZSprite>();
        return sp ? sp->animationCount() : 0u;
    };
    // one.sprite.xml as written by SetUp holds two animations; the rewrite below leaves one, which
    // is seen only after the next show().
    EXPECT_EQ(animations(s), 2u);
    EXPECT_EQ(animations(s), 2u);
    write("one.sprite.xml", "<sprite><animation name=\"idle\"><frame image=\"" + picture("red.png") +
                                "\"/></animation></sprite>");
    s = show();
    EXPECT_EQ(animations(s), 1u);
    EXPECT_EQ(animations(s), 1u);

    // A file that appears is found at the next scene.
    const std::string later = (temp.path() / "later.xml").string();
    // A missing file still returns an effect, with no children.
    EXPECT_EQ(s->startEffect(later)->childCount(), 0u);
    EXPECT_EQ(s->startEffect(later)->childCount(), 0u);
    write("later.xml", "<effect><node/></effect>");
    s = show();
    EXPECT_EQ(s->startEffect(later)->childCount(), 1u);
    EXPECT_EQ(s->startEffect(later)->childCount(), 1u);
}

TEST_F(EffectCopyTest, TheStartEffectActionStartsItsFileAtTheTargetsCentre) {
    const std::string lasting = write("mark.xml", "<effect duration=\"1\"><node name=\"inside\"/></effect>");
    RtScene* s = show();
    for (bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "a lasting name" : "a name of its own");
        auto n = QZMake<RtNode>("n");
        // A 40x30 node, so its centre in its own coordinates is (20, 15), where the effect is
        // expected.
        n->setSize(CGSize{40, 30});
        s->addChild(n.get());
        QZRef<QZStartEffect> start;
        if (kept) {
            start = QZStartEffect::actionWithLastingFile(lasting);
        } else {
            std::string given = lasting;  // gone before the action runs
            start = QZStartEffect::actionWithFile(std::move(given));
        }
        // A 0.1 wait, then the start; a single 0.1 step finishes the wait and runs the start in
        // that same step.
        n->runAction(QZSequence::actions({QZMake<QZWait>(0.1f).get(), start.get()}).get());
        ASSERT_EQ(n->childCount(), 0u);
        getDirector()->step(0.1f);
        ASSERT_EQ(n->childCount(), 1u);
        auto* e = dynamic_cast<QZEffect*>(n->children()[0].get());
        ASSERT_TRUE(e);
        EXPECT_EQ(e->position(), (CGPoint{20, 15}));
        EXPECT_TRUE(e->getChildByName("inside"));
        EXPECT_EQ(e->lifetime(), 1.0f);
        // Removed before the next variant adds its own node.
        n->removeFromParent();
    }
}

// Last in this file: the handler it adds stays registered for the process.
TEST_F(EffectCopyTest, AnAttributeHandlerAddedLaterIsAppliedToLaterEffects) {
    // The file gives the colour 0xFF000001 and no tint attribute.
    const std::string path = write("tinted.xml", "<effect><text name=\"tinted\" color=\"#FF000001\"/></effect>");
    RtScene* s = show();
    auto colour = [&] { return s->startEffect(path)->getChildByClass<QZLabel>()->color(); };
    EXPECT_EQ(colour(), 0xFF000001u);
    EXPECT_EQ(colour(), 0xFF000001u);
    // The handler recolours only the node named "tinted" when its description lacks tint, which
    // this file's label matches.
    QZRegisterNodeAttributes(QZLabel::staticClass(), {"tint"}, [](QZNode& n, const QZNodeDesc& d) {
        if (n.name() == "tinted" && !d.has("tint")) static_cast<QZLabel&>(n).setColor(0xFF00FF00u);
    });
    const std::size_t copies = QZEffectCopiesMade();
    // Both starts after registration show green, so the new handler runs on each start.
    EXPECT_EQ(colour(), 0xFF00FF00u);
    EXPECT_EQ(colour(), 0xFF00FF00u);
    EXPECT_EQ(QZEffectCopiesMade(), copies) << "a class with a handler of its own is built every time";
}

}  // namespace
