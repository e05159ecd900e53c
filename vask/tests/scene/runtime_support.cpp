/*
 * Implements recording doubles for the scene-runtime tests. RtNode and RtScene append one short
 * line per call they receive (marks, updates, input, destruction) to a process-wide journal, and
 * they keep counts and lists of what arrived. RuntimeTest resets the director, action manager,
 * scheduler and autorelease pool around each test, and show() installs a fresh RtScene that the
 * fixture holds.
 */
#include "runtime_support.h"

#include "vask/core/QZFormat.h"
#include "vask/scene/QZInput.h"

QZ_DEFINE_CLASS(RtNode, QZNode)
QZ_OP(RtNode, "mark:", mark)
QZ_DEFINE_CLASS(RtScene, QZScene)
QZ_OP(RtScene, "mark:", mark)
QZ_OP(RtScene, "goNext", goNext)
QZ_OP(RtScene, "opening", opening)

std::vector<std::string>& RtJournal() {
    // A function-local static gives one journal for the whole process, built on first use; SetUp
    // clears it, so each test sees only its own lines.
    static std::vector<std::string> j;
    return j;
}

static std::string pt(CGPoint p) { return QZFormat("%g,%g", p.x, p.y); }

RtNode::RtNode(std::string name, CGRect frame) {
    setName(std::move(name));
    setPosition(frame.origin);
    setSize(frame.size);
}
RtNode::~RtNode() { RtJournal().push_back("dealloc " + name()); }
void RtNode::mark(int v) {
    marks.push_back(v);
    RtJournal().push_back(QZFormat("mark %@ %i", name(), v));
    if (onMark) onMark(v);
}
void RtNode::update(float dt) {
    QZNode::update(dt);
    ++updates;
    RtJournal().push_back("update " + name());
}
void RtNode::onEnterStage() {
    QZNode::onEnterStage();
    ++enters;
}
void RtNode::onExitStage() {
    QZNode::onExitStage();
    ++exits;
}
void RtNode::buttonDownPoint(unsigned button, CGPoint p) {
    downs.push_back(p);
    RtJournal().push_back(QZFormat("down %@ %u %@", name(), button, pt(p)));
    // With captureOnPress, the node takes mouse focus on a press only while it is in a scene; the
    // release in buttonUpPoint sets focus to nullptr, whichever node holds it.
    if (captureOnPress)
        if (QZScene* s = scene()) s->setMouseFocus(this);
}
void RtNode::buttonUpPoint(unsigned button, CGPoint p) {
    ups.push_back(p);
    RtJournal().push_back(QZFormat("up %@ %u %@", name(), button, pt(p)));
    if (captureOnPress)
        if (QZScene* s = scene()) s->setMouseFocus(nullptr);
}
void RtNode::mouseMove(CGPoint p) {
    moves.push_back(p);
    RtJournal().push_back(QZFormat("move %@ %@", name(), pt(p)));
}
void RtNode::mouseEnter() { RtJournal().push_back("enter " + name()); }
void RtNode::mouseLeave() { RtJournal().push_back("leave " + name()); }
void RtNode::keyDown(unsigned code) { RtJournal().push_back(QZFormat("key %@ %u", name(), code)); }
void RtNode::textInput(const std::string& utf8) { RtJournal().push_back("text " + name() + " " + utf8); }

RtScene::~RtScene() { RtJournal().push_back("dealloc scene " + tag); }
void RtScene::mark(int v) {
    marks.push_back(v);
    RtJournal().push_back(QZFormat("scene mark %i", v));
}
void RtScene::goNext() {
    getDirector()->setScene(next.get());
    next = nullptr;
    // This scene is no longer shown, but must still be alive here.
    tag += "+left";
    RtJournal().push_back("left " + tag);
}
void RtScene::willSwitchFromStateToState(const std::string& oldState, const std::string& newState) {
    QZScene::willSwitchFromStateToState(oldState, newState);
    // state() is read after the base call, so an entry such as "a>b@a" or "a>b@b" shows which
    // state the scene reports at this point.
    switches.push_back(oldState + ">" + newState + "@" + state());
}
void RtScene::keyDown(unsigned code) {
    RtJournal().push_back(QZFormat("scene key %u", code));
    QZScene::keyDown(code);
}

void RuntimeTest::SetUp() {
    getDirector()->reset();
    QZActionManager::sharedManager()->stopAllActions();
    QZScheduler::sharedScheduler()->removeAllTargets();
    QZDrainAutoreleasePool();
    getDirector()->setDrawingEnabled(true);
    // The journal is cleared last, after the pool is drained, so lines from an earlier test's
    // objects that may be freed during this reset do not reach the new test.
    RtJournal().clear();
}

void RuntimeTest::TearDown() {
    scene_ = nullptr;
    RtScene::next = nullptr;
    getDirector()->reset();
    QZActionManager::sharedManager()->stopAllActions();
    QZScheduler::sharedScheduler()->removeAllTargets();
    QZDrainAutoreleasePool();
}

RtScene* RuntimeTest::show() {
    scene_ = QZMake<RtScene>();
    getDirector()->setScene(scene_.get());
    return scene_.get();
}
