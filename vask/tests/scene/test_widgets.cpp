// Node kinds driven directly: the drag box's drag against its items'
// clicks, scrolling, the label's shared text, the font filter, lists and
// variant containers.
#include <gtest/gtest.h>

#include <limits>

#include "scene_files_support.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZWidgets.h"
#include "vask/services/QZLocale.h"

class DragBoxTest : public SceneFileTest {
protected:
    void SetUp() override {
        SceneFileTest::SetUp();
        scene = show(QZ_FIXTURE("dragbox.sg.xml"));
        box = child<QZDragBox>(scene, "box");
        ASSERT_TRUE(box);
    }
    // Press, move in steps by dy, release, one frame each.
    void drag(CGPoint from, float dy, int steps = 4) {
        director()->pressAt(from);
        director()->step(0.0f);
        for (int i = 1; i <= steps; ++i) {
            director()->moveTo(CGPoint{from.x, from.y + dy * static_cast<float>(i) / static_cast<float>(steps)});
            director()->step(0.0f);
        }
        director()->releaseAt(CGPoint{from.x, from.y + dy});
        director()->step(0.0f);
    }
    QZRef<QZTestFileScene> scene;
    QZRef<QZDragBox> box;
};

TEST_F(DragBoxTest, ADragScrollsAndClicksNoItemWhileAStillPressClicks) {
    CGPoint item1 = centre(child(scene, "btn1"));
    drag(item1, -40);
    EXPECT_TRUE(controller()->calls.empty());
    EXPECT_FLOAT_EQ(box->displacementY(), -40);
    EXPECT_FALSE(box->isDragging());
    EXPECT_EQ(scene->mouseFocus(), nullptr);  // the box lets go of the pointer

    // A press that moves only a little is still a click, on what is under it now.
    CGPoint item2 = centre(child(scene, "item2"));
    drag(item2, 3, 1);
    EXPECT_EQ(controller()->calls, std::vector<int>{12});
    EXPECT_FLOAT_EQ(box->displacementY(), -40);

    // A drag that starts on the box's own background, and one past the limits.
    drag(CGPoint{150, 290}, -1000);
    EXPECT_FLOAT_EQ(box->displacementY(), -300);
    drag(CGPoint{150, 290}, 2000);
    EXPECT_FLOAT_EQ(box->displacementY(), 0);
    EXPECT_EQ(controller()->calls, std::vector<int>{12});

    // A drag back onto the pressed item still clicks nothing.
    CGPoint item0 = centre(child(scene, "item0"));
    director()->pressAt(item0);
    director()->moveTo(CGPoint{item0.x, item0.y + 30});
    director()->moveTo(item0);
    director()->releaseAt(item0);
    director()->step(0.0f);
    EXPECT_EQ(controller()->calls, std::vector<int>{12});
}

TEST_F(DragBoxTest, ScrollToBringsAnItemCentreToTheMiddle) {
    QZNode* item2 = child(scene, "item2").get();
    CGPoint c{item2->position().x + item2->size().width / 2, item2->position().y + item2->size().height / 2};
    box->scrollToImmediately(c, true);
    EXPECT_FLOAT_EQ(box->displacementY(), 100 - 125);
    EXPECT_FLOAT_EQ(child(scene, "item2")->absoluteCenter().y, box->absolutePosition().y + 100);

    box->setDisplacementY(0);
    box->scrollToImmediately(CGPoint{100, 1000}, false);  // past the end: the lowest offset
    EXPECT_FLOAT_EQ(box->displacementY(), 0);
    for (int i = 0; i < 60; ++i) director()->step(1.0f / 60);
    EXPECT_FLOAT_EQ(box->displacementY(), -300);

    box->setMinDisplacementY(-100);  // a tighter limit pulls the offset in
    EXPECT_FLOAT_EQ(box->displacementY(), -100);
    box->removeAllChildren();
    EXPECT_FALSE(child(scene, "item2"));
    EXPECT_EQ(box->childCount(), 1u);  // the scrolling inner node stays
}

TEST_F(SceneFileTest, LabelShowsLaterEditsOfTheSameString) {
    auto scene = QZMake<QZTestFileScene>();
    auto label = QZLabel::labelWithText("");
    auto text = QZStr("100");
    label->setText(text);
    EXPECT_EQ(label->textObject(), text.get());
    text->setString("250");
    EXPECT_EQ(label->text(), "250");
    scene->addChild(label);
    director()->setScene(scene);
    director()->step(0.0f);
    ASSERT_FALSE(director()->recordingRenderer().ops().empty());
    EXPECT_EQ(director()->recordingRenderer().ops().back().text, "250");
    label->setText(nullptr);
    EXPECT_EQ(label->text(), "");
}

TEST_F(SceneFileTest, ATextKeyShowsTheStringTableTextOrItself) {
    auto scene = show("vask/tests/fixtures/scene/content/scenes/good.sg.xml");
    auto title = child<QZLabel>(scene, "title");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->textKey(), "app_title");
    EXPECT_EQ(title->text(), QZLocalize("app_title"));
    EXPECT_NE(title->text(), "app_title");
    title->setTextKey("no_such_key_anywhere");
    EXPECT_EQ(title->text(), "no_such_key_anywhere");
}

TEST(QZFontTest, FilterKeepsWhatTheFontCanDraw) {
    auto fontRef = QZMake<QZFont>();  // held: a send by name retains its receiver
    QZFont& font = *fontRef;
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"Ann Marie", "Ann Marie"},
        {"Jos\xC3\xA9", "Jos\xC3\xA9"},                        // é is a Latin-1 letter
        {"\xE6\x97\xA5\xE6\x9C\xAC" "Ken", "Ken"},            // CJK dropped
        {"a\tb\nc", "abc"},                                    // control characters dropped
        {"x\xC3\x97y", "xy"},                                  // the multiplication sign is no letter
        {"bad\xC3(\xFF" "end", "bad(end"},                     // broken UTF-8 bytes dropped
        {"\xC0\xAF", ""},                                      // an overlong form is not a character
    };
    for (const Case& c : cases) EXPECT_EQ(font.filterText(c.in), c.out) << c.in;
    EXPECT_FALSE(font.filterString(nullptr));
    EXPECT_EQ(font.filterString(QZStr("Bo\xE2\x82\xAC").get())->str(), "Bo");
    // Reached by name as the game reaches it.
    QZRef<QZObject> r = QZSend(&font, "filterString:", QZStr("Eve!").get());
    ASSERT_TRUE(QZCast<QZString>(r));
    EXPECT_EQ(QZCast<QZString>(r)->str(), "Eve!");

    QZFont::setGlyphTest([](const QZFont&, char32_t c) { return c == 'A'; });
    EXPECT_EQ(font.filterText("ABBA"), "AA");
    QZFont::setGlyphTest(nullptr);
    EXPECT_EQ(font.filterText("ABBA"), "ABBA");
}

TEST(QZNodeListTest, KeepsChildrenInChildOrder) {
    auto list = QZMake<QZNodeList>();
    auto make = [](float w, float h) {
        auto n = QZNode::node();
        n->setSize(CGSize{w, h});
        return n;
    };
    auto a = make(10, 5), b = make(20, 6), c = make(30, 7);
    list->addChild(a);
    list->addChild(c);
    list->insertChild(b, 1);
    EXPECT_EQ(b->position(), (CGPoint{10, 0}));
    EXPECT_EQ(c->position(), (CGPoint{30, 0}));
    list->removeChild(a);
    EXPECT_EQ(b->position(), (CGPoint{0, 0}));
    EXPECT_EQ(c->position(), (CGPoint{20, 0}));
    list->setVertical(true);
    list->setSpacing(2);
    EXPECT_EQ(c->position(), (CGPoint{0, 8}));
}

TEST(QZVariantContainerTest, ShowsOnlyTheSelectedChild) {
    auto v = QZMake<QZVariantContainer>();
    for (const char* name : {"not_earned", "earned", "complete"}) {
        auto n = QZNode::node();
        n->setName(name);
        v->addChild(n);
    }
    EXPECT_TRUE(v->getChildByName("earned")->visible());  // nothing selected yet: all shown
    v->selectChild("earned");
    EXPECT_FALSE(v->getChildByName("not_earned")->visible());
    EXPECT_TRUE(v->getChildByName("earned")->visible());
    EXPECT_EQ(v->selectedChild(), v->getChildByName("earned").get());
    auto late = QZNode::node();
    late->setName("late");
    v->addChild(late);
    EXPECT_FALSE(late->visible());
    EXPECT_TRUE(QZSend(v.get(), "selectChild:", QZStr("nothing").get()) == nullptr);
    EXPECT_FALSE(v->getChildByName("earned")->visible());
    EXPECT_EQ(v->selectedChild(), nullptr);
}

TEST(QZProgressTest, DrawsTheFilledPartOfItsPicture) {
    auto p = QZMake<QZProgress>();
    p->setImageData(QZMake<QZImageData>(10, 2, std::vector<uint8_t>(80, 255)));
    p->setSize(CGSize{100, 10});
    p->setValue(0.3f);
    QZRecordingRenderer r;
    p->draw(r);
    ASSERT_EQ(r.ops().size(), 1u);
    EXPECT_FLOAT_EQ(r.ops()[0].rect.size.width, 30);
    EXPECT_FLOAT_EQ(r.ops()[0].texRect.size.width, 0.3f);
    p->setValue(-1);
    EXPECT_FLOAT_EQ(p->value(), 0);
    p->setValue(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(p->value(), 0);
}
