// Scenes and the scene manager.
//
// A scene is the root node of what the director shows. Its own space is
// scene space: the logical content space (1024x768), y down.
//
// Input, as the scene's inherited handlers deliver it (points always in the
// receiver's PARENT space; the scene itself gets scene coordinates):
// - buttonDownPoint: the node under the pointer takes the press: the
//   topmost (last drawn: last child first, children before their parent)
//   visible, enabled node whose `hitTest` answers. A hidden or disabled node
//   and its whole subtree take nothing; the under-mouse node is never hit;
//   the scene itself is not a candidate.
// - buttonUpPoint: to the mouse focus when one is set (even when the pointer
//   is outside it), otherwise to the node under the pointer. Then, for the
//   left button, the click: the pressed node, or its nearest ancestor with a
//   click string, is clicked when the release falls on that same node (or
//   inside its subtree). Clicks run on RELEASE. A press cancelled by
//   `cancelClick` (a drag) clicks nothing.
// - mouseMove: to the mouse focus when one is set, otherwise to the node
//   under the pointer; hover changes give mouseLeave (old) then mouseEnter
//   (new) on the node under the pointer. The under-mouse node follows the
//   pointer (its centre on it).
// - keyDown and textInput: to the key focus when one is set (the scene's
//   inherited keyDown passes keys there), otherwise nowhere further.
#pragma once

#include <string>

#include "vask/scene/QZNode.h"

class QZScene : public QZNode {
    QZ_DECLARE_CLASS(QZScene)
public:
    QZScene();
    ~QZScene() override;
    // A new empty scene.
    static QZRef<QZScene> scene();

    // --- input dispatch (inherited handlers; override and call them) ----
    void buttonDownPoint(unsigned button, CGPoint p) override;
    void buttonUpPoint(unsigned button, CGPoint p) override;
    void mouseMove(CGPoint p) override;
    void keyDown(unsigned code) override;
    void textInput(const std::string& utf8) override;

    // The node that would take a press at the scene point (none: nothing).
    QZRef<QZNode> nodeAtPoint(CGPoint scenePoint) const;

    // Capture: the focus node gets moves and the release wherever the
    // pointer is. Held weakly; none clears it.
    QZNode* mouseFocus() const { return mouseFocus_.get(); }
    void setMouseFocus(QZNode* node) { mouseFocus_ = node; }
    // The node key presses and typed text go to (a text field). Weak.
    QZNode* keyFocus() const { return keyFocus_.get(); }
    void setKeyFocus(QZNode* node) { keyFocus_ = node; }
    // The node under the pointer, for hover.
    QZNode* hoverNode() const { return hover_.get(); }
    // The last pointer position (scene coordinates).
    CGPoint pointerPosition() const { return pointer_; }
    // Drops the click of the current press (a drag box starting to drag).
    void cancelClick() { pressed_ = nullptr; }

    // Pointer-following node (a cursor sprite): drawn over everything with
    // its centre on the pointer, never hit by input. None removes it.
    QZNode* underMouse() const { return underMouse_.get(); }
    void setUnderMouse(QZNode* node);

    // Draws the scene, then the under-mouse node.
    void drawScene(QZRenderer& r);

    std::string description() const override;

private:
    void updateHover(CGPoint p);
    void placeUnderMouse();

    QZWeak<QZNode> mouseFocus_;
    QZWeak<QZNode> keyFocus_;
    QZWeak<QZNode> hover_;
    QZWeak<QZNode> pressed_;
    QZRef<QZNode> underMouse_;
    CGPoint pointer_;
};

// A node that code needs by name under `root` (a scene): the first of that
// name, or none after one log line per name for the whole run (the scene
// file lacks it; QZCheckRequiredNodes finds that before the game runs).
// Plain look-ups (getChildByName) stay quiet.
QZNode* QZRequiredNodeNamed(const QZNode* root, std::string_view name);

class QZSceneManager : public QZObject {
    QZ_DECLARE_CLASS(QZSceneManager)
public:
    static QZSceneManager* sharedManager();

    // The shown scene (the director's).
    static QZScene* currentScene();
    // Shows the scene (as the director's setScene:).
    void setScene(QZScene* scene);
    // Shows the scene, then sends it the named operation without argument
    // ("showMapImmediately"); an operation it does not answer is logged.
    void setSceneWithSelectorName(QZScene* scene, const std::string& op);

    // The logical content space (stored; 1024x768 unless set).
    static void setupScreenSizeForContentSizePortraitMaxAppSize(CGSize content, bool portrait, CGSize maxAppSize);
    static CGSize contentSize();
    static bool portrait();
    static CGSize maxAppSize();
};
