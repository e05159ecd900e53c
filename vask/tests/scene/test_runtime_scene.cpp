// The node tree, scenes and their states, input through the headless
// director, sprites, effects and drawing.
#include <algorithm>
#include <functional>

#include "runtime_support.h"
#include "vask/scene/QZEffect.h"
#include "vask/scene/QZInput.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZSprite.h"
#include "vask/core/QZValue.h"

namespace {

// Counts the RtJournal() entries that equal line exactly, so a test can require an event to be
// recorded once and not merely be present.
long count(const std::string& line) { return std::count(RtJournal().begin(), RtJournal().end(), line); }

// Makes a named RtNode with the given frame, adds it under parent and returns the reference.
// parent is dereferenced, so it must not be null. The test keeps a handle to the node after the
// tree lets go of it.
QZRef<RtNode> child(QZNode* parent, std::string name, CGRect frame) {
    auto n = QZMake<RtNode>(std::move(name), frame);
    parent->addChild(n.get());
    return n;
}

// The scene-space centre of a node. Scripted clicks aim here to hit that node.
CGPoint centre(QZNode* n) { return n->absoluteCenter(); }

// --- tree --------------------------------------------------------------------

TEST_F(RuntimeTest, LookupsAreDepthFirstInChildOrderAndMissesAreEmpty) {
    // Tree shape: root holds a (which holds x) and then x2 (which holds the fly). Two nodes share
    // the name x at different depths.
    auto root = QZNode::node();
    auto a = child(root.get(), "a", {});
    auto deep = child(a.get(), "x", {});
    auto x2 = child(root.get(), "x", {});
    auto fly = QZMake<QZFly>();
    x2->addChild(fly.get());
    // deep sits under a, which comes before x2 in root's list. Depth-first order therefore reaches
    // deep before the direct child of the same name.
    EXPECT_EQ(root->getChildByName("x").get(), deep.get());
    EXPECT_FALSE(root->getChildByName("missing"));
    EXPECT_FALSE(root->getChildByName(""));  // unnamed nodes are not looked up
    EXPECT_EQ(root->getChildByClass<QZFly>().get(), fly.get());
    // a is the first RtNode met, ahead of its own RtNode child deep. The search checks a node
    // before it goes below it.
    EXPECT_EQ(root->getChildByClass(RtNode::staticClass()).get(), a.get());
    // The search only goes down from a. The fly sits under a's sibling, so it is not found.
    EXPECT_FALSE(a->getChildByClass<QZFly>());
}

TEST_F(RuntimeTest, RemovingOrReparentingNeverFreesAHeldNodeAndStageHooksFollow) {
    // The scene is on stage, so every node added under it runs its enter hook.
    RtScene* s = show();
    auto cell = child(s, "cell", {{100, 100}, {50, 50}});
    RtNode* ball;
    {
        // Once this scope ends, b is gone and only cell's child list holds the ball.
        auto b = QZMake<RtNode>("ball", CGRect{{5, 5}, {40, 40}});
        ball = b.get();
        cell->addChild(b.get());
    }
    EXPECT_EQ(ball->enters, 1);
    // The ball's absolute position is cell (100,100) plus its own offset (5,5). Its centre adds
    // half of its 40 by 40 size, giving 125,125.
    EXPECT_EQ(ball->absolutePosition(), (CGPoint{105, 105}));
    EXPECT_EQ(ball->absoluteCenter(), (CGPoint{125, 125}));
    EXPECT_EQ(cell->convertToScene({1, 2}), (CGPoint{101, 102}));
    EXPECT_EQ(cell->convertFromScene({101, 102}), (CGPoint{1, 2}));
    // Only the tree holds the ball; taking it out keeps it alive for the frame.
    cell->removeChild(ball);
    EXPECT_EQ(ball->exits, 1);
    EXPECT_EQ(ball->parent(), nullptr);
    auto other = child(s, "other", {});
    other->insertChild(ball, 0);
    EXPECT_EQ(ball->enters, 2);
    // Re-adding elsewhere moves it; the old parent lets go.
    cell->addChild(ball);
    EXPECT_EQ(other->childCount(), 0u);
    EXPECT_EQ(cell->indexOfChild(ball), 0);
    // No cycles.
    QZFaultCapture faults;
    // cell is an ancestor of ball, so this would make a cycle. The call is refused with a fault
    // and the tree stays as it was.
    ball->addChild(cell.get());
    EXPECT_EQ(cell->parent(), s);
    EXPECT_TRUE(faults.contains("descendant"));
    // bringToFront keeps the stage.
    auto c2 = child(cell.get(), "c2", {});
    // c2 was appended after the ball, so moving the ball to the end puts it at index 1.
    ball->bringToFront();
    EXPECT_EQ(cell->childAtIndex(1), ball);
    EXPECT_EQ(ball->enters, 3);
    // Gives the third exit. The first two came from the removal at the top and the move to cell.
    cell->removeAllChildren();
    EXPECT_EQ(ball->exits, 3);
    // The step is what frees the ball: it was kept alive until the frame passed. The count below
    // shows it was freed exactly once.
    getDirector()->step(0.01f);
    EXPECT_EQ(count("dealloc ball"), 1);
    EXPECT_EQ(ball = nullptr, nullptr);
    EXPECT_EQ(c2->parent(), nullptr);
}

// A node whose stage hooks run what a test gives them.
class HookNode : public QZNode {
public:
    // A bare QZNode whose only additions are a name and the two optional stage callbacks.
    explicit HookNode(std::string name) { setName(std::move(name)); }
    // The base hook runs first, then the journal line, then the callback. A callback that changes
    // the tree therefore journals after this node's own line.
    void onEnterStage() override {
        QZNode::onEnterStage();
        RtJournal().push_back("in " + name());
        if (onEnter) onEnter();
    }
    void onExitStage() override {
        QZNode::onExitStage();
        RtJournal().push_back("out " + name());
        // Moving the callback into a local before calling it means a hook that assigns a new
        // onExit, or removes this node again, cannot overwrite the function while it is running.
        if (auto run = std::move(onExit)) run();  // once
    }
    // Empty unless a case sets them; empty ones are skipped.
    std::function<void()> onEnter, onExit;
};

// The children's names in order.
std::string names(const QZNode* parent) {
    // Joins the child names with single spaces. A parent with no children gives the empty string,
    // which the cases compare against.
    std::string out;
    for (const QZRef<QZNode>& c : parent->children()) out += (out.empty() ? "" : " ") + c->name();
    return out;
}

// indexOfChild answers what a walk of the list from the front finds, for
// every node in the list and for the given others.
void expectIndexesFromTheFront(const QZNode* parent, const std::vector<QZNode*>& others = {}) {
    // The reference answer is a plain scan from index 0, returning -1 when absent. For a node
    // listed twice, the first position is the expected one.
    auto walk = [parent](const QZNode* n) -> long {
        const auto& kids = parent->children();
        for (std::size_t i = 0; i < kids.size(); ++i)
            if (kids[i].get() == n) return static_cast<long>(i);
        return -1;
    };
    // Checks every entry in the list, including duplicates, against the scan.
    for (const QZRef<QZNode>& c : parent->children())
        EXPECT_EQ(parent->indexOfChild(c.get()), walk(c.get())) << c->name() << " in " << names(parent);
    // Checks the extra nodes too, so a node that has left this parent must give -1.
    for (QZNode* n : others) EXPECT_EQ(parent->indexOfChild(n), walk(n)) << n->name() << " in " << names(parent);
}

// Removals, insertions and moves, some made by the stage hooks of the nodes
// being moved: the list keeps its order and every position is found.
TEST_F(RuntimeTest, PositionsInTheListFollowEveryChangeIncludingThoseOfStageHooks) {
    // Each row of the table describes one change to the tree, which is applied to a freshly built
    // pair of parents.
    struct Case {
        const char* what;
        // Given the parent p, a second parent q and the nodes a..e (children
        // of p in that order), changes the tree.
        std::function<void(QZNode& p, QZNode& q, std::vector<QZRef<HookNode>>& n)> change;
        const char* p;  // p's children after
        const char* q;  // q's children after
        const char* journal;  // the hooks heard, in order
    };
    // Each change starts from p = a b c d e and q = x. Journals list only the hooks that the
    // change itself ran.
    const std::vector<Case> cases = {
        {"a middle child goes", [](QZNode& p, QZNode&, auto& n) { p.removeChild(n[2].get()); }, "a b d e", "x",
         "out c"},
        {"a child's exit hook takes out an earlier sibling",
         [](QZNode& p, QZNode&, auto& n) {
             // d's exit hook removes a while d itself is being removed. Both go, and the journal
             // shows d leaving before a.
             n[3]->onExit = [&p, &n] { p.removeChild(n[0].get()); };
             p.removeChild(n[3].get());
         },
         "b c e", "x", "out d out a"},
        {"a child brought to the front", [](QZNode&, QZNode&, auto& n) { n[1]->bringToFront(); }, "a c d e b",
         "x", ""},
        {"a child's exit hook brings an earlier sibling to the front",
         [](QZNode& p, QZNode&, auto& n) {
             // bringToFront runs no hooks, so only c's exit is heard. a still ends up last among b
             // d e.
             n[2]->onExit = [&n] { n[0]->bringToFront(); };
             p.removeChild(n[2].get());
         },
         "b d e a", "x", "out c"},
        {"a child added again to its own parent goes last",
         [](QZNode& p, QZNode&, auto& n) { p.addChild(n[1].get()); }, "a c d e b", "x", "out b in b"},
        {"a child inserted again at the front of its own parent",
         [](QZNode& p, QZNode&, auto& n) { p.insertChild(n[3].get(), 0); }, "d a b c e", "x", "out d in d"},
        {"a child moved to another parent",
         [](QZNode&, QZNode& q, auto& n) { q.insertChild(n[1].get(), 0); }, "a c d e", "b x", "out b in b"},
        {"an exit hook puts its node back where it was taken from",
         [](QZNode& p, QZNode&, auto& n) {
             // The reinsertion runs b's enter hook, yet the removal that ran the hook still takes
             // b out of p.
             n[1]->onExit = [&p, &n] { p.insertChild(n[1].get(), 1); };
             p.removeChild(n[1].get());
         },
         "a c d e", "x", "out b in b"},
        {"all children go while one's exit hook moves a later one away",
         [](QZNode& p, QZNode& q, auto& n) {
             // e leaves p and enters q from inside a's exit hook. The rest of the removal then
             // exits only b, c and d, without exiting e a second time.
             n[0]->onExit = [&q, &n] { q.addChild(n[4].get()); };
             p.removeAllChildren();
         },
         "", "x e", "out a out e in e out b out c out d"},
    };
    // One scene for all cases. Each case hangs fresh parents under it so that the stage hooks
    // fire.
    RtScene* s = show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = QZMake<HookNode>("p");
        auto q = QZMake<HookNode>("q");
        s->addChild(p.get());
        s->addChild(q.get());
        // q starts with one child, so moves into q must land relative to an existing entry.
        q->addChild(QZMake<HookNode>("x").get());
        std::vector<QZRef<HookNode>> n;
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            n.push_back(QZMake<HookNode>(name));
            p->addChild(n.back().get());
        }
        // Drops the in lines from building the tree, so that only the change's hooks are compared.
        RtJournal().clear();
        c.change(*p, *q, n);
        std::string heard;
        for (const std::string& line : RtJournal()) heard += (heard.empty() ? "" : " ") + line;
        EXPECT_EQ(heard, c.journal);
        EXPECT_EQ(names(p.get()), c.p);
        EXPECT_EQ(names(q.get()), c.q);
        // All five nodes are checked against both parents. A node in neither list must give -1 for
        // each.
        std::vector<QZNode*> all(n.begin(), n.end());
        expectIndexesFromTheFront(p.get(), all);
        expectIndexesFromTheFront(q.get(), all);
        // Each node that still has a parent must be found again at the index that parent reports
        // for it.
        for (QZNode* node : all) {
            QZNode* parent = node->parent();
            if (parent) {
                EXPECT_EQ(parent->childAtIndex(static_cast<std::size_t>(parent->indexOfChild(node))), node);
            }
        }
        // Takes both parents off the scene so that the next case starts clean. Doing so runs their
        // exit hooks after the comparisons.
        p->removeFromParent();
        q->removeFromParent();
    }
}

// An exit hook that moves its own node to another parent: the removal that
// ran the hook still cuts the node's parent link, so the node sits in the
// other list with no parent, and adding it there again lists it twice. The
// list answers positions from the front from then on.
TEST_F(RuntimeTest, ANodeMovedAwayByItsOwnExitHookIsFoundFromTheFront) {
    RtScene* s = show();
    auto p = QZMake<HookNode>("p");
    auto q = QZMake<HookNode>("q");
    s->addChild(p.get());
    s->addChild(q.get());
    auto a = QZMake<HookNode>("a");
    auto b = QZMake<HookNode>("b");
    auto c = QZMake<HookNode>("c");
    p->addChild(a.get());
    q->addChild(b.get());
    // The hook runs inside p's removal of a and appends a to q's list. The removal then clears a's
    // parent link.
    a->onExit = [&] { q->addChild(a.get()); };
    p->removeChild(a.get());
    EXPECT_EQ(names(q.get()), "b a");
    EXPECT_EQ(a->parent(), nullptr);
    q->addChild(c.get());
    // a has no parent, so it is appended again rather than moved, and q now lists it twice.
    q->addChild(a.get());
    EXPECT_EQ(names(q.get()), "b a c a");
    EXPECT_EQ(a->parent(), q.get());
    // The first of the two entries wins, matching the scan from the front.
    EXPECT_EQ(q->indexOfChild(a.get()), 1);
    expectIndexesFromTheFront(q.get());
    q->removeChild(b.get());
    EXPECT_EQ(q->indexOfChild(a.get()), 0);
    // Only the front entry goes, leaving c a. The remaining entry is still found at 1, but the
    // parent link is cut again.
    q->removeChild(a.get());
    EXPECT_EQ(names(q.get()), "c a");
    EXPECT_EQ(q->indexOfChild(a.get()), 1);
    EXPECT_EQ(a->parent(), nullptr);
}

// A scene's own position is not part of the scene space: positions above a
// node are added up to the scene and no further; a plain root counts.
TEST_F(RuntimeTest, ScenePositionsAreLeftOutOfAbsolutePositions) {
    auto sc = QZScene::scene();
    sc->setPosition({7, 9});
    auto n = child(sc.get(), "n", {{10, 20}, {4, 4}});
    auto m = child(n.get(), "m", {{1, 2}, {2, 2}});
    // sc's own (7,9) is ignored: 10+1 and 20+2 give 11,22.
    EXPECT_EQ(m->absolutePosition(), (CGPoint{11, 22}));
    EXPECT_EQ(sc->convertToScene({3, 3}), (CGPoint{3, 3}));
    EXPECT_EQ(m->scene(), sc.get());
    auto root = QZNode::node();
    root->setPosition({7, 9});
    root->addChild(n.get());
    // Under a plain root the (7,9) counts: 7+10+1 and 9+20+2 give 18,31.
    EXPECT_EQ(m->absolutePosition(), (CGPoint{18, 31}));
    EXPECT_EQ(root->convertToScene({3, 3}), (CGPoint{10, 12}));
    EXPECT_EQ(m->scene(), nullptr);
    // A scene inside a tree is still left out.
    root->addChild(sc.get());
    // n moves from root into sc, which is itself under root. The sum is still root plus n plus m,
    // with sc's position skipped.
    sc->addChild(n.get());
    EXPECT_EQ(m->absolutePosition(), (CGPoint{18, 31}));
    // sc is an ancestor of m here, yet scene() gives nullptr because sc is not at the top of the
    // tree.
    EXPECT_EQ(m->scene(), nullptr);
}

TEST_F(RuntimeTest, SceneOfANodeOffStageAndSendsToNothing) {
    auto sc = QZScene::scene();
    auto n = child(sc.get(), "n", {});
    EXPECT_EQ(n->scene(), sc.get());
    // A scene that was never shown leaves its nodes off stage.
    EXPECT_FALSE(n->isOnStage());
    auto loose = QZNode::node();
    EXPECT_EQ(loose->scene(), nullptr);
    loose->setOnClick("mark:1");
    QZLogCapture log;
    loose->click();  // no scene: logged, nothing happens
    EXPECT_TRUE(log.contains("no receiver"));
    // These calls on a lone node, with no parent, a null child and a null action, are expected to
    // return without failing.
    loose->removeFromParent();
    loose->addChild(nullptr);
    loose->runAction(nullptr);
}

// --- input --------------------------------------------------------------------

TEST_F(RuntimeTest, AScriptedClickAtAButtonsCentreRunsItsClickString) {
    RtScene* s = show();
    // Absolute frames: panel 100,100. Button 150,150 sized 200 by 60, so its centre is 250,180.
    // Label 240,170 sized 40 by 20, so the centre falls inside it.
    auto panel = child(s, "panel", {{100, 100}, {400, 300}});
    auto button = child(panel.get(), "button", {{50, 50}, {200, 60}});
    button->setOnClick(QZFormat("mark:%i", 7));
    auto label = child(button.get(), "label", {{90, 20}, {40, 20}});
    getDirector()->clickAt(centre(button.get()));
    // Results are checked only after the director steps.
    getDirector()->step(0.01f);
    EXPECT_EQ(s->marks, std::vector<int>{7});
    // The press reached the label on top, in the label's parent space (the
    // button's); the click is the button's.
    ASSERT_EQ(label->downs.size(), 1u);
    // Scene point 250,180 minus the button's absolute origin 150,150 gives 100,30.
    EXPECT_EQ(label->downs.back(), (CGPoint{100, 30}));
    EXPECT_EQ(button->downs.size(), 0u);
    // 200,160 is inside the button (x from 150 to 350) but left of the label (x from 240), so the
    // button takes the press.
    getDirector()->clickAt({200, 160});  // the button beside its label
    getDirector()->step(0.01f);
    EXPECT_EQ(s->marks, (std::vector<int>{7, 7}));
    // 200,160 minus the panel's origin 100,100 gives 100,60.
    EXPECT_EQ(button->downs.back(), (CGPoint{100, 60}));  // in the panel's space
    // A release off the button clicks nothing.
    getDirector()->pressAt(centre(button.get()));
    getDirector()->releaseAt({5, 5});
    getDirector()->step(0.01f);
    EXPECT_EQ(s->marks.size(), 2u);
    // A class-named click string goes to the class's shared instance; an
    // argument object goes with setOnClickArg.
    button->setOnClickArg("mark:", QZNum(9).get());
    getDirector()->clickAt(centre(button.get()));
    getDirector()->step(0.01f);
    EXPECT_EQ(s->marks.back(), 9);
}

TEST_F(RuntimeTest, DisabledOrHiddenSubtreesTakeNoInputAndTheUnderMouseNodeIsNeverHit) {
    RtScene* s = show();
    auto back = child(s, "back", {{0, 0}, {1024, 768}});
    auto panel = child(s, "panel", {{100, 100}, {400, 300}});
    auto button = child(panel.get(), "button", {{50, 50}, {200, 60}});
    button->setOnClick("mark:1");
    // Taken once; the button does not move between cases.
    CGPoint c = centre(button.get());
    struct Case {
        const char* what;
        bool panelEnabled, panelVisible, buttonEnabled;
        bool clicks, backTakesPress;
    };
    // A disabled or hidden parent lets the press fall through to back. A disabled button still
    // takes the press itself, so back hears nothing and no click runs.
    for (Case k : {Case{"all on", true, true, true, true, false}, Case{"parent disabled", false, true, true, false, true},
                   Case{"parent hidden", true, false, true, false, true},
                   Case{"button disabled", true, true, false, false, false}}) {
        SCOPED_TRACE(k.what);
        panel->setEnabled(k.panelEnabled);
        panel->setVisible(k.panelVisible);
        button->setEnabled(k.buttonEnabled);
        s->marks.clear();
        back->downs.clear();
        getDirector()->clickAt(c);
        getDirector()->step(0.01f);
        EXPECT_EQ(s->marks.size(), k.clicks ? 1u : 0u);
        // What is under a blocked subtree takes the press instead.
        EXPECT_EQ(back->downs.size(), k.backTakesPress ? 1u : 0u);
    }
    // Everything is switched back on before the cursor checks.
    panel->setEnabled(true);
    panel->setVisible(true);
    button->setEnabled(true);
    auto cursor = QZMake<RtNode>("cursor", CGRect{{0, 0}, {64, 64}});
    s->setUnderMouse(cursor.get());
    getDirector()->moveTo(c);
    getDirector()->clickAt(c);
    getDirector()->step(0.01f);
    // The under-mouse node is centred on the pointer: 64 by 64, so it is offset by 32 on each
    // axis.
    EXPECT_EQ(cursor->position(), (CGPoint{c.x - 32, c.y - 32}));
    EXPECT_TRUE(cursor->downs.empty());
    EXPECT_EQ(s->marks, std::vector<int>{1});
    // Drawn last, over everything, even after later children.
    auto late = child(s, "late", {});
    getDirector()->step(0.01f);
    EXPECT_EQ(s->children().back().get(), cursor.get());
    s->setUnderMouse(nullptr);
    // Clearing the under-mouse node also takes it out of the tree.
    EXPECT_EQ(cursor->parent(), nullptr);
}

TEST_F(RuntimeTest, TheTopmostNodeTakesThePress) {
    RtScene* s = show();
    auto under = child(s, "under", {{0, 0}, {100, 100}});
    auto over = child(s, "over", {{50, 50}, {100, 100}});
    // 75,75 lies in both nodes, and over, added later, takes it. 25,25 lies only in under.
    getDirector()->pressAt({75, 75});
    getDirector()->pressAt({25, 25});
    getDirector()->step(0.01f);
    EXPECT_EQ(over->downs.size(), 1u);
    EXPECT_EQ(under->downs.size(), 1u);
    // under sits at the origin, so its parent-space point equals the scene point.
    EXPECT_EQ(under->downs[0], (CGPoint{25, 25}));
}

TEST_F(RuntimeTest, APressGoesThroughAnEffectToTheNodeBelow) {
    RtScene* s = show();
    auto under = child(s, "under", {{0, 0}, {100, 100}});
    auto fx = QZEffect::effect();
    // The lifetime keeps the effect alive across the step, so the press really meets it.
    fx->setLifetime(5.0f);
    s->addChild(fx.get());
    // The spark covers the same square as under, yet the press still reaches under. Nothing inside
    // the effect takes input.
    child(fx.get(), "spark", {{0, 0}, {100, 100}});
    getDirector()->pressAt({25, 25});
    getDirector()->step(0.01f);
    EXPECT_EQ(under->downs.size(), 1u);
}

TEST_F(RuntimeTest, ADragWithMouseFocusKeepsReachingTheCaptorOutsideItsRectangle) {
    RtScene* s = show();
    auto other = child(s, "other", {{300, 0}, {300, 300}});
    auto piece = child(s, "piece", {{0, 0}, {100, 100}});
    // 10 by 10 inside piece, which is at the origin, so inner's space matches the scene's.
    auto inner = child(piece.get(), "inner", {{10, 10}, {20, 20}});
    piece->captureOnPress = true;
    piece->setEnabled(true);
    getDirector()->pressAt({50, 50});
    getDirector()->moveTo({200, 50});
    getDirector()->moveTo({400, 120});
    // Both moves and the release fall outside piece's 100 by 100 square; the later ones are over
    // other.
    getDirector()->releaseAt({450, 200});
    getDirector()->step(0.01f);
    ASSERT_EQ(piece->moves.size(), 2u);
    EXPECT_EQ(piece->moves[1], (CGPoint{400, 120}));
    ASSERT_EQ(piece->ups.size(), 1u);
    EXPECT_EQ(piece->ups[0], (CGPoint{450, 200}));
    EXPECT_TRUE(other->moves.empty());
    EXPECT_TRUE(other->ups.empty());
    EXPECT_EQ(s->mouseFocus(), nullptr);  // the captor let go on release
    // Without focus, moves go to the node under the pointer, with hover.
    RtJournal().clear();
    getDirector()->moveTo({15, 15});
    getDirector()->moveTo({350, 10});
    getDirector()->step(0.01f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"leave other", "enter inner", "move inner 15,15",
                                                     "leave inner", "enter other", "move other 350,10"}));
}

TEST_F(RuntimeTest, AClickWhoseHandlerReplacesTheSceneRunsClean) {
    RtScene* s = show();
    s->tag = "first";
    auto button = child(s, "button", {{0, 0}, {100, 100}});
    // goNext is handled by RtScene and switches to RtScene::next.
    button->setOnClick("goNext");
    auto next = QZMake<RtScene>();
    next->tag = "second";
    QZWeak<RtScene> weakNext(next.get());
    RtScene::next = next;
    // After this, only RtScene::next holds the second scene. The weak reference shows whether the
    // director keeps it.
    next = nullptr;
    scene_ = nullptr;  // only the director holds the first scene
    getDirector()->clickAt({50, 50});
    getDirector()->key(kbEscape);  // goes to the scene shown by then
    getDirector()->step(0.01f);
    // The first scene's leave hook ran once, and it was freed once, within the same step.
    EXPECT_EQ(count("left first+left"), 1);
    EXPECT_EQ(count("dealloc scene first+left"), 1);
    ASSERT_TRUE(weakNext);
    EXPECT_EQ(getDirector()->scene(), weakNext.get());
    EXPECT_EQ(QZSceneManager::currentScene(), weakNext.get());
    // The key went to the new scene, after the old one left.
    auto it = std::find(RtJournal().begin(), RtJournal().end(), "scene key 2");
    EXPECT_NE(it, RtJournal().end());
}

TEST_F(RuntimeTest, KeysAndTextGoToTheKeyFocusAndAppEventsToTheScene) {
    RtScene* s = show();
    auto field = child(s, "field", {});
    // Keys are handled at the step, after the focus is set, so this one is heard by both the scene
    // and the field. Each key reaches the scene first and then the focus node.
    getDirector()->key(kbA);
    s->setKeyFocus(field.get());
    getDirector()->step(0.01f);
    getDirector()->key(kbBackspace);
    // Text goes only to the key-focus node; the scene logs nothing for it.
    getDirector()->textInput("é");
    getDirector()->step(0.01f);
    // App events reach the scene in the order they are sent.
    getDirector()->onSuspend();
    getDirector()->onDeactivate();
    getDirector()->beforeClose();
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"scene key 30", "key field 30", "scene key 1",
                                                     "key field 1", "text field é", "suspend", "deactivate",
                                                     "beforeClose"}));
}

TEST_F(RuntimeTest, SceneManagerOpensWithANamedOperationAndKeepsTheContentSize) {
    auto sc = QZMake<RtScene>();
    // Runs the scene's opening operation once and shows the scene.
    QZSceneManager::sharedManager()->setSceneWithSelectorName(sc.get(), "opening");
    EXPECT_EQ(QZSceneManager::currentScene(), sc.get());
    EXPECT_TRUE(sc->isOnStage());
    EXPECT_EQ(count("opening"), 1);
    QZSceneManager::setupScreenSizeForContentSizePortraitMaxAppSize({1024, 768}, false, {1024, 768});
    EXPECT_EQ(QZSceneManager::contentSize(), (CGSize{1024, 768}));
    QZLogCapture log;
    // A zero width is refused with a log line, and the earlier size is kept.
    QZSceneManager::setupScreenSizeForContentSizePortraitMaxAppSize({0, 768}, false, {1024, 768});
    EXPECT_EQ(QZSceneManager::contentSize(), (CGSize{1024, 768}));
    EXPECT_FALSE(log.text().empty());

    std::string loaded;
    QZDirector::setPreloadHandler([&loaded](const std::string& list) {
        // Records whether a scene was already current when the handler ran. The expected value
        // shows the loading scene is shown first.
        loaded = list + (QZSceneManager::currentScene() ? " shown" : "");
    });
    auto loading = QZScene::scene();
    getDirector()->preloadWithSceneAndList(loading.get(), "data/preload.plist");
    // Cleared before loaded goes out of scope, so no later test calls a lambda holding a dead
    // reference.
    QZDirector::setPreloadHandler(nullptr);
    EXPECT_EQ(loaded, "data/preload.plist shown");
    EXPECT_EQ(QZSceneManager::currentScene(), loading.get());
    getDirector()->run();  // headless: returns at once
}

// --- states ---------------------------------------------------------------------

QZSceneState moveState(std::string name, float time, CGPoint to, bool visible) {
    // One change aimed at the node named box, setting both its position and its visibility.
    QZStateChange c;
    c.node = "box";
    c.position = to;
    c.visible = visible;
    // The name, the transition time in seconds and the list of changes.
    return QZSceneState{std::move(name), time, {c}};
}

TEST_F(RuntimeTest, ATimedStateChangeLandsExactlyWhenItsTimeHasPassed) {
    RtScene* s = show();
    auto box = child(s, "box", {{0, 0}, {10, 10}});
    s->addState(moveState("home", 0.0f, {0, 0}, true));
    s->addState(moveState("away", 0.5f, {100, 0}, false));
    s->setState("home");
    s->setState("away");
    EXPECT_EQ(s->state(), "away");
    // 49 steps of 0.01 reach 0.49 of the 0.5 seconds. The box is close to 100 but short of it.
    steps(49, 0.01f);
    EXPECT_LT(box->position().x, 100.0f);
    EXPECT_GT(box->position().x, 90.0f);
    EXPECT_TRUE(box->visible());  // hidden at the end of the change
    EXPECT_TRUE(s->isInStateTransition());
    // The 50th step reaches 0.5. The box lands exactly on 100,0 and is hidden only now.
    getDirector()->step(0.01f);
    EXPECT_EQ(box->position(), (CGPoint{100, 0}));
    EXPECT_FALSE(box->visible());
    EXPECT_FALSE(s->isInStateTransition());
    // setState:forTime: with 0 is at once; a newer change lands an older one.
    s->setStateForTime("home", 0.0f);
    EXPECT_EQ(box->position(), (CGPoint{0, 0}));
    EXPECT_TRUE(box->visible());
    s->setState("away");
    // 0.1 seconds into the half-second change to away.
    getDirector()->step(0.1f);
    // Starting a new timed change first lands the unfinished one, so the box jumps to 100,0 before
    // heading home.
    s->setStateForTime("home", 1.0f);
    EXPECT_EQ(box->position(), (CGPoint{100, 0}));
    // Five switches, the first from no state.
    EXPECT_EQ(s->switches, (std::vector<std::string>{">home@", "home>away@home", "away>home@away",
                                                      "home>away@home", "away>home@away"}));
}

TEST_F(RuntimeTest, PushPopAndClickStringsReachSceneStates) {
    RtScene* s = show();
    auto box = child(s, "box", {});
    s->addState(moveState("a", 0.0f, {1, 0}, true));
    s->addState(moveState("b", 0.0f, {2, 0}, true));
    s->setState("a");
    // Pushes a, then switches to b.
    s->pushAndSetState("b");
    EXPECT_EQ(box->position().x, 2.0f);
    EXPECT_TRUE(QZPerformClickString("popState", s));
    EXPECT_EQ(s->state(), "a");
    EXPECT_EQ(box->position().x, 1.0f);
    EXPECT_TRUE(QZPerformClickString("pushAndSetState:b", s));
    EXPECT_TRUE(QZPerformClickString("setState:a", s));
    // The stack now holds a twice: once from the click-string pushAndSetState and once from this
    // push.
    s->pushState();
    s->setState("b");
    s->popState();  // back to the state pushed last
    EXPECT_EQ(s->state(), "a");
    // Pops the a left by the click-string push. Switching to the state already current is still
    // recorded, as the last switch shows.
    s->popState();
    EXPECT_EQ(s->state(), "a");
    EXPECT_EQ(s->switches,
              (std::vector<std::string>{">a@", "a>b@a", "b>a@b", "a>b@a", "b>a@b", "a>b@a", "b>a@b", "a>a@a"}));
    QZLogCapture log;
    // An unknown name logs and leaves the state unchanged.
    s->setState("nope");
    EXPECT_EQ(s->state(), "a");
    EXPECT_TRUE(log.contains("no state"));
}

TEST_F(RuntimeTest, NodeLevelStatesAndStateStop) {
    RtScene* s = show();
    auto container = child(s, "low_timer_container", {});
    auto timer = child(container.get(), "timer", {});
    QZStateChange hide;
    hide.node = "timer";
    hide.visible = false;
    // From here on in this test, show names this change, not the test's show().
    QZStateChange show;
    show.node = "timer";
    show.visible = true;
    container->addState(QZSceneState{"default", 0.0f, {hide}});
    container->addState(QZSceneState{"low", 0.0f, {show}});
    container->setState("low");
    EXPECT_TRUE(timer->visible());
    // A scene state that sets the node's own state.
    QZStateChange toDefault;
    toDefault.node = "low_timer_container";
    // nodeState makes the scene state switch the named node's own state instead of setting a
    // property.
    toDefault.nodeState = "default";
    s->addState(QZSceneState{"calm", 0.0f, {toDefault}});
    s->setState("calm");
    EXPECT_EQ(container->state(), "default");
    EXPECT_FALSE(timer->visible());
    // Below a stateStop node, scene states find nothing.
    container->setStateStop(true);
    s->addState(QZSceneState{"loud", 0.0f, {show}});
    QZLogCapture log;
    s->setState("loud");
    EXPECT_FALSE(timer->visible());
    EXPECT_TRUE(log.contains("names no node"));
}

// --- sprites and effects ------------------------------------------------------------

QZRef<QZImageData> img(const char* path) { return QZMake<QZImageData>(4, 4, std::vector<uint8_t>(64), path); }

TEST_F(RuntimeTest, AOneShotAnimationReturnsToThePreviousOneOnTheGlobalClock) {
    auto sp = QZSprite::sprite();  // drawn by an owner, never in the tree
    // Two frames at 10 per second, looping, so each frame lasts 0.1 seconds.
    sp->addAnimation("default", {img("d0"), img("d1")}, 10.0f, true);
    sp->addAnimation("blink", {img("b0"), img("b1"), img("b2")}, 10.0f, false);
    EXPECT_EQ(sp->size(), (CGSize{4, 4}));
    EXPECT_EQ(sp->animation(), "default");
    // The sprite is in no tree, yet director steps still advance it.
    getDirector()->step(0.1f);
    EXPECT_EQ(sp->currentFrameIndex(), 1);
    getDirector()->step(0.1f);
    EXPECT_EQ(sp->currentFrameIndex(), 0);  // looping
    sp->saveAndSetAnimation("blink");
    EXPECT_TRUE(sp->isPlaying());
    // Blink runs three frames of 0.1 seconds. At 0.25 seconds it is on its third frame, b2.
    getDirector()->step(0.25f);
    EXPECT_EQ(sp->animation(), "blink");
    EXPECT_EQ(sp->currentFrame()->image->path(), "b2");
    // At 0.3 seconds the one-shot has run out and the animation saved before it returns.
    getDirector()->step(0.05f);
    EXPECT_EQ(sp->animation(), "default");
    EXPECT_FALSE(sp->isPlaying());
    // Unknown names keep the current animation.
    QZLogCapture log;
    sp->setAnimation("none");
    EXPECT_EQ(sp->animation(), "default");
    // Stopped by onExitStage, restarted by onEnterStage.
    sp->onExitStage();
    long frozen = sp->currentFrameIndex();
    getDirector()->step(0.1f);
    EXPECT_EQ(sp->currentFrameIndex(), frozen);
    sp->onEnterStage();
    // Entering the stage restarts from the first frame.
    EXPECT_EQ(sp->currentFrameIndex(), 0);
    // Drawn at its own position in the parent's space.
    QZRecordingRenderer r;
    sp->setPosition({10, 20});
    sp->draw(r);
    ASSERT_EQ(r.ops().size(), 1u);
    // The op uses the sprite's position and its image's 4 by 4 size.
    EXPECT_EQ(r.ops()[0].rect, (CGRect{{10, 20}, {4, 4}}));
    EXPECT_EQ(r.ops()[0].image->path(), "d0");
}

class FlyLoader {
public:
    // Swaps in a loader that knows only fly.xml; any other path returns false. The old loader is
    // kept so the destructor can put it back.
    FlyLoader() : old_(QZGetNodeFileLoader()) {
        // Builds a fly with a 0.5 second flight to 500,400 and a 10 by 10 spark centred on it,
        // then adds the fly to the node being loaded.
        QZSetNodeFileLoader([](QZNode& into, const std::string& path) {
            if (path != "fly.xml") return false;
            auto fly = QZMake<QZFly>();
            fly->setName("fly");
            fly->setFlyTime(0.5f);
            fly->setDestination({500, 400});
            fly->addChild(QZMake<RtNode>("spark", CGRect{{-5, -5}, {10, 10}}).get());
            into.addChild(fly.get());
            return true;
        });
    }
    ~FlyLoader() { QZSetNodeFileLoader(old_); }

private:
    QZNodeFileLoader old_;
};

TEST_F(RuntimeTest, AnEffectWithAFlyReachesItsDestinationAfterFlyTimeAndRemovesItself) {
    RtScene* s = show();
    auto board = child(s, "board", {{100, 100}, {400, 400}});
    FlyLoader loader;
    QZWeak<QZEffect> weak;
    QZRef<QZFly> fly;
    {
        // The effect sits at 20,30 in board's space, so its absolute origin is 120,130.
        QZRef<QZEffect> e = board->startEffectAt("fly.xml", {20, 30});
        weak = e.get();
        fly = e->getChildByClass<QZFly>();
        ASSERT_TRUE(fly);
        fly->setDestination({700, 600});  // set after the start, as callers do
    }
    // 19 steps of 0.025 give 0.475 seconds, still short of the 0.5 second flight.
    steps(19, 0.025f);
    ASSERT_TRUE(weak);
    EXPECT_EQ(weak->parent(), board.get());
    EXPECT_TRUE(fly->isFlying());
    getDirector()->step(0.025f);
    // 700 minus 120 and 600 minus 130 give 580,470.
    EXPECT_EQ(fly->position(), (CGPoint{580, 470}));  // (700,600) in the effect's space
    EXPECT_FALSE(fly->isFlying());
    // Only board held the effect after the scope ended. Its self-removal freed it.
    EXPECT_FALSE(weak);  // removed itself in the frame the flight ended

    // An anchor node wins over the destination; onEnterStage restarts.
    auto target = child(s, "target", {{800, 100}, {20, 20}});
    QZRef<QZEffect> e2 = s->startEffectAt("fly.xml", {0, 0});
    QZRef<QZFly> f2 = e2->getChildByClass<QZFly>();
    f2->setAnchor(target.get());
    steps(20, 0.025f);
    // The anchor's centre wins: target at 800,100 plus half of 20 on each axis gives 810,110 after
    // the 0.5 seconds.
    EXPECT_EQ(f2->absolutePosition(), (CGPoint{810, 110}));
    f2->onEnterStage();
    EXPECT_EQ(f2->position(), (CGPoint{0, 0}));
    EXPECT_TRUE(f2->isFlying());
}

TEST_F(RuntimeTest, AnEffectStartedBeforeTheSchedulerIsEmptiedStillPlaysOutAndGoes) {
    RtScene* s = show();
    FlyLoader loader;
    QZWeak<QZEffect> flying, timed;
    {
        QZRef<QZEffect> e = s->startEffectAt("fly.xml", {20, 30});
        flying = e.get();
        QZRef<QZEffect> t = s->startEffect("data/effects/missing.xml");  // empty, with a lifetime
        t->setLifetime(0.5f);
        timed = t.get();
    }
    auto other = QZMake<RtNode>("other");
    other->scheduleUpdate();
    // other runs this one update, which is the only update the final check counts.
    getDirector()->step(0.1f);  // the flight is under way
    // Drops the scheduled targets while both effects are still running; the effects still finish,
    // as the checks below show.
    QZScheduler::sharedScheduler()->removeAllTargets();
    EXPECT_FALSE(other->isUpdateScheduled()) << "the game's targets are dropped";
    // 40 steps of 0.025 give one second, enough for the 0.5 second flight and the 0.5 second
    // lifetime.
    steps(40, 0.025f);  // one second
    EXPECT_FALSE(flying);
    EXPECT_FALSE(timed);
    EXPECT_EQ(other->updates, 1);
}

TEST_F(RuntimeTest, AnEffectThatCannotBeLoadedIsEmptyAndGoes) {
    RtScene* s = show();
    QZNodeFileLoader old = QZGetNodeFileLoader();
    // With no loader, every file fails to load.
    QZSetNodeFileLoader(nullptr);
    QZLogCapture log;
    QZRef<QZEffect> e = s->startEffect("data/effects/missing.xml");
    QZSetNodeFileLoader(old);
    EXPECT_TRUE(log.contains("missing.xml"));
    EXPECT_EQ(e->childCount(), 0u);
    EXPECT_EQ(e->position(), (CGPoint{512, 384}));  // the scene's centre
    e->setTextString("+50");                        // usable at once
    // An empty effect is gone after one step.
    getDirector()->step(0.01f);
    EXPECT_EQ(e->parent(), nullptr);
    // The action form starts it on its target.
    FlyLoader loader;
    auto n = child(s, "n", {{0, 0}, {10, 10}});
    n->runAction(QZStartEffect::actionWithFile("fly.xml").get());
    // A zero-length step is enough to run the action.
    getDirector()->step(0.0f);
    QZRef<QZEffect> started = n->getChildByClass<QZEffect>();
    ASSERT_TRUE(started);
    // n is 10 by 10 at the origin, so the effect is placed at n's centre, 5,5.
    EXPECT_EQ(started->position(), (CGPoint{5, 5}));
}

TEST_F(RuntimeTest, LightningIsDrawnBetweenItsScenePoints) {
    RtScene* s = show();
    // holder is offset by 100 in x, so a bolt that added that offset to its scene points would
    // start at 200.
    auto holder = child(s, "holder", {{100, 0}, {0, 0}});
    auto bolt = QZLightning::lightning();
    holder->addChild(bolt.get());
    // From and to are scene points, not points in holder's space.
    bolt->setFromTo({100, 100}, {300, 100});
    getDirector()->step(0.01f);
    const auto& ops = getDirector()->recordingRenderer().ops();
    ASSERT_FALSE(ops.empty());
    float minX = 1e9f, maxX = -1e9f;
    for (const QZDrawOp& op : ops) {
        // Uses the centre x of each drawn piece.
        minX = std::min(minX, op.rect.origin.x + op.rect.size.width / 2);
        maxX = std::max(maxX, op.rect.origin.x + op.rect.size.width / 2);
    }
    // The bolt starts at scene x 100 and reaches close to 300.
    EXPECT_NEAR(minX, 100.0f, 0.5f);
    EXPECT_GT(maxX, 290.0f);
    bolt->setVisible(false);
    getDirector()->step(0.01f);
    EXPECT_TRUE(getDirector()->recordingRenderer().ops().empty());
}

// --- drawing --------------------------------------------------------------------------

class NamedBox : public QZNode {
public:
    // Draws the node's frame, which is in the parent's space.
    void draw(QZRenderer& r) override { r.drawRect(frame()); }
    // Runs after the children and labels the node at its position, size 10.
    void drawAfterChildren(QZRenderer& r) override { r.drawText(name(), position(), 10); }
};

TEST_F(RuntimeTest, AnAfterFrameCallRunsOnceWhenTheNextFrameIsDrawn) {
    RtScene* s = show();
    auto box = QZMake<NamedBox>();
    box->setName("box");
    box->setSize({10, 10});
    s->addChild(box.get());
    QZDirector* d = getDirector();
    std::vector<std::string> runs;  // what each call saw when it ran
    d->afterNextFrame([&] {
        // Records how many ops the frame had drawn when the call ran: the box's rect and its
        // label.
        runs.push_back("first after " + std::to_string(d->recordingRenderer().ops().size()) + " draws");
        // A call added while the queue runs waits for a later frame, not the one that is
        // finishing.
        d->afterNextFrame([&] { runs.push_back("added by the first"); });
    });
    d->afterNextFrame(nullptr);  // nothing to run: ignored
    EXPECT_TRUE(runs.empty()) << "a call waits for a frame";
    d->step(0.01f);
    // Exactly one step ran the first call, and it ran only once.
    EXPECT_EQ(runs, (std::vector<std::string>{"first after 2 draws"}));
    d->step(0.01f);
    d->step(0.01f);
    EXPECT_EQ(runs, (std::vector<std::string>{"first after 2 draws", "added by the first"}));

    // A call still waiting when the director is reset never runs.
    d->afterNextFrame([&] { runs.push_back("dropped"); });
    // Drops the call that is still waiting, so the step below runs nothing.
    d->reset();
    d->step(0.01f);
    EXPECT_EQ(runs.size(), 2u);
}

TEST_F(RuntimeTest, NodesDrawInTheirParentsSpaceAndHiddenSubtreesAreSkipped) {
    RtScene* s = show();
    auto outer = QZMake<NamedBox>();
    outer->setName("outer");
    outer->setPosition({10, 20});
    outer->setSize({100, 100});
    auto inner = QZMake<NamedBox>();
    inner->setName("inner");
    inner->setPosition({5, 5});
    inner->setSize({10, 10});
    outer->addChild(inner.get());
    s->addChild(outer.get());
    // Half alpha gives the top colour byte 0x80: 0.5 of 255 is 127.5, rounded to 128.
    outer->setAlpha(0.5f);
    getDirector()->step(0.01f);
    const auto& ops = getDirector()->recordingRenderer().ops();
    ASSERT_EQ(ops.size(), 4u);
    // Ops are recorded in scene space: outer's frame at 10,20.
    EXPECT_EQ(ops[0].rect, (CGRect{{10, 20}, {100, 100}}));
    // inner's 5,5 added to outer's 10,20.
    EXPECT_EQ(ops[1].rect, (CGRect{{15, 25}, {10, 10}}));
    EXPECT_EQ(ops[2].text, "inner");
    EXPECT_EQ(ops[3].rect.origin, (CGPoint{10, 20}));  // after the children, back in the parent's space
    EXPECT_EQ(ops[0].color >> 24, 0x80u);
    // Every push of a node's space was popped by the end of the frame.
    EXPECT_EQ(getDirector()->recordingRenderer().depth(), 0);
    inner->setVisible(false);
    getDirector()->step(0.01f);
    // Hiding inner removes both of its ops. Outer's rect and label remain.
    EXPECT_EQ(getDirector()->recordingRenderer().ops().size(), 2u);
}

}  // namespace
