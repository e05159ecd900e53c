// The scene graph's node: a tree of reference-counted nodes.
//
// Geometry: `position` is the top-left of the node's box in its PARENT's
// space, `size` in points, y grows downward. A node's own space has its
// top-left at (0,0); its children's positions are given in it.
//
// Drawing: `draw` and `drawAfterChildren` run with the renderer in the
// parent's space (a node draws itself at its own position); the engine
// translates by the node's position around the children. Hidden nodes and
// their subtrees are not drawn.
//
// Ownership: a parent holds its children strongly; `parent` is a weak
// back-pointer. A node taken out of the tree is kept alive until the end of
// the current frame (QZAutorelease), so code that holds it by a plain
// pointer may still re-add it elsewhere.
//
// Lifecycle: when a node joins a tree that is on stage (shown by the
// director) it and its subtree get `onEnterStage` (parent first); when it
// leaves, `onExitStage` (children first). Code may call `onEnterStage`
// directly to restart a sprite or a flight: the hooks themselves keep no
// bookkeeping; `isOnStage` is tracked by the tree.
//
// Construction is `init`: a node class's constructor does what `init` does;
// a class the files create by name needs a default constructor. `dealloc` is
// the destructor.
//
// A send to a node that is not there does nothing: look-ups return an empty
// QZRef that callers test.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZGeometry.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZAction;
class QZEffect;
class QZNode;
class QZRenderer;
class QZScene;
class QZString;

// One property change a state makes on one named node.
struct QZStateChange {
    // Name of the node, looked up (depth-first, first match) in the subtree
    // of the node that owns the state, not descending below nodes with
    // `stateStop` set. Empty: the owner itself.
    std::string node;
    std::optional<bool> visible;
    std::optional<bool> enabled;
    std::optional<CGPoint> position;  // in the node's parent space
    std::optional<CGSize> size;
    std::optional<float> alpha;       // 0..1
    // A node-level state to set on the named node (with this state's time).
    std::optional<std::string> nodeState;
};

// A named state: property changes and the time the change takes. Positions,
// sizes and alphas move linearly over the transition time; a node that a
// state shows becomes visible when the transition starts, one it hides or
// disables at the end; enabling happens at the end; node-level states are
// set when the transition starts.
struct QZSceneState {
    std::string name;
    float transitionTime = 0.0f;
    std::vector<QZStateChange> changes;
};

// Loader of node, scene-graph and effect files, installed by the file
// loader: fills `into` (a QZNode, QZScene, QZSprite or QZEffect; the loader
// tells them apart by their class) from the file and answers whether it
// could. Until one is installed every file load fails with a log line.
using QZNodeFileLoader = std::function<bool(QZNode& into, const std::string& path)>;
void QZSetNodeFileLoader(QZNodeFileLoader loader);
const QZNodeFileLoader& QZGetNodeFileLoader();

// Keeps the object alive until the pool is drained (the director drains it
// at the end of every frame step and after each input dispatch).
void QZAutorelease(QZObject* object);
void QZDrainAutoreleasePool();

class QZNode : public QZObject {
    QZ_DECLARE_CLASS(QZNode)
public:
    QZNode();
    ~QZNode() override;
    static QZRef<QZNode> node();

    // --- name and look-up ---------------------------------------------
    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    // The first node of that name in the subtree (depth-first, in child
    // order, not the node itself); none when absent.
    QZRef<QZNode> getChildByName(std::string_view name) const;
    // The first descendant of that class or a subclass of it.
    QZRef<QZNode> getChildByClass(const QZClass* cls) const;
    template <class T>
    QZRef<T> getChildByClass() const {
        return QZCast<T>(getChildByClass(T::staticClass()));
    }

    // --- geometry -----------------------------------------------------
    CGPoint position() const { return position_; }
    virtual void setPosition(CGPoint p) { position_ = p; }
    CGSize size() const { return size_; }
    virtual void setSize(CGSize s) { size_ = s; }
    // The box in the parent's space.
    CGRect frame() const { return CGRect{position_, size_}; }
    // Top-left in scene coordinates: the node's position plus those of its
    // ancestors, leaving out the scene (the root's space is scene space).
    CGPoint absolutePosition() const;
    CGPoint absoluteCenter() const;
    // A point in this node's own space to scene space, and back.
    CGPoint convertToScene(CGPoint local) const;
    CGPoint convertFromScene(CGPoint scenePoint) const;
    // Does the point (in the parent's space) fall on the node itself? The
    // default tests the box; a node with no size is never hit itself (its
    // children may be). Input uses it to find the node under the pointer.
    virtual bool hitTest(CGPoint parentPoint) const;
    // Does the node cut its children to its box? Then they draw nothing
    // outside it and take no input there (a scrolled list).
    virtual bool clipsChildren() const { return false; }

    // --- flags --------------------------------------------------------
    bool visible() const { return visible_; }
    virtual void setVisible(bool v) { visible_ = v; }
    bool enabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; }
    // Alpha multiplies the colour of the node and its subtree (0..1).
    float alpha() const { return alpha_; }
    void setAlpha(float a) { alpha_ = a; }
    // State changes of an ancestor (scene states) do not reach into the
    // subtree of a node with stateStop set.
    bool stateStop() const { return stateStop_; }
    void setStateStop(bool s) { stateStop_ = s; }

    // --- tree ---------------------------------------------------------
    QZNode* parent() const { return parent_.get(); }
    const std::vector<QZRef<QZNode>>& children() const { return children_; }
    std::size_t childCount() const { return children_.size(); }
    QZNode* childAtIndex(std::size_t i) const { return i < children_.size() ? children_[i].get() : nullptr; }
    // -1 when not a child. The node asked about is a live one (or none): a
    // child's own record of its place answers at once.
    long indexOfChild(const QZNode* child) const;
    // Appends (takes the child out of its old parent first, keeping it alive).
    virtual void addChild(QZNode* child);
    // Inserts at an index (clamped to the child count).
    virtual void insertChild(QZNode* child, std::size_t index);
    virtual void removeChild(QZNode* child);
    virtual void removeAllChildren();
    void removeChildByName(std::string_view name);
    void removeFromParent();
    // Makes the node its parent's last (topmost) child without leaving the stage.
    void bringToFront();
    // The scene at the root of the node's tree (also before it is shown).
    QZScene* scene() const;
    bool isOnStage() const { return onStage_; }

    // --- per-frame update ---------------------------------------------
    // Idempotent; works for nodes that are not on stage. The scheduler holds
    // the node weakly.
    void scheduleUpdate();
    void unscheduleUpdate();
    bool isUpdateScheduled() const;

    // --- actions ------------------------------------------------------
    // Runs the action with this node as its target; returns the action.
    QZAction* runAction(QZAction* action);
    void stopAllActions();
    void stopAction(QZAction* action);
    bool hasActions() const;

    // --- effects and files --------------------------------------------
    // Loads the effect file into a new effect node, adds it as a child with
    // its top-left at the point (this node's own space; a scene's own space
    // is scene space) and plays it; the effect removes itself when done. A
    // file that cannot be loaded gives an empty effect (and a log line).
    QZRef<QZEffect> startEffectAt(const std::string& file, CGPoint at);
    // The same at the node's centre.
    QZRef<QZEffect> startEffect(const std::string& file);
    // Builds children (and states, bindings) from a node file through the
    // installed loader; false (with a log line) when it could not.
    virtual bool loadFromFile(const std::string& path);

    // --- click strings ------------------------------------------------
    // "op:arg" or "Class op:arg", run when the node is clicked.
    void setOnClick(std::string click);
    // An operation name ("op:" or "Class op:") with an argument object.
    void setOnClickArg(std::string op, QZObject* arg);
    const std::string& onClick() const { return onClick_; }
    bool hasOnClick() const { return !onClick_.empty(); }
    // Runs the click (as a release over the node does): the click string
    // goes to the node's scene, or to the named class's shared instance.
    virtual void click();

    // --- data and content (overridden by the node kinds) --------------
    virtual void setDataSource(QZObject* source) { dataSource_ = source; }
    QZObject* dataSource() const { return dataSource_.get(); }
    virtual void setText(QZString* text);
    void setTextString(std::string text);
    virtual void setImage(const std::string& path);

    // --- states -------------------------------------------------------
    // Named states (filled by the file loader). On a scene these are the
    // scene states; any node may own states of its own.
    void addState(QZSceneState state);  // replaces one of the same name
    const QZSceneState* stateNamed(std::string_view name) const;
    const std::vector<QZSceneState>& states() const { return states_; }
    void removeAllStates();
    // Switch with the state's own transition time / with the given time
    // (0: at once). An unknown name logs and changes nothing.
    void setState(std::string name);
    void setStateForTime(std::string name, float seconds);
    void pushState();
    void pushAndSetState(std::string name);
    void popState();
    // The current (target) state's name; empty before the first.
    const std::string& state() const { return state_; }
    bool isInStateTransition() const;

    // --- hooks (subclasses call the inherited hook) -------------------
    virtual void onEnterStage() {}
    virtual void onExitStage() {}
    virtual void update(float dt) { (void)dt; }
    virtual void draw(QZRenderer& r) { (void)r; }
    virtual void drawAfterChildren(QZRenderer& r) { (void)r; }
    virtual void keyDown(unsigned code) { (void)code; }
    // Text typed (UTF-8), delivered to the scene's key focus.
    virtual void textInput(const std::string& utf8) { (void)utf8; }
    virtual void buttonDownPoint(unsigned button, CGPoint p) { (void)button, (void)p; }
    virtual void buttonUpPoint(unsigned button, CGPoint p) { (void)button, (void)p; }
    virtual void mouseMove(CGPoint p) { (void)p; }
    virtual void mouseEnter() {}
    virtual void mouseLeave() {}
    virtual void onSuspend() {}
    virtual void beforeClose() {}
    virtual void onDeactivate() {}
    virtual void willSwitchFromStateToState(const std::string& oldState, const std::string& newState) {
        (void)oldState, (void)newState;
    }
    virtual void userAdded() {}
    // Re-applies layout rules; the default applies fill-parent and passes it
    // to the children.
    virtual void onRelayout();
    // Layout rule: the node takes its parent's whole box (position 0,0 and
    // the parent's size) when set and on every onRelayout.
    bool fillsParent() const { return fillParent_; }
    void setFillParent(bool fill) {
        fillParent_ = fill;
        applyFillParent();
    }
    void applyFillParent() {
        if (fillParent_ && parent()) {
            setPosition(CGPoint{0, 0});
            setSize(parent()->size());
        }
    }
    // What the file loader built into this node (so that a second load
    // replaces it); opaque to the node.
    QZObject* loadedContent() const { return loadedContent_.get(); }
    void setLoadedContent(QZObject* content) { loadedContent_ = content; }
    // Whether this node, as part of an effect, is still playing (a flight,
    // a one-shot animation). Effects remove themselves once none is.
    virtual bool isPlaying() const { return false; }

    // Draws the node and its subtree (used by the director and by owners
    // that draw nodes kept outside the tree).
    void visit(QZRenderer& r);

    std::string description() const override;

    // Engine internals: stage membership of a whole subtree.
    void enterStageTree();
    void exitStageTree();

private:
    friend class QZScene;  // marks itself as a scene (isScene_)

    void attachChild(QZNode* child, std::size_t index);
    void eraseChildAt(std::size_t index);
    // Whether the slots of the children are kept. In a list that is exact
    // every entry is linked here, so the slots written are all this node's;
    // a node being destroyed may hold children that already went elsewhere.
    bool keepsSlots() const { return slotsExact_ && !isDying(); }
    void unlinkChild(QZNode* child);
    void applyState(const QZSceneState& st, float seconds);
    QZNode* findForState(std::string_view name);

    std::string name_;
    CGPoint position_;
    CGSize size_;
    bool visible_ = true;
    bool enabled_ = true;
    bool stateStop_ = false;
    bool onStage_ = false;
    float alpha_ = 1.0f;
    QZWeak<QZNode> parent_;
    std::vector<QZRef<QZNode>> children_;
    // This node's index in its parent's children_, kept by the parent while
    // the node's parent link points at it (indexOfChild answers from it).
    std::size_t slot_ = 0;
    // Cleared for good once a node in children_ had its parent link taken by
    // another node (a hook that moved it during its own removal): the list
    // may then hold a node twice or one whose link points elsewhere, and
    // indexOfChild searches it from the front.
    bool slotsExact_ = true;
    // Set by QZScene's constructor, cleared when the node's destructor
    // starts: whether the node is a QZScene (without a cast).
    bool isScene_ = false;
    std::string onClick_;
    QZRef<QZObject> onClickArg_;
    bool onClickHasArg_ = false;
    QZRef<QZObject> dataSource_;
    std::vector<QZSceneState> states_;
    std::string state_;
    std::vector<std::string> stateStack_;
    QZWeak<QZAction> transition_;  // the running state transition (held by the action manager)
    bool fillParent_ = false;
    QZRef<QZObject> loadedContent_;
};
