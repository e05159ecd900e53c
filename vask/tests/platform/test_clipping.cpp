// A drag box cuts its items to its box: with twenty items scrolled halfway,
// no item draws a pixel outside the box (software and recording
// renderers), and a press where a hidden item would be reaches the node
// below it.
#include <gtest/gtest.h>

#include "vask/core/QZFormat.h"
#include "vask/platform/QZPlatformSDL.h"
#include "vask/platform/QZSoftwareRenderer.h"
#include "vask/scene/QZInput.h"
#include "vask/scene/QZRecordingRenderer.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZWidgets.h"

class ClipTestScene : public QZScene {
    QZ_DECLARE_CLASS(ClipTestScene)
public:
    void mark(int v) { marks.push_back(v); }
    std::vector<int> marks;
};
QZ_DEFINE_CLASS(ClipTestScene, QZScene)
QZ_OP(ClipTestScene, "mark:", mark)

namespace {

constexpr uint32_t kItemRed = 0xFFFF0000u;
constexpr int kItems = 20;
constexpr int kBelow = 99;  // the mark of the button under the box
const CGRect kBox{{10, 100}, {100, 100}};

QZRef<QZImageData> itemPicture(uint32_t argb) {
    std::vector<uint8_t> px(4 * 4 * 4);
    for (std::size_t i = 0; i < px.size(); i += 4)
        px[i] = argb >> 16 & 0xFF, px[i + 1] = argb >> 8 & 0xFF, px[i + 2] = argb & 0xFF, px[i + 3] = argb >> 24;
    return QZMake<QZImageData>(4, 4, std::move(px), "item.png");
}

// A button (drawn as nothing) under the box's whole column, then the box
// with twenty items of 20 points, scrolled halfway: items 7.5 to 12.5 show.
QZRef<ClipTestScene> makeScene() {
    auto scene = QZMake<ClipTestScene>();
    auto under = QZMake<QZButton>();
    under->setPosition(CGPointMake(0, 0));
    under->setSize(CGSizeMake(200, 400));
    under->setOnClick(QZFormat("mark:%i", kBelow));
    scene->addChild(under);
    auto box = QZMake<QZDragBox>();
    box->setPosition(kBox.origin);
    box->setSize(kBox.size);
    scene->addChild(box);
    auto image = itemPicture(kItemRed);
    for (int i = 0; i < kItems; ++i) {
        auto item = QZMake<QZImage>();
        item->setImageData(image);
        item->setPosition(CGPointMake(0, 20.0f * i));
        item->setSize(CGSizeMake(100, 20));
        item->setOnClick(QZFormat("mark:%i", i));
        box->addChild(item);
    }
    box->setMinDisplacementY(100 - 20.0f * kItems);
    box->setDisplacementY(box->minDisplacementY() / 2);
    return scene;
}

bool inBox(float x, float y) { return CGRectContainsPoint(kBox, CGPoint{x + 0.5f, y + 0.5f}); }

}  // namespace

TEST(Clipping, ItemsOfAScrolledDragBoxDrawNoPixelOutsideIt) {
    auto scene = makeScene();
    QZSoftwareRenderer r(200, 400);
    r.clear(0xFF000000u);
    scene->drawScene(r);
    int inside = 0;
    for (int y = 0; y < r.height(); ++y)
        for (int x = 0; x < r.width(); ++x) {
            if (r.pixelAt(x, y) != kItemRed) continue;
            ASSERT_TRUE(inBox(x, y)) << "item pixel at " << x << "," << y;
            ++inside;
        }
    EXPECT_EQ(inside, 100 * 100);  // the box is full of items

    // The recording renderer keeps only draws that meet the box, with the clip.
    QZRecordingRenderer rec;
    scene->drawScene(rec);
    auto draws = rec.drawsOfImage("item.png");
    EXPECT_EQ(draws.size(), 6u);  // items 7 to 12
    for (const QZDrawOp& op : draws) {
        ASSERT_TRUE(op.clip);
        EXPECT_EQ(op.clip->origin.y, kBox.origin.y);
        EXPECT_EQ(op.clip->size.height, kBox.size.height);
    }
}

TEST(Clipping, APressWhereAHiddenItemWouldBeReachesTheNodeBelow) {
    struct Case {
        float y;
        int mark;
    };
    // Item i lies at scene y = 20 i - 50 while the box is scrolled halfway.
    const Case cases[] = {{60, kBelow}, {95, kBelow}, {105, 7}, {130, 9}, {195, 12}, {210, kBelow}, {260, kBelow}};
    for (const Case& c : cases) {
        auto scene = makeScene();
        scene->buttonDownPoint(msLeft, CGPointMake(50, c.y));
        scene->buttonUpPoint(msLeft, CGPointMake(50, c.y));
        EXPECT_EQ(scene->marks, std::vector<int>{c.mark}) << "press at y " << c.y;
    }
}

// The window's renderer keeps the clip with each draw, so a frame that
// differs only in its clip is drawn again.
TEST(Clipping, TheWindowRendererKeepsTheClipWithEachDraw) {
    QZSDLRenderer r;
    auto frame = [&r](bool clipped) {
        r.beginFrame(2.0f, 10.0f, 0.0f);  // content points to window pixels
        r.push();
        if (clipped) r.clipTo(CGRectMake(0, 0, 50, 50));
        r.drawRect(CGRectMake(0, 0, 100, 100));
        r.drawRect(CGRectMake(60, 0, 10, 10));  // wholly outside the clip
        r.pop();
    };
    frame(false);
    frame(true);
    EXPECT_FALSE(r.sameAsLastFrame());
    ASSERT_EQ(r.ops().size(), 1u);
    const QZSDLRenderer::Op& op = r.ops()[0];
    EXPECT_EQ(op.clip[0], 10.0f);
    EXPECT_EQ(op.clip[1], 0.0f);
    EXPECT_EQ(op.clip[2], 110.0f);
    EXPECT_EQ(op.clip[3], 100.0f);
    frame(true);
    EXPECT_TRUE(r.sameAsLastFrame());
}
