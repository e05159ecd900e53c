/*
 * Implements the scene, the root node that routes input, and the scene manager. A scene marks
 * itself a scene, so `absolutePosition` ignores its position, and it sizes itself to the content
 * size. Presses, releases and moves are hit-tested against the topmost visible, enabled node that
 * is not an effect. A left press records the clicking ancestor, and the matching release fires
 * `click()`. Moves update hover enter and leave. A node carried under the mouse is excluded from
 * hit tests and brought to front each frame. The manager forwards to the director and keeps the
 * screen setup in a static.
 */
#include "vask/scene/QZScene.h"

#include <set>
#include "vask/scene/QZEffect.h"

#include "vask/scene/QZDirector.h"
#include "vask/scene/QZInput.h"
#include "vask/core/QZLog.h"
#include "vask/scene/QZRenderer.h"
#include "vask/scene/QZWidgets.h"

QZ_DEFINE_CLASS(QZScene, QZNode)
QZ_CLASS_OP(QZScene, "scene", scene)
QZ_DEFINE_CLASS(QZSceneManager, QZObject)
QZ_SHARED_INSTANCE(QZSceneManager, sharedManager)
QZ_CLASS_OP(QZSceneManager, "currentScene", currentScene)

QZScene::QZScene() {
    isScene_ = true;
    setSize(QZSceneManager::contentSize());
}
QZScene::~QZScene() = default;

QZRef<QZScene> QZScene::scene() { return QZMake<QZScene>(); }

namespace {
// The topmost visible, enabled node under a point given in n's parent space.
QZNode* hitNode(QZNode* n, CGPoint p, const QZNode* skip) {
    // A point is hit-tested in `n`'s parent space; children get it shifted into `n`'s space.
    if (!n->visible() || !n->enabled() || n == skip) return nullptr;
    // Effects are decoration: a press goes through them to what lies below.
    if (dynamic_cast<const QZEffect*>(n)) return nullptr;
    CGPoint local = CGPointSub(p, n->position());
    const auto& kids = n->children();
    // Children cut to the box are not there outside it.
    const bool reachesKids = !n->clipsChildren() || CGRectContainsPoint(n->frame(), p);
    // Children are tested last to first, because later children are drawn on top; when they are
    // not reachable, the loop body never runs.
    for (std::size_t i = reachesKids ? kids.size() : 0; i-- > 0;)
        if (QZNode* r = hitNode(kids[i].get(), local, skip)) return r;
    // The node itself counts only when no child was hit.
    return n->hitTest(p) ? n : nullptr;
}

// A scene point in the space of the node's parent.
CGPoint toParentSpace(const QZNode* n, CGPoint scenePoint) {
    const QZNode* parent = n->parent();
    return parent ? parent->convertFromScene(scenePoint) : scenePoint;
}

bool isWithin(const QZNode* n, const QZNode* ancestor) {
    for (; n; n = n->parent())
        if (n == ancestor) return true;
    return false;
}
}  // namespace

QZNode* QZRequiredNodeNamed(const QZNode* root, std::string_view name) {
    if (!root) return nullptr;
    if (QZRef<QZNode> found = root->getChildByName(name)) return found.get();
    static std::set<std::string, std::less<>> told;
    // Each missing name is logged only once over all calls and roots.
    if (told.insert(std::string(name)).second)
        QZLog("%@ has no node \"%@\" that the game needs (its scene file lacks it)", root, name);
    return nullptr;
}

QZRef<QZNode> QZScene::nodeAtPoint(CGPoint scenePoint) const {
    const auto& kids = children();
    for (std::size_t i = kids.size(); i-- > 0;)
        if (QZNode* r = hitNode(kids[i].get(), scenePoint, underMouse_.get())) return r;
    return nullptr;
}

void QZScene::buttonDownPoint(unsigned button, CGPoint p) {
    QZRef<QZScene> self(this);
    pointer_ = p;
    QZRef<QZNode> hit = nodeAtPoint(p);
    if (button == msLeft) {
        // The click belongs to the pressed node or its nearest clicking ancestor.
        QZNode* clicker = nullptr;
        // The search stops below the scene, so the scene's own `onClick` is never chosen; with no
        // clicker, `pressed_` becomes null.
        for (QZNode* n = hit.get(); n && n != this; n = n->parent())
            if (n->hasOnClick()) {
                clicker = n;
                break;
            }
        pressed_ = clicker;
    }
    if (!hit) return;
    hit->buttonDownPoint(button, toParentSpace(hit.get(), p));
    // Whatever was pressed inside a drag box, the box may follow the pointer
    // (a box pressed on its own starts following by itself).
    if (button == msLeft && !dynamic_cast<QZDragBox*>(hit.get()))
        QZDragBox::pressStartedIn(hit.get(), toParentSpace(hit.get(), p));
}

void QZScene::buttonUpPoint(unsigned button, CGPoint p) {
    QZRef<QZScene> self(this);
    pointer_ = p;
    QZRef<QZNode> hit = nodeAtPoint(p);
    QZRef<QZNode> focus(mouseFocus());
    // The mouse focus, unless it is the scene itself, takes the release ahead of the node under
    // the pointer.
    QZRef<QZNode> receiver = focus && focus.get() != this ? focus : hit;
    if (receiver) receiver->buttonUpPoint(button, toParentSpace(receiver.get(), p));
    if (button != msLeft) return;
    QZRef<QZNode> clicker(pressed_.get());
    // `pressed_` is cleared before `click()`, so a click that starts a new press is not undone.
    pressed_ = nullptr;
    // A clicker that has left this scene, or a release over nothing, fires no click.
    if (!clicker || !hit || clicker->scene() != this) return;
    // The release must fall on the pressed node, which must still take input.
    if (!isWithin(hit.get(), clicker.get())) return;
    clicker->click();
}

void QZScene::mouseMove(CGPoint p) {
    QZRef<QZScene> self(this);
    pointer_ = p;
    placeUnderMouse();
    updateHover(p);
    QZRef<QZNode> focus(mouseFocus());
    // Focus wins over hover; the scene never receives its own move.
    QZRef<QZNode> target = focus ? focus : QZRef<QZNode>(hover_.get());
    if (target && target.get() != this) target->mouseMove(toParentSpace(target.get(), p));
}

void QZScene::updateHover(CGPoint p) {
    QZRef<QZNode> now = nodeAtPoint(p);
    QZRef<QZNode> old(hover_.get());
    if (now == old) return;
    hover_ = now.get();
    // The old node hears leave before the new one hears enter.
    if (old) old->mouseLeave();
    if (now) now->mouseEnter();
}

void QZScene::keyDown(unsigned code) {
    QZRef<QZNode> focus(keyFocus());
    if (focus && focus.get() != this) focus->keyDown(code);
}

void QZScene::textInput(const std::string& utf8) {
    QZRef<QZNode> focus(keyFocus());
    if (focus && focus.get() != this) focus->textInput(utf8);
}

void QZScene::setUnderMouse(QZNode* node) {
    if (node == underMouse_.get()) return;
    QZRef<QZNode> old = underMouse_;
    underMouse_ = node;
    // The old node is removed only if it is still a direct child.
    if (old && old->parent() == this) removeChild(old.get());
    if (node) {
        addChild(node);
        placeUnderMouse();
    }
}

void QZScene::placeUnderMouse() {
    if (!underMouse_) return;
    CGSize s = underMouse_->size();
    // Centres the node on the pointer; for example, a 40x20 node with the pointer at (100,100)
    // goes to (80,90).
    underMouse_->setPosition(CGPoint{pointer_.x - s.width / 2, pointer_.y - s.height / 2});
}

void QZScene::drawScene(QZRenderer& r) {
    // Brought to front each frame so it draws last, on top of anything added since.
    if (underMouse_ && underMouse_->parent() == this) underMouse_->bringToFront();
    visit(r);
}

std::string QZScene::description() const {
    return QZFormat("<%@ state \"%@\">", qzClass()->name(), state());
}

// --- scene manager ---------------------------------------------------------------

namespace {
struct ScreenSetup {
    CGSize content{1024, 768};
    bool portrait = false;
    CGSize maxApp{1024, 768};
};
ScreenSetup& screen() {
    static ScreenSetup s;
    return s;
}
}  // namespace

QZSceneManager* QZSceneManager::sharedManager() {
    static QZSceneManager* m = [] {
        auto* mgr = new QZSceneManager;
        // The extra retain keeps the count above zero, so no release frees the shared manager.
        mgr->retain();  // never freed
        return mgr;
    }();
    return m;
}

QZScene* QZSceneManager::currentScene() { return getDirector()->scene(); }

void QZSceneManager::setScene(QZScene* scene) { getDirector()->setScene(scene); }

void QZSceneManager::setSceneWithSelectorName(QZScene* scene, const std::string& op) {
    QZRef<QZScene> keep(scene);
    getDirector()->setScene(scene);
    // The op is sent only after the director holds the new scene.
    if (scene && !op.empty()) QZSend(scene, op);
}

void QZSceneManager::setupScreenSizeForContentSizePortraitMaxAppSize(CGSize content, bool portrait,
                                                                     CGSize maxAppSize) {
    // Only the content size is checked; a rejected call keeps the whole previous setup.
    if (content.width <= 0 || content.height <= 0) {
        QZLog("QZSceneManager: content size %gx%g is not usable; keeping %gx%g", content.width, content.height,
              screen().content.width, screen().content.height);
        return;
    }
    screen() = ScreenSetup{content, portrait, maxAppSize};
}

CGSize QZSceneManager::contentSize() { return screen().content; }
bool QZSceneManager::portrait() { return screen().portrait; }
CGSize QZSceneManager::maxAppSize() { return screen().maxApp; }
