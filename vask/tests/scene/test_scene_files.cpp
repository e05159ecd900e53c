// Scene-graph, node, effect and sprite files: reading, building, clicks,
// states, timers, bindings of every node kind, effects and broken input.
#include <gtest/gtest.h>

#include "scene_files_support.h"
#include "vask/scene/QZAction.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZSceneFile.h"
#include "vask/scene/QZSprite.h"
#include "vask/scene/QZWidgets.h"
#include "../core/qz_test_tempdir.h"

// --- the controls scene: a click string, a timed state change, timers -----

TEST_F(SceneFileTest, ButtonClickReachesSharedControllerAndTimedStateChangesOnTime) {
    // The controls fixture is shown here, and each click below is followed by a zero-length step
    // before its result is checked, so the click's action runs without advancing any timer.
    auto scene = show(QZ_FIXTURE("controls.sg.xml"));
    auto panel = child(scene, "panel");
    auto button = child(scene, "opButton");
    ASSERT_TRUE(panel && button);
    EXPECT_EQ(scene->state(), "first");  // the file's first state

    // Clicking the centre of opButton must reach the shared controller with the value 7.
    director()->clickAt(centre(button));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{7});

    director()->clickAt(centre(child(scene, "sceneButton")));
    director()->step(0.0f);
    EXPECT_EQ(scene->marks, std::vector<int>{5});  // "mark:5" goes to the scene

    // The clicks took no time, so 0.49 s in the state change is still pending and the state stays
    // first; the extra 0.01 s brings the total to 0.50 s and the state flips to second.
    director()->step(0.49f);
    EXPECT_EQ(scene->state(), "first");
    EXPECT_FLOAT_EQ(panel->position().x, 100);
    EXPECT_EQ(scene->preloads, 1);  // the 0.25 s timed call ran once
    director()->step(0.01f);
    EXPECT_EQ(scene->state(), "second");
    EXPECT_FLOAT_EQ(panel->position().x, 300);
    EXPECT_FLOAT_EQ(panel->position().y, 100);  // the coordinate not named keeps its value
    // One more second, 1.5 s in all, shows that the 0.25 s timed call does not repeat.
    director()->step(1.0f);
    EXPECT_EQ(scene->preloads, 1);

    // A disabled parent stops the click.
    panel->setEnabled(false);
    // With the parent disabled, the same click on the same centre must leave the controller at one
    // call.
    director()->clickAt(centre(button));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{7});
    panel->setEnabled(true);
    // Re-enabling restores the path, so a second 7 is appended, giving {7, 7}.
    director()->clickAt(centre(button));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, (std::vector<int>{7, 7}));
}

TEST_F(SceneFileTest, LookingUpANodeTheFileLacksIsAHarmlessNoOp) {
    auto scene = show(QZ_FIXTURE("controls.sg.xml"));
    // An unknown name gives an empty ref rather than an error.
    QZRef<QZNode> missing = scene->getChildByName("no_such_node");
    EXPECT_FALSE(missing);
    QZLogCapture log;
    // QZSend on a null receiver returns false, both for a selector with an argument and for one
    // without.
    EXPECT_FALSE(QZSend(missing.get(), "setState:", QZStr("default").get()));
    EXPECT_FALSE(QZSend(missing.get(), "popState"));
    // A state naming a node that is not there changes the rest and nothing else.
    scene->setState("ghostly");
    // A 0.1 s step lets the state apply; ghostly hides panel even though it also names a node the
    // file lacks.
    director()->step(0.1f);
    EXPECT_EQ(scene->state(), "ghostly");
    EXPECT_FALSE(child(scene, "panel")->visible());
}

TEST_F(SceneFileTest, LoadingAgainReplacesAndNeverDuplicates) {
    auto scene = show(QZ_FIXTURE("controls.sg.xml"));
    // A node added in code, not from the file, must survive the reload.
    auto byCode = QZNode::node();
    byCode->setName("added_by_code");
    scene->addChild(byCode);
    // The counts are taken after the coded node is added, so equal counts after the reload mean
    // the file's children were replaced, not appended.
    std::size_t children = scene->childCount();
    std::size_t states = scene->states().size();

    // After this 0.2 s, the first load's 0.25 s timer is 0.05 s from firing; if the reload kept
    // it, it would fire during the next 0.2 s step.
    director()->step(0.2f);
    ASSERT_TRUE(scene->loadFromFile(QZ_FIXTURE("controls.sg.xml")));
    EXPECT_EQ(scene->childCount(), children);
    EXPECT_EQ(scene->states().size(), states);
    EXPECT_TRUE(child(scene, "added_by_code"));
    EXPECT_EQ(scene->state(), "first");

    // The first load's timers went with it: one timed call, 0.25 s after the reload.
    director()->step(0.2f);
    // At 0.2 s after the reload, the old timer has not fired and the new one, due at 0.25 s, has
    // not fired yet.
    EXPECT_EQ(scene->preloads, 0);
    director()->step(0.05f);
    // At 0.25 s after the reload, the new timer fires once.
    EXPECT_EQ(scene->preloads, 1);
    director()->step(1.0f);
    EXPECT_EQ(scene->preloads, 1);

    director()->clickAt(centre(child(scene, "opButton")));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{7});  // one button, one call
}

TEST_F(SceneFileTest, MissingOrBrokenFilesLogAndLeaveAnEmptyNode) {
    struct Case {
        const char* path;
        const char* logged;
    };
    // Each case pairs a bad path with text the log must contain; the empty path must log cannot
    // read.
    const Case cases[] = {
        {"vask/tests/fixtures/scene/no_such_file.sg.xml", "no_such_file.sg.xml"},
        {QZ_FIXTURE("broken.sg.xml"), "not well-formed"},
        {QZ_FIXTURE("wrong_root.xml"), "root element"},
        {"", "cannot read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Each case starts from a scene with a good file loaded, so the checks below prove that a
        // failed load also clears what was there.
        auto scene = QZMake<QZTestFileScene>();
        ASSERT_TRUE(scene->loadFromFile(QZ_FIXTURE("controls.sg.xml")));
        QZLogCapture log;
        EXPECT_FALSE(scene->loadFromFile(c.path));
        EXPECT_TRUE(log.contains(c.logged)) << log.text();
        EXPECT_EQ(scene->childCount(), 0u);  // what the good file built is gone too
        EXPECT_TRUE(scene->states().empty());
    }
    QZLogCapture log;
    // An effect file that does not exist still yields an effect node, just one with no children.
    QZRef<QZEffect> effect = QZScene::scene()->startEffectAt("vask/tests/fixtures/scene/none.xml", CGPoint{1, 1});
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->childCount(), 0u);
}

TEST_F(SceneFileTest, ProblemsInsideAGoodFileAreLoggedWithTheirLineAndSkipped) {
    // The bare state, timer and bind elements are the three parse problems, reported with their
    // line in this text, counting the scene element as the first; the misspelt widht and the two
    // bad classes are left for the build step to log.
    const char* xml =
        "<scene class=\"QZTestFileScene\">\n"
        "  <node name=\"a\" widht=\"3\"/>\n"
        "  <node name=\"b\" class=\"NoSuchNodeClass\" x=\"4\"/>\n"
        "  <node name=\"c\" class=\"QZString\"/>\n"
        "  <state/>\n"
        "  <timer after=\"1\"/>\n"
        "  <node name=\"d\"><bind/></node>\n"
        "</scene>\n";
    QZNodeFileDesc d = QZParseNodeFile(xml, "inline.sg.xml");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.problems.size(), 3u);
    EXPECT_NE(d.problems[0].find("inline.sg.xml:5"), std::string::npos) << d.problems[0];
    EXPECT_NE(d.problems[1].find("inline.sg.xml:6"), std::string::npos) << d.problems[1];
    EXPECT_NE(d.problems[2].find("inline.sg.xml:7"), std::string::npos) << d.problems[2];
    // The four children are a, b, c and d; the bind inside d adds none.
    EXPECT_EQ(d.root.children.size(), 4u);
    EXPECT_EQ(d.root.children[1].className, "NoSuchNodeClass");
    // A node element without a class gets QZNode, while b keeps its unknown class name in the
    // description.
    EXPECT_EQ(d.root.children[0].className, "QZNode");

    // Building: unknown classes become plain nodes that keep name and geometry.
    QZTestTempDir tmp;
    // The same text is written to a temporary file because loadFromFile takes a path.
    std::string path = tmp.write("inline.sg.xml", xml);
    auto scene = QZMake<QZTestFileScene>();
    QZLogCapture log;
    ASSERT_TRUE(scene->loadFromFile(path));
    EXPECT_TRUE(log.contains("widht")) << log.text();
    EXPECT_TRUE(log.contains("unknown class NoSuchNodeClass"));
    EXPECT_TRUE(log.contains("QZString is not a node class"));
    // b, of an unknown class, is built as a plain node and keeps its x of 4.
    auto b = child(scene, "b");
    ASSERT_TRUE(b);
    EXPECT_FLOAT_EQ(b->position().x, 4);
    // c names a class that is not a node class, yet a node named c is still built.
    EXPECT_TRUE(child(scene, "c"));
}

TEST_F(SceneFileTest, NodeFilesFillTheNodeTheyAreLoadedIntoAndCannotIncludeThemselves) {
    auto scene = show(QZ_FIXTURE("with_item.sg.xml"));
    auto slot = child(scene, "slot");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->size(), (CGSize{300, 50}));  // the node file's root size
    EXPECT_EQ(slot->position(), (CGPoint{10, 20}));
    ASSERT_TRUE(child(slot, "caption"));
    EXPECT_EQ(child<QZLabel>(slot, "caption")->text(), "item");

    auto wide = child(scene, "wide");
    EXPECT_EQ(wide->size(), (CGSize{500, 50}));  // the element's own width wins
    auto btn = child(wide, "btn");
    EXPECT_EQ(btn->size(), (CGSize{500, 50}));   // fill="parent"
    // After the resize, onRelayout reapplies fill="parent", so btn follows to 600 by 70.
    wide->setSize(CGSize{600, 70});
    wide->onRelayout();
    EXPECT_EQ(btn->size(), (CGSize{600, 70}));

    // The button that came from the included node file calls the same controller, with 1.
    director()->clickAt(centre(btn));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{1});

    QZLogCapture log;
    auto node = QZNode::node();
    // A node file that includes itself still loads: the inner copy, again, is built empty and the
    // cycle is logged.
    EXPECT_TRUE(node->loadFromFile(QZ_FIXTURE("self.xml")));
    EXPECT_TRUE(log.contains("loads itself")) << log.text();
    ASSERT_TRUE(child(node, "again"));
    EXPECT_EQ(child(node, "again")->childCount(), 0u);
}

// --- every node kind, driven through its binding ------------------------

class NodeKindsTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        // Every NodeKindsTest starts with kinds.sg.xml shown, and scene keeps the ref for the
        // tests.
        scene = show(QZ_FIXTURE("kinds.sg.xml"));
    }
    QZRef<QZTestFileScene> scene;
};

TEST_F(NodeKindsTest, TextsShowBoundNumbersWithTheirFormatAndBoundStrings) {
    auto score = child<QZLabel>(scene, "score");
    ASSERT_TRUE(score);
    EXPECT_EQ(score->fontPath(), "fonts/main.ttf");
    EXPECT_FLOAT_EQ(score->fontSize(), 20);
    // 0xFF112233 is the value QZParseColor gives for a six-digit hash colour, with an opaque
    // alpha.
    EXPECT_EQ(score->color(), 0xFF112233u);
    EXPECT_EQ(score->align(), QZLabel::Align::Center);
    // The score starts at 0, and the label's format appends pts.
    EXPECT_EQ(score->text(), "0 pts");
    // 4200000000 is beyond the 32-bit int range, so the label must format from the full long long
    // value.
    controller()->score()->setLongLong(4200000000LL);
    EXPECT_EQ(score->text(), "4200000000 pts");

    auto title = child<QZLabel>(scene, "title");
    controller()->title()->setString("Hello");
    EXPECT_EQ(title->text(), "Hello");

    // A zero step draws a frame into the recording renderer; the loop looks for a text op carrying
    // the bound title.
    director()->step(0.0f);
    bool drawn = false;
    for (const QZDrawOp& op : director()->recordingRenderer().ops())
        if (op.kind == QZDrawOp::Text && op.text == "Hello") drawn = true;
    EXPECT_TRUE(drawn);
}

TEST_F(NodeKindsTest, ImagesButtonsAndFlagBindings) {
    auto pic = child<QZImage>(scene, "pic");
    ASSERT_TRUE(pic && pic->imageData());
    EXPECT_EQ(pic->size(), (CGSize{4, 2}));  // the picture's size when the file gives none
    auto filler = child<QZImage>(scene, "filler");
    EXPECT_EQ(filler->size(), (CGSize{50, 60}));
    // Resizing holder and relaying it out moves filler from 50 by 60 to 70 by 80.
    child(scene, "holder")->setSize(CGSize{70, 80});
    child(scene, "holder")->onRelayout();
    EXPECT_EQ(filler->size(), (CGSize{70, 80}));

    auto buy = child<QZButton>(scene, "buy");
    auto badge = child(scene, "badge");
    auto spr = child<QZSprite>(scene, "spr");
    auto row = child(scene, "row");
    EXPECT_FALSE(buy->enabled());  // canBuy is 0
    // With canBuy false, badge is visible, pic hidden, spr visible and row enabled; each of these
    // flips once canBuy is true.
    EXPECT_TRUE(badge->visible());
    EXPECT_FALSE(pic->visible());
    EXPECT_TRUE(spr->visible());
    EXPECT_TRUE(row->enabled());
    EXPECT_EQ(buy->currentImage()->path().find("frame.png") != std::string::npos, true);
    director()->clickAt(centre(buy));
    director()->step(0.0f);
    // The disabled button swallows the click.
    EXPECT_TRUE(controller()->calls.empty());

    // Setting canBuy updates every bound node at once, without a step.
    controller()->canBuy()->setBool(true);
    EXPECT_TRUE(buy->enabled());
    EXPECT_FALSE(badge->visible());
    EXPECT_TRUE(pic->visible());
    EXPECT_FALSE(spr->visible());
    EXPECT_FALSE(row->enabled());
    director()->clickAt(centre(buy));
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{3});

    auto game = child<QZTestBoardNode>(scene, "game");
    ASSERT_TRUE(game);  // a class of the game, made by its name
    EXPECT_EQ(game->frame(), CGRectMake(1, 2, 3, 4));

    ASSERT_TRUE(spr);
    // spr has two animations and the 54 by 54 size of its sprite file.
    EXPECT_EQ(spr->animationCount(), 2u);
    EXPECT_EQ(spr->size(), (CGSize{54, 54}));
}

TEST_F(NodeKindsTest, InputsWriteTheirSourcesAndShowItsSets) {
    auto input = child<QZTextInput>(scene, "first_username_input");
    ASSERT_TRUE(input);
    EXPECT_EQ(scene->keyFocus(), input.get());  // the field takes the keys when shown
    EXPECT_FLOAT_EQ(input->font()->size(), 20);
    director()->textInput("Zo\xC3\xAB\xE2\x86\x92" "1234567");  // "Zoë→1234567": the arrow cannot be drawn
    director()->step(0.0f);
    // The arrow is dropped before the limit counts, so Z, o and ë plus 12345 make the eight
    // characters.
    EXPECT_EQ(controller()->name()->string(), "Zo\xC3\xAB" "12345");  // 8 characters at most
    // Backspace removes the last character, the 5.
    director()->key(1 /* kbBackspace */);
    director()->step(0.0f);
    EXPECT_EQ(controller()->name()->string(), "Zo\xC3\xAB" "1234");
    // Writing the source updates the field's text at once.
    controller()->name()->setString("Ann");
    EXPECT_EQ(input->text(), "Ann");

    auto spin = child<QZSpinbox>(scene, "spin");
    auto spinText = child<QZLabel>(scene, "spinText");
    // Setting count to 4 shows in both the spinbox value and its label.
    controller()->count()->setInt(4);
    EXPECT_DOUBLE_EQ(spin->value(), 4);
    EXPECT_EQ(spinText->text(), "4");
    // inc steps by 2 here: 4 becomes 6.
    spin->inc();
    EXPECT_EQ(controller()->count()->intValue(), 6);
    EXPECT_EQ(spinText->text(), "6");
    // A click 90 right and 15 down from the spinbox's corner hits its increasing side: 6 becomes
    // 8.
    CGPoint right = spin->absolutePosition();
    right.x += 90;
    right.y += 15;
    director()->clickAt(right);
    director()->step(0.0f);
    EXPECT_EQ(controller()->count()->intValue(), 8);
    // 8 plus 2 reaches 10, and the second inc cannot pass the maximum.
    spin->inc();
    spin->inc();
    EXPECT_EQ(controller()->count()->intValue(), 10);  // max
    // A click 5 right of the corner hits the decreasing side: 10 becomes 8.
    CGPoint left = spin->absolutePosition();
    left.x += 5;
    left.y += 15;
    director()->clickAt(left);
    director()->step(0.0f);
    EXPECT_EQ(controller()->count()->intValue(), 8);

    auto box = child<QZDragBox>(scene, "box");
    // scroll and the box's vertical displacement are bound both ways.
    scene->scroll()->setDouble(-100);
    EXPECT_FLOAT_EQ(box->displacementY(), -100);
    box->setDisplacementY(-50);
    EXPECT_DOUBLE_EQ(scene->scroll()->doubleValue(), -50);
    // The box clamps -1000 to -400, yet the source keeps -1000, as the checks below rely on.
    scene->scroll()->setDouble(-1000);
    EXPECT_FLOAT_EQ(box->displacementY(), -400);  // within its limits
    // A kept scroll position survives a box whose items (and limit) come later.
    box->setMinDisplacementY(0);
    EXPECT_FLOAT_EQ(box->displacementY(), 0);
    EXPECT_DOUBLE_EQ(scene->scroll()->doubleValue(), -1000);
    // Widening the limit to -2000 lets the kept -1000 apply again.
    box->setMinDisplacementY(-2000);
    EXPECT_FLOAT_EQ(box->displacementY(), -1000);
}

TEST_F(NodeKindsTest, ContainersAndStateNodesFollowTheirSources) {
    auto row = child(scene, "row");
    // row places a, b and c one after another along x, at 0, 15 and 40.
    EXPECT_EQ(child(row, "a")->position(), (CGPoint{0, 0}));
    EXPECT_EQ(child(row, "b")->position(), (CGPoint{15, 0}));
    EXPECT_EQ(child(row, "c")->position(), (CGPoint{40, 0}));

    auto stars = child<QZVariantContainer>(scene, "stars");
    // The variant container shows only the child whose name equals the source string.
    controller()->stars()->setString("1");
    EXPECT_FALSE(child(stars, "0")->visible());
    EXPECT_TRUE(child(stars, "1")->visible());
    EXPECT_FALSE(child(stars, "2")->visible());

    auto bar = child<QZProgress>(scene, "bar");
    // The progress sources are keyed by name, and the bar follows the hammer one.
    controller()->progress("hammer")->setDouble(0.25);
    EXPECT_FLOAT_EQ(bar->value(), 0.25f);
    // A value of 2.0 is clamped to 1.
    controller()->progress("hammer")->setDouble(2.0);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);
    controller()->progress("rocket")->setDouble(0.5);
    EXPECT_FLOAT_EQ(bar->value(), 1.0f);  // the argument picked the hammer's source

    auto mode = child(scene, "mode");
    EXPECT_EQ(mode->state(), "relaxed");  // its first state
    // The state node follows mode after a step; modeIcon is visible in timed and hidden in
    // relaxed.
    controller()->mode()->setString("timed");
    director()->step(0.0f);
    EXPECT_EQ(mode->state(), "timed");
    EXPECT_TRUE(child(mode, "modeIcon")->visible());
    controller()->mode()->setString("relaxed");
    director()->step(0.0f);
    EXPECT_FALSE(child(mode, "modeIcon")->visible());
}

TEST_F(SceneFileTest, BindingsEndWithTheirNodes) {
    auto scene = show(QZ_FIXTURE("kinds.sg.xml"));
    // The shown scene's bindings observe score, and the count is kept for comparison after the
    // scene goes.
    std::size_t observers = controller()->score()->observerCount();
    EXPECT_GE(observers, 1u);
    // Resetting the director, dropping the ref and draining the autorelease pool end the scene and
    // its bound nodes.
    director()->reset();
    scene = nullptr;
    QZDrainAutoreleasePool();
    controller()->score()->setInt(3);  // nobody is told any more, nothing breaks
    EXPECT_LT(controller()->score()->observerCount(), observers);
}

// --- effects and sprites ------------------------------------------------

TEST_F(SceneFileTest, EffectPlaysItsSoundsTakesTextFliesAndRemovesItself) {
    auto scene = show(QZ_FIXTURE("controls.sg.xml"));
    // The effect is added to the scene at 100,100 and plays its first sound on start.
    QZRef<QZEffect> effect = scene->startEffectAt(QZ_FIXTURE("fly.xml"), CGPoint{100, 100});
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->parent(), scene.get());
    EXPECT_EQ(sounds, std::vector<std::string>{"sounds/pop.ogg"});
    // setText fills the effect's label named score.
    effect->setText(QZStr("150"));
    EXPECT_EQ(child<QZLabel>(effect, "score")->text(), "150");

    QZRef<QZFly> fly = effect->getChildByClass<QZFly>();
    ASSERT_TRUE(fly);
    // With a fly time of 0.4 s, the fly is still going after ten 0.025 s steps (0.25 s) and done
    // after eight more (0.45 s).
    EXPECT_FLOAT_EQ(fly->flyTime(), 0.4f);
    EXPECT_EQ(fly->destination(), (CGPoint{500, 50}));
    for (int i = 0; i < 10; ++i) director()->step(0.025f);
    EXPECT_EQ(sounds.size(), 2u);  // the late one at 0.2 s
    EXPECT_EQ(effect->parent(), scene.get());
    for (int i = 0; i < 8; ++i) director()->step(0.025f);
    EXPECT_FALSE(fly->isFlying());
    // Once the fly has landed, the effect has removed itself from the scene.
    EXPECT_EQ(effect->parent(), nullptr);
}

TEST_F(SceneFileTest, EffectLifetimeComesFromTheFileOrDefaultsToOneSecond) {
    struct Case {
        const char* file;
        float alive, gone;
    };
    // Each case gives a time by which the effect must still be there and one by which it must be
    // gone; plain_effect uses the one-second default.
    for (const Case& c : {Case{QZ_FIXTURE("plain_effect.xml"), 0.9f, 1.1f}, Case{QZ_FIXTURE("timed_effect.xml"), 0.25f, 0.35f}}) {
        SCOPED_TRACE(c.file);
        auto scene = show(QZ_FIXTURE("controls.sg.xml"));
        QZRef<QZEffect> effect = scene->startEffectAt(c.file, CGPoint{10, 10});
        ASSERT_TRUE(child(effect, "spark"));
        float t = 0;
        while (t + 0.05f <= c.alive) director()->step(0.05f), t += 0.05f;
        EXPECT_EQ(effect->parent(), scene.get());
        while (t <= c.gone) director()->step(0.05f), t += 0.05f;
        EXPECT_EQ(effect->parent(), nullptr);
    }
}

TEST_F(SceneFileTest, SpriteFilesGiveNamedAnimationsAndADefaultSize) {
    QZRef<QZSprite> s = QZSprite::spriteWithFile(QZ_FIXTURE("ball.sprite.xml"));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->size(), (CGSize{54, 54}));
    // The file's first animation is current after loading.
    EXPECT_EQ(s->animation(), "idle");
    const QZSpriteAnimation* blink = s->animationNamed("blink");
    ASSERT_TRUE(blink);
    EXPECT_FALSE(blink->loop);
    ASSERT_EQ(blink->frames.size(), 2u);
    EXPECT_TRUE(blink->frames[1].image);

    QZLogCapture log;
    auto plain = QZNode::node();
    // A plain node refuses a sprite file and logs not a sprite.
    EXPECT_FALSE(plain->loadFromFile(QZ_FIXTURE("ball.sprite.xml")));
    EXPECT_TRUE(log.contains("not a sprite"));
    auto empty = QZSprite::sprite();
    // A sprite that fails to load keeps no animations.
    EXPECT_FALSE(empty->loadFromFile(QZ_FIXTURE("broken.sprite.xml")));
    EXPECT_EQ(empty->animationCount(), 0u);

    // From this inline text only the first animation is kept, with its fps of -1 replaced by 10,
    // and three problems are reported.
    QZSpriteFileDesc d = QZParseSpriteFile(
        "<sprite><animation name=\"a\" fps=\"-1\"><frame image=\"x.png\"/></animation>"
        "<animation name=\"a\"/><animation/></sprite>",
        "inline.sprite.xml");
    ASSERT_TRUE(d.ok);
    ASSERT_EQ(d.animations.size(), 1u);
    EXPECT_FLOAT_EQ(d.animations[0].fps, 10.0f);
    EXPECT_EQ(d.defaultAnimation, "a");
    EXPECT_EQ(d.problems.size(), 3u);
}

// Sprites of one file share the list of animations the loader keeps for
// it: what one sprite changes stays its own, and the list given whole gives
// the same sprite as adding its animations one by one.
TEST_F(SceneFileTest, SpritesOfOneFileShareTheirAnimationsUntilOneChangesThem) {
    // describe writes the count and the current animation, then, for each of idle, blink and extra
    // the sprite has, its frame count, fps and loop flag.
    auto describe = [](QZSprite& s) {
        std::string out = QZFormat("%i:%@:", static_cast<int>(s.animationCount()), s.animation());
        for (const char* name : {"idle", "blink", "extra"})
            if (const QZSpriteAnimation* a = s.animationNamed(name))
                out += QZFormat("%@ %i %i %i;", name, static_cast<int>(a->frames.size()), static_cast<int>(a->fps),
                                a->loop ? 1 : 0);
        return out;
    };
    // Two sprites come from the same file; changes to changed must reach neither other nor a
    // freshly loaded sprite.
    QZRef<QZSprite> changed = QZSprite::spriteWithFile(QZ_FIXTURE("ball.sprite.xml"));
    QZRef<QZSprite> other = QZSprite::spriteWithFile(QZ_FIXTURE("ball.sprite.xml"));
    const std::string asLoaded = describe(*other);
    // As loaded: two animations, current idle; idle has 1 frame at 10 fps and loops, blink has 2
    // frames at 10 fps and does not.
    EXPECT_EQ(asLoaded, "2:idle:idle 1 10 1;blink 2 10 0;");
    QZRef<QZImageData> red = other->animationNamed("blink")->frames[1].image;
    // Replacing idle and adding extra gives this sprite three animations.
    changed->addAnimation("idle", {red, red, red}, 4, false);
    changed->addAnimation("extra", {red}, 1, true);
    EXPECT_EQ(describe(*changed), "3:idle:idle 3 4 0;blink 2 10 0;extra 1 1 1;");
    EXPECT_EQ(describe(*other), asLoaded);
    // A third load still matches, so the loader's kept list was not changed.
    EXPECT_EQ(describe(*QZSprite::spriteWithFile(QZ_FIXTURE("ball.sprite.xml"))), asLoaded);

    // Given whole or one by one: the same names, current animation and size
    // (taken from the first frame of the first animation that has one).
    auto list = std::make_shared<QZSpriteAnimations>();
    list->push_back({"empty", {}, 5.0f, true});
    list->push_back({"half", {QZSpriteFrame{red, {{0, 0}, {0.5f, 1}}}}, 5.0f, false});
    QZRef<QZSprite> whole = QZSprite::sprite();
    whole->adoptAnimations(list);
    QZRef<QZSprite> oneByOne = QZSprite::sprite();
    for (const QZSpriteAnimation& a : *list) oneByOne->addAnimation(a);
    EXPECT_EQ(whole->size(), oneByOne->size());
    // empty has no frames, so the size comes from half's first frame, and its width must be above
    // zero.
    EXPECT_GT(whole->size().width, 0.0f);
    EXPECT_EQ(whole->animation(), oneByOne->animation());
    EXPECT_EQ(whole->animationCount(), 2u);
    whole->setAnimation("half");
    EXPECT_EQ(whole->currentFrame()->image, red);
    // A sprite that has animations adds the list's to its own.
    oneByOne->adoptAnimations(std::make_shared<QZSpriteAnimations>(QZSpriteAnimations{{"third", {}, 1.0f, true}}));
    EXPECT_EQ(oneByOne->animationCount(), 3u);
    // The current animation stays empty, the first one added.
    EXPECT_EQ(oneByOne->animation(), "empty");
}

TEST_F(SceneFileTest, LightningTakesItsLookFromItsFile) {
    QZRef<QZLightning> bolt = QZMake<QZLightning>();
    // The lightning file gives the bolt its look; from 0,0 to 100,0 it must draw at least one op,
    // and the first must carry an image.
    EXPECT_TRUE(bolt->loadFromFile(QZ_FIXTURE("lightning.xml")));
    bolt->setFromTo(CGPoint{0, 0}, CGPoint{100, 0});
    QZRecordingRenderer r;
    bolt->draw(r);
    ASSERT_FALSE(r.ops().empty());
    EXPECT_TRUE(r.ops().front().image);
}

// --- small readers ------------------------------------------------------

TEST(SceneFileValues, NumbersFlagsAndColours) {
    // Surrounding spaces are trimmed; the second argument comes back for anything that is not a
    // finite float.
    EXPECT_FLOAT_EQ(QZParseFloat(" 12.5 ", 0), 12.5f);
    EXPECT_FLOAT_EQ(QZParseFloat("-3", 0), -3.0f);
    // 1e40 is beyond float range, so it falls back to the default, as nan and inf do.
    for (const char* bad : {"", "abc", "1x", "nan", "inf", "1e40"}) EXPECT_FLOAT_EQ(QZParseFloat(bad, 7), 7.0f) << bad;
    EXPECT_TRUE(QZParseBool("yes", false));
    EXPECT_FALSE(QZParseBool("0", true));
    // An unrecognised word gives back the default, true here.
    EXPECT_TRUE(QZParseBool("maybe", true));
    // Six hex digits after # get alpha FF, eight put the alpha first, and 0x takes eight digits as
    // they stand.
    EXPECT_EQ(QZParseColor("#112233", 0), 0xFF112233u);
    EXPECT_EQ(QZParseColor("#80112233", 0), 0x80112233u);
    EXPECT_EQ(QZParseColor("0xA0FF00FF", 0), 0xA0FF00FFu);
    // No prefix, five digits, bad hex or too few digits after 0x each give back the default 5.
    for (const char* bad : {"112233", "#12345", "#GG0000", "0x1"}) EXPECT_EQ(QZParseColor(bad, 5), 5u) << bad;
}

TEST(SceneFileValues, NumberFormatsFromFiles) {
    struct Case {
        const char* format;
        double value;
        bool real;
        const char* shown;
    };
    // Each case gives a format, a value, whether the value is real, and the expected text; 0.25 is
    // exactly representable, and %.1f rounds that tie to even, giving 0.2.
    const Case cases[] = {
        {"%i", 42, false, "42"},
        {"%02i", 7, false, "07"},
        {"x%i gold", 5, false, "x5 gold"},
        {"%.1f", 0.25, true, "0.2"},
        {"%.2f%%", 12.5, true, "12.50%"},
        {"%li", -9000000000.0, false, "-9000000000"},
        {"", 3, false, "3"},
        {"", 0.5, true, "0.5"},
        {"%@", 3, false, "3"},        // not a number placeholder: shown plain
        {"%i %i", 3, false, "3"},     // two placeholders: shown plain
        {"%s", 3, false, "3"},
    };
    // The %@ case logs a message naming its format; the other cases are checked only by their
    // output.
    QZLogCapture log;
    for (const Case& c : cases) EXPECT_EQ(QZFormatNumberForDisplay(c.format, c.value, c.real), c.shown) << c.format;
    EXPECT_TRUE(log.contains("%@"));
}
