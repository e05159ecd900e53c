/*
 * Builds live node trees from the parsed descriptions. Loading a file into a node first clears
 * what the previous load of that node added: children, bindings, timer actions and states. It then
 * applies the root's attributes to the node, builds the children with structural and per-class
 * attributes, and wires states, bindings, timers and an effect's sounds. Sprite files fill a
 * sprite's animations from lists cached per description and epoch. A fresh effect loaded at top
 * level is built once per file, epoch and handler generation, recorded as a shot, and later copies
 * are made from that shot. The file also holds the attribute-handler registry, preloading, and
 * content checks that report problems without building anything.
 */
#include "vask/scene/QZSceneLoader.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>

#include "vask/scene/QZAction.h"
#include "vask/platform/QZAudio.h"
#include "vask/scene/QZBinding.h"
#include "vask/core/QZDataSource.h"
#include "vask/scene/QZEffect.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZPlatform.h"
#include "vask/services/QZLocale.h"
#include "vask/services/QZResourceManager.h"
#include "vask/scene/QZScene.h"
#include "vask/scene/QZSprite.h"
#include "vask/core/QZValue.h"
#include "vask/scene/QZWidgets.h"

namespace {

// What one load built into a node, so that the next load can take it away.
class LoadedContent : public QZObject {
public:
    // Weak references, so a child that code removed and released, or a timer that finished, is
    // simply skipped by the next clear. Bindings are held strongly and live as long as the load.
    std::vector<QZWeak<QZNode>> children;
    std::vector<QZRef<QZBinding>> bindings;
    std::vector<QZWeak<QZAction>> timers;
};

// One registration: the attribute names a handler declares, which are used for known-attribute
// checks, and the handler that applies them.
struct AttributeSet {
    std::vector<std::string> names;
    QZNodeAttributeHandler handler;
};

std::map<const QZClass*, std::vector<AttributeSet>>& attributeTable() {
    static auto* t = new std::map<const QZClass*, std::vector<AttributeSet>>;  // lives until exit
    return *t;
}

// Bumped by every attribute registration: an effect kept from an earlier
// build is made from its file again once the handlers may differ.
uint64_t& attributeGeneration() {
    static uint64_t g = 0;
    return g;
}

// Classes that took attribute handlers other than the engine's own (their
// effects are always built from the file: those handlers may do anything).
std::set<const QZClass*>& foreignHandlers() {
    static auto* s = new std::set<const QZClass*>;  // lives until exit
    return *s;
}
// True only while registerEngineAttributes runs, so the engine's own handlers do not mark their
// classes as foreign.
bool registeringEngineAttributes = false;

// Counts every makeEffect call, including replays of a failed build. QZEffectCopiesMade reports
// it.
std::size_t effectCopies = 0;

// When the player function is empty, sounds go to the audio manager, and preloadSound decodes
// sounds into its cache.
QZEffectSoundPlayer& soundPlayer() {
    static auto* p = new QZEffectSoundPlayer;  // lives until exit
    return *p;
}

// Attributes every node takes; the loader reads them itself.
const std::set<std::string, std::less<>>& structuralAttributes() {
    // The loader applies these itself in applyAttributes, or reads them during the build ("file").
    // Unknown-attribute reports and QZIsKnownNodeAttribute accept them for every class.
    static const std::set<std::string, std::less<>> s = {"name", "class", "scene", "file", "x", "y",
                                                         "width", "height", "fill", "visible",
                                                         "enabled", "alpha", "click"};
    return s;
}

// What a state's <set> can change.
const std::set<std::string, std::less<>>& stateAttributes() {
    // The same keys changeFor handles; the checker reports any other key in a <set>.
    static const std::set<std::string, std::less<>> s = {"x", "y", "width", "height", "visible", "enabled", "alpha", "state"};
    return s;
}

// Files being loaded right now (a file that names itself, directly or
// through others, would never end).
std::vector<std::string>& loadStack() {
    // buildFromFile pushes and pops around each load. QZLoadFileIntoNode refuses a path already on
    // the stack or a stack kMaxLoadDepth deep.
    static std::vector<std::string> stack;
    return stack;
}
constexpr std::size_t kMaxLoadDepth = 16;

// Per-load state passed through the recursive build. file and content outlive the build because
// loadNodeFile holds both.
struct Context {
    const QZNodeFileDesc& file;
    QZNode& into;
    LoadedContent& content;
    std::vector<QZRef<QZNode>> statefulNodes;  // nodes whose first state is set after the build
};

std::string where(const QZNodeFileDesc& file, int line) { return QZFormat("%@:%i", file.path, line); }

// Each class from the root of the hierarchy down to the node's own class runs its handlers in
// registration order, so a later handler can overwrite what an earlier one set. report controls
// only the unknown-attribute log lines.
void applyClassAttributes(QZNode& node, const QZNodeDesc& d, const QZNodeFileDesc& file, bool report) {
    // Base classes first, so a subclass's handler has the last word.
    std::vector<const QZClass*> chain;
    for (const QZClass* c = node.qzClass(); c; c = c->parent()) chain.push_back(c);
    std::reverse(chain.begin(), chain.end());
    for (const QZClass* c : chain) {
        auto it = attributeTable().find(c);
        if (it == attributeTable().end()) continue;
        for (const AttributeSet& set : it->second) set.handler(node, d);
    }
    if (!report) return;
    for (const auto& [key, value] : d.attrs) {
        if (structuralAttributes().count(key) || QZIsKnownNodeAttribute(node.qzClass(), key)) continue;
        QZLog("scene file %@: <%@> does not take the attribute %@ (ignored)", where(file, d.line), d.element, key);
    }
}

// Geometry, flags and the click string, then the class's own attributes.
void applyAttributes(QZNode& node, const QZNodeDesc& d, const QZNodeFileDesc& file, bool report = true) {
    // Geometry keeps the node's current value when an attribute is absent or does not parse, and
    // sizes are clamped to at least 0. The flags, alpha and click are touched only when present;
    // alpha is clamped to [0,1].
    CGPoint p = node.position();
    p.x = d.number("x", p.x);
    p.y = d.number("y", p.y);
    node.setPosition(p);
    CGSize s = node.size();
    s.width = std::max(0.0f, d.number("width", s.width));
    s.height = std::max(0.0f, d.number("height", s.height));
    node.setSize(s);
    if (d.has("visible")) node.setVisible(d.flag("visible", true));
    if (d.has("enabled")) node.setEnabled(d.flag("enabled", true));
    if (d.has("alpha")) node.setAlpha(std::clamp(d.number("alpha", 1.0f), 0.0f, 1.0f));
    if (d.has("click")) node.setOnClick(d.text("click"));
    if (d.has("fill")) {
        std::string fill = d.text("fill");
        // "none" and an empty value are accepted silently. Only "parent" turns fill on, and
        // nothing here turns it off.
        if (fill == "parent")
            node.setFillParent(true);
        else if (!fill.empty() && fill != "none")
            QZLog("scene file %@: fill=\"%@\" is not \"parent\" (ignored)", where(file, d.line), fill);
    }
    applyClassAttributes(node, d, file, report);
}

// Never returns null. An unknown class, a non-node class, a scene class, or a class whose create()
// yields no node each gives a plain QZNode after a log line, so the rest of the build goes on.
QZRef<QZNode> makeNode(const QZNodeDesc& d, const QZNodeFileDesc& file) {
    const QZClass* cls = QZClassNamed(d.className);
    QZRef<QZNode> node;
    if (!cls) {
        QZLog("scene file %@: unknown class %@; a plain node stands in", where(file, d.line), d.className);
    } else if (!cls->isSubclassOf(QZNode::staticClass())) {
        QZLog("scene file %@: %@ is not a node class; a plain node stands in", where(file, d.line), d.className);
    } else if (cls->isSubclassOf(QZScene::staticClass())) {
        QZLog("scene file %@: a scene cannot sit inside a node tree; a plain node stands in", where(file, d.line));
    } else {
        node = QZCast<QZNode>(cls->create());
        if (!node)
            QZLog("scene file %@: %@ cannot be made from a file; a plain node stands in", where(file, d.line),
                  d.className);
    }
    if (!node) node = QZNode::node();
    return node;
}

// Resolves the state's target by child name; an empty name means the owner. x and y start from the
// target's current position, so changing one keeps the other: at (10,20), x="5" gives (5,20). An
// unparsable width or height becomes 0, while an unparsable x or y keeps its current value.
QZStateChange changeFor(QZNode& owner, const QZStateChangeDesc& c, const QZNodeFileDesc& file) {
    QZStateChange ch;
    ch.node = c.node;
    // When the named child is absent, the change is still built, starting from a zero position and
    // size.
    QZRef<QZNode> target = c.node.empty() ? QZRef<QZNode>(&owner) : owner.getChildByName(c.node);
    if (!target) QZLog("scene file %@: a state names the node \"%@\", which is not there", where(file, c.line), c.node);
    CGPoint p = target ? target->position() : CGPoint{};
    CGSize s = target ? target->size() : CGSize{};
    for (const auto& [key, value] : c.attrs) {
        if (key == "x" || key == "y") {
            (key == "x" ? p.x : p.y) = QZParseFloat(value, key == "x" ? p.x : p.y);
            ch.position = p;
        } else if (key == "width" || key == "height") {
            (key == "width" ? s.width : s.height) = std::max(0.0f, QZParseFloat(value, 0.0f));
            ch.size = s;
        } else if (key == "visible") {
            ch.visible = QZParseBool(value, true);
        } else if (key == "enabled") {
            ch.enabled = QZParseBool(value, true);
        } else if (key == "alpha") {
            ch.alpha = std::clamp(QZParseFloat(value, 1.0f), 0.0f, 1.0f);
        } else if (key == "state") {
            ch.nodeState = value;
        } else {
            QZLog("scene file %@: a state cannot set %@ (ignored)", where(file, c.line), key);
        }
    }
    // Both coordinates are set together: the one not named keeps its value.
    if (ch.position) ch.position = p;
    if (ch.size) ch.size = s;
    return ch;
}

// Called after the owner's children are built, so changeFor can find the children that states
// name.
void addStates(QZNode& owner, const std::vector<QZStateDesc>& states, const QZNodeFileDesc& file) {
    for (const QZStateDesc& sd : states) {
        QZSceneState st;
        st.name = sd.name;
        st.transitionTime = sd.time;
        for (const QZStateChangeDesc& c : sd.changes) st.changes.push_back(changeFor(owner, c, file));
        owner.addState(std::move(st));
    }
}

// A scene is its own scene; any other node asks for the scene it is in, which may be null.
QZScene* sceneFor(QZNode& n) {
    if (auto* s = dynamic_cast<QZScene*>(&n)) return s;
    return n.scene();
}

// Resolves the source against the node's scene, or the load target's scene, into a data source.
// When the target is the node kind's default target (or Own) and that default is not State, the
// node keeps the source itself. A label also takes the format. Any other case makes a QZBinding
// that lives in the load's content.
void bindNode(QZNode& node, const QZBindingDesc& b, Context& ctx) {
    QZBindTarget to;
    if (!QZParseBindTarget(b.to, to)) {
        QZLog("scene file %@: unknown binding target \"%@\" (skipped)", where(ctx.file, b.line), b.to);
        return;
    }
    QZNode* sceneNode = sceneFor(node);
    // A node not yet under a scene falls back to the scene of the node being loaded into.
    if (!sceneNode) sceneNode = sceneFor(ctx.into);
    QZRef<QZObject> found = QZResolveBindingSource(b.source, sceneNode);
    auto* ds = dynamic_cast<QZDataSource*>(found.get());
    if (!ds) {
        QZLog("scene file %@: the binding \"%@\" gives no data source (skipped)", where(ctx.file, b.line), b.source);
        return;
    }
    QZBindTarget own = QZDefaultBindTarget(&node);
    // Own, or the kind's own default target, counts as kind-owned unless the default is State.
    bool kindOwnsIt = own != QZBindTarget::State && (to == QZBindTarget::Own || to == own);
    if (kindOwnsIt && b.format.empty()) {
        node.setDataSource(ds);  // the node kind keeps its own binding
        return;
    }
    if (auto* label = dynamic_cast<QZLabel*>(&node); label && kindOwnsIt) {
        label->setFormat(b.format);
        node.setDataSource(ds);
        return;
    }
    // The binding is kept only in content, so clearLoaded releasing it ends the binding on the
    // next load.
    if (auto binding = QZBinding::bind(&node, ds, to, b.format)) ctx.content.bindings.push_back(binding);
}

void buildChildren(QZNode& parent, const QZNodeDesc& d, Context& ctx, std::vector<QZRef<QZNode>>* made);

// Makes the node of an element with its subtree, adds it to the parent and
// binds it.
QZRef<QZNode> buildNode(QZNode& parent, const QZNodeDesc& d, Context& ctx) {
    // Order matters: attributes, then joining the tree, then any nested file, then children,
    // states and bindings. States need the children built, and bindings need the node in the tree
    // to reach a scene.
    QZRef<QZNode> node = makeNode(d, ctx.file);
    node->setName(d.name);
    // Configured before it joins the tree, so that its stage entrance (on a
    // scene already shown) sees its flags.
    applyAttributes(*node, d, ctx.file);
    parent.addChild(node);
    // Runs after addChild, once the node has a parent to fill.
    node->applyFillParent();
    if (d.has("file")) {
        // In the tree already, so the file's bindings find the scene; the
        // element's own attributes are applied again and win.
        std::string path = d.text("file");
        if (!node->loadFromFile(path))
            QZLog("scene file %@: could not load %@ into \"%@\"", where(ctx.file, d.line), path, d.name);
        // report is false because unknown attributes were already logged on the first pass.
        applyAttributes(*node, d, ctx.file, false);
        node->applyFillParent();
    }
    buildChildren(*node, d, ctx, nullptr);
    addStates(*node, d.states, ctx.file);
    // The first state of each such node is set only after the whole tree exists (see
    // loadNodeFile).
    if (!d.states.empty()) ctx.statefulNodes.push_back(node);
    for (const QZBindingDesc& b : d.bindings) bindNode(*node, b, ctx);
    return node;
}

void buildChildren(QZNode& parent, const QZNodeDesc& d, Context& ctx, std::vector<QZRef<QZNode>>* made) {
    for (const QZNodeDesc& c : d.children) {
        QZRef<QZNode> n = buildNode(parent, c, ctx);
        if (made) made->push_back(n);
    }
}

// Undoes the previous load of into: stops its timer actions, drops its bindings, removes the
// children it added and removes every state of into. A node with no LoadedContent is left
// untouched.
void clearLoaded(QZNode& into) {
    auto* old = dynamic_cast<LoadedContent*>(into.loadedContent());
    if (!old) return;
    // setLoadedContent(nullptr) may drop the last reference, so keep holds old alive while its
    // lists are walked.
    QZRef<QZObject> keep(old);
    into.setLoadedContent(nullptr);
    for (auto& t : old->timers)
        if (QZAction* a = t.get()) into.stopAction(a);
    old->bindings.clear();
    for (auto& w : old->children) {
        QZRef<QZNode> c = w.lock();
        if (!c) continue;
        // Only while it is still inside this node (code may have moved it).
        for (QZNode* p = c->parent(); p; p = p->parent()) {
            if (p == &into) {
                c->removeFromParent();
                break;
            }
        }
    }
    into.removeAllStates();
}

// True when any descendant at any depth is a QZFly, or is a sprite whose current animation does
// not loop.
bool hasPlayingParts(const QZNode& n) {
    for (const auto& c : n.children()) {
        if (dynamic_cast<const QZFly*>(c.get())) return true;
        if (auto* s = dynamic_cast<QZSprite*>(c.get())) {
            const QZSpriteAnimation* a = s->animationNamed(s->animation());
            if (a && !a->loop) return true;
        }
        if (hasPlayingParts(*c)) return true;
    }
    return false;
}

void playSound(const std::string& path) {
    if (soundPlayer())
        soundPlayer()(path);
    else
        QZAudioManager::sharedManager()->playSound(path);
}

// An effect's sounds: at once, or after their delay by an action of the effect.
void startSounds(QZNode& into, const std::vector<QZSoundDesc>& sounds) {
    // A delay of 0 or less plays at once. Otherwise a wait-then-call sequence runs on into. Those
    // actions are not recorded in LoadedContent, so clearLoaded does not stop them.
    for (const QZSoundDesc& s : sounds) {
        std::string sample = s.file;
        // The sample path is copied into the lambda, so the action does not depend on the
        // description outliving it.
        auto call = QZCall::actionWithFunction([sample] { playSound(sample); });
        if (s.delay <= 0.0f) {
            playSound(sample);
        } else {
            QZRef<QZAction> seq = QZSequence::actions({QZWait::actionWithDuration(s.delay).get(), call.get()});
            into.runAction(seq);
        }
    }
}

// Loads a node, scene or effect file into into and answers whether the file was usable. The old
// content is cleared even when the new file fails, so a failed load leaves into without its
// earlier loaded children.
bool loadNodeFile(QZNode& into, const std::string& path) {
    const std::shared_ptr<const QZNodeFileDesc> kept = QZReadNodeFileShared(path);
    const QZNodeFileDesc& file = *kept;
    clearLoaded(into);
    if (!file.ok) return false;

    auto content = QZMake<LoadedContent>();
    into.setLoadedContent(content);
    Context ctx{file, into, *content, {}};

    // The root's attributes belong to the node loaded into (not its name).
    QZNodeDesc rootAttrs;
    rootAttrs.element = file.root.element;
    rootAttrs.className = file.root.className;
    rootAttrs.name = file.root.name;
    rootAttrs.attrs = file.root.attrs;
    rootAttrs.line = file.root.line;
    rootAttrs.attrs.erase("name");
    // A file attribute on the root is dropped with a log line, since into is already the target of
    // this file.
    if (rootAttrs.attrs.erase("file"))
        QZLog("scene file %@: the root element cannot name a file (ignored)", where(file, file.root.line));
    applyAttributes(into, rootAttrs, file);

    std::vector<QZRef<QZNode>> made;
    buildChildren(into, file.root, ctx, &made);
    // Only direct children are recorded; their subtrees leave with them.
    for (auto& n : made) content->children.emplace_back(n.get());
    addStates(into, file.root.states, file);
    // Root bindings run after the children are built, since their sources are resolved against
    // into or its scene.
    for (const QZBindingDesc& b : file.root.bindings) bindNode(into, b, ctx);

    // Initial states: the first of each owner, at once.
    for (auto& n : ctx.statefulNodes)
        if (!n->states().empty() && n->state().empty()) n->setStateForTime(n->states().front().name, 0.0f);
    if (!file.root.states.empty()) into.setStateForTime(file.root.states.front().name, 0.0f);

    QZWeak<QZNode> weakInto(&into);
    for (const QZTimerDesc& t : file.timers) {
        QZRef<QZAction> fire;
        if (!t.state.empty()) {
            // A state timer runs QZSetState on into, so it switches into's own states.
            fire = QZSetState::actionWithState(t.state);
        } else {
            std::string click = t.call;
            // The weak capture stops the timer from keeping into alive. The click string goes to
            // into's scene when there is one, otherwise to into.
            fire = QZCall::actionWithFunction([weakInto, click] {
                QZRef<QZNode> n = weakInto.lock();
                if (!n) return;
                QZRef<QZNode> receiver(sceneFor(*n));
                QZPerformClickString(click, receiver ? receiver.get() : n.get());
            });
        }
        QZRef<QZAction> seq = QZSequence::actions({QZWait::actionWithDuration(t.after).get(), fire.get()});
        into.runAction(seq);
        // Timers are recorded weakly so the next load of into can stop them.
        content->timers.emplace_back(seq.get());
    }

    if (auto* effect = dynamic_cast<QZEffect*>(&into)) {
        // Without a duration attribute, the lifetime is 0 when something is still playing (a fly
        // or a non-looping sprite) and 1 otherwise.
        if (!file.root.has("duration")) effect->setLifetime(hasPlayingParts(*effect) ? 0.0f : 1.0f);
        startSounds(into, file.sounds);
    } else if (!file.sounds.empty()) {
        QZLog("scene file %@: only effects play sounds (ignored)", path);
    }

    into.onRelayout();
    return true;
}

// The animations of a sprite file with their pictures, made once per kept
// description and content epoch, so a sprite loaded again asks nothing of
// the resource manager. The list is handed to the sprites as it is (they
// copy it only when they change their animations); a new epoch makes a new
// list and leaves the old one to the sprites that hold it.
struct SpriteAnimationList {
    // Shared by every sprite that adopts it; frames hold the images resolved when the list was
    // built.
    std::shared_ptr<const QZSpriteAnimations> animations;
    // Names unique and no negative speed: a sprite may take the list whole.
    bool whole = false;
};

// The description is held weakly: lock() becomes null once no one holds it, which forces a rebuild
// even if the path and epoch match.
struct KeptSpriteAnimations {
    std::weak_ptr<const QZSpriteFileDesc> file;
    uint64_t epoch = 0;
    SpriteAnimationList list;
};

// By the path asked.
std::unordered_map<std::string, KeptSpriteAnimations>& keptSpriteAnimations() {
    static auto* kept = new std::unordered_map<std::string, KeptSpriteAnimations>;  // lives until exit
    return *kept;
}

// Rebuilds when the stored description is not this one or the epoch moved on. A missing frame
// image is logged and kept as an empty frame, so frame counts match the file. The returned
// reference stays valid until the entry is reassigned or erased.
const SpriteAnimationList& spriteAnimations(const std::shared_ptr<const QZSpriteFileDesc>& file) {
    KeptSpriteAnimations& k = keptSpriteAnimations()[file->path];
    if (k.file.lock() == file && k.epoch == QZContentEpoch()) return k.list;
    k.file = file;
    k.epoch = QZContentEpoch();
    auto animations = std::make_shared<QZSpriteAnimations>();
    bool whole = true;
    QZResourceManager* rm = QZResourceManager::sharedManager();
    for (const QZSpriteAnimationDesc& a : file->animations) {
        QZSpriteAnimation anim;
        anim.name = a.name;
        anim.fps = a.fps;
        anim.loop = a.loop;
        for (const std::string& f : a.frames) {
            QZSpriteFrame frame;
            frame.image = rm->getImage(f);
            if (!frame.image) QZLog("sprite file %@:%i: frame %@ is missing", file->path, a.line, f);
            anim.frames.push_back(std::move(frame));
        }
        // whole turns false at the first repeated name: "idle","run","idle" gives false, and the
        // sprite then adds the animations one by one.
        whole = whole && anim.fps >= 0 &&
                std::none_of(animations->begin(), animations->end(),
                             [&anim](const QZSpriteAnimation& b) { return b.name == anim.name; });
        animations->push_back(std::move(anim));
    }
    k.list = SpriteAnimationList{std::move(animations), whole};
    return k.list;
}

// Fills a sprite from a sprite file. Any other node is refused with a log line.
bool loadSpriteFile(QZNode& into, const std::string& path) {
    auto* sprite = dynamic_cast<QZSprite*>(&into);
    if (!sprite) {
        QZLog("sprite file %@: loaded into %@, which is not a sprite", path, into.description());
        return false;
    }
    const std::shared_ptr<const QZSpriteFileDesc> file = QZReadSpriteFileShared(path);
    if (!file->ok) return false;
    // The file's size, unless the sprite already has one (else the first frame's).
    if (file->width > 0 && file->height > 0 && sprite->size().width <= 0 && sprite->size().height <= 0)
        sprite->setSize(CGSize{file->width, file->height});
    const SpriteAnimationList& list = spriteAnimations(file);
    // A whole list is shared as it stands; otherwise each animation goes through addAnimation.
    if (list.whole)
        sprite->adoptAnimations(list.animations);
    else
        for (const QZSpriteAnimation& anim : *list.animations) sprite->addAnimation(anim);
    if (!file->defaultAnimation.empty()) {
        if (sprite->hasAnimation(file->defaultAnimation))
            sprite->setAnimation(file->defaultAnimation);
        else
            QZLog("sprite file %@: default animation \"%@\" is not defined", path, file->defaultAnimation);
    }
    return true;
}

bool endsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// Parses "x,y", splitting at the first comma, with each half falling back to def on its own: "3,
// 4" gives (3,4), "3,a" gives (3, def.y), and "3" gives def.
CGPoint parsePoint(const std::string& text, CGPoint def) {
    auto comma = text.find(',');
    if (comma == std::string::npos) return def;
    return CGPoint{QZParseFloat(text.substr(0, comma), def.x), QZParseFloat(text.substr(comma + 1), def.y)};
}

// --- effects made again from their first build --------------------------------
//
// An effect file is built from its description the first time it is asked
// for in a content epoch. What that build left in the fresh effect is then
// noted (a shot of the tree: each node's class and fields, a sprite's
// animation list, the sounds), and every later effect of the file in the
// epoch is made from the shot: the same nodes made in the same order
// (players schedule themselves as they are made), the same fields, the same
// sounds started. Only plain trees are shot: the engine's effect parts
// (node, effect, sprite, text, image, fly) with no states, bindings, timers
// or nested node files, built without a log line. A file that could not be
// loaded leaves the effect empty: its log lines are noted and given again.

// One node of a built effect, as the build left it.
struct NodeShot {
    // Exact class; makeFromShot makes only the classes isShotClass allows, and anything else it
    // makes as a plain node.
    const QZClass* cls = nullptr;
    std::string name;
    CGPoint position;
    CGSize size;
    bool visible = true, enabled = true, stateStop = false, fillParent = false;
    float alpha = 1.0f;
    std::string onClick;
    // Empty for a sprite with no file, which then has no animations.
    SpriteAnimationList animations;  // a sprite's, from its sprite file
    std::string animation;           // a sprite's current animation
    std::optional<std::string> text;  // a label's text (none: no text object)
    std::string textKey, fontPath, format;
    float fontSize = 0.0f, lineSpacing = 0.0f;
    uint32_t color = 0;
    QZLabel::Align align = QZLabel::Align::Left;
    QZLabel::VAlign valign = QZLabel::VAlign::Top;
    std::string imagePath;  // an image's picture
    CGPoint destination;    // a flight's
    float flyTime = 0.0f;
    std::string anchorName;
    float lifetime = 0.0f;  // an effect's
    std::vector<NodeShot> children;
};

struct EffectShot {
    bool loaded = false;
    NodeShot root;
    std::vector<QZSoundDesc> sounds;
    // Replayed through QZLogLine on each copy, so a failed file logs the same as a fresh build
    // would.
    std::vector<std::string> logLines;  // of a build that failed
};

// A node as a fresh effect is before its file is loaded into it.
bool isFreshEffect(const QZNode& n) {
    if (n.qzClass() != QZEffect::staticClass()) return false;
    const auto& e = static_cast<const QZEffect&>(n);
    return !n.parent() && n.children().empty() && !n.loadedContent() && n.name().empty() &&
           n.position() == CGPoint{} && n.size() == CGSize{} && n.visible() && n.enabled() && !n.stateStop() &&
           n.alpha() == 1.0f && !n.fillsParent() && !n.hasOnClick() && !n.dataSource() && n.states().empty() &&
           n.state().empty() && !n.isOnStage() && e.lifetime() == 0.0f && e.elapsed() == 0.0 && !e.isFinished();
}

// The engine's effect parts whose attributes are the engine's own.
bool isShotClass(const QZClass* cls) {
    // The class must be exactly one of the six. Neither it nor any of its ancestors may carry a
    // handler registered outside the engine, since such a handler may do what a shot cannot
    // repeat.
    static const QZClass* const kinds[] = {QZNode::staticClass(),  QZEffect::staticClass(), QZSprite::staticClass(),
                                           QZLabel::staticClass(), QZImage::staticClass(),  QZFly::staticClass()};
    if (std::find(std::begin(kinds), std::end(kinds), cls) == std::end(kinds)) return false;
    for (const QZClass* c = cls; c; c = c->parent())
        if (foreignHandlers().count(c)) return false;
    return true;
}

// Effects and flies schedule their update as they are made. shootNode requires a node's update
// scheduling to match this, so a copy made by makeFromShot ends up the same.
bool isPlayer(const QZClass* cls) { return cls == QZEffect::staticClass() || cls == QZFly::staticClass(); }

void shootCommon(const QZNode& n, NodeShot& s) {
    s.cls = n.qzClass();
    s.name = n.name();
    s.position = n.position();
    s.size = n.size();
    s.visible = n.visible();
    s.enabled = n.enabled();
    s.stateStop = n.stateStop();
    s.fillParent = n.fillsParent();
    s.alpha = n.alpha();
    s.onClick = n.onClick();
}

// Notes a node built from its element; false when the node is not plain
// enough to be made again from the note.
bool shootNode(QZNode& n, const QZNodeDesc& d, NodeShot& s) {
    const QZClass* cls = n.qzClass();
    if (!isShotClass(cls) || !d.states.empty() || !d.bindings.empty() || n.loadedContent() || n.dataSource() ||
        !n.states().empty() || n.hasActions() || n.isUpdateScheduled() != isPlayer(cls) ||
        n.children().size() != d.children.size())
        return false;
    shootCommon(n, s);
    if (cls == QZSprite::staticClass()) {
        auto& sprite = static_cast<QZSprite&>(n);
        if (d.has("file")) {
            std::string path = d.text("file");
            // Only a readable sprite file can be shot. Its animation list comes from the same
            // cache the build used.
            if (!endsWith(path, ".sprite.xml")) return false;
            auto file = QZReadSpriteFileShared(path);
            if (!file->ok) return false;
            s.animations = spriteAnimations(file);
        }
        std::size_t count = s.animations.animations ? s.animations.animations->size() : 0;
        // The count check makes sure nothing but the file added or removed animations.
        if (sprite.animationCount() != count) return false;
        s.animation = sprite.animation();
    } else if (d.has("file")) {
        return false;
    }
    if (cls == QZLabel::staticClass()) {
        auto& label = static_cast<QZLabel&>(n);
        if (label.textObject()) s.text = label.text();
        s.textKey = label.textKey();
        s.fontPath = label.fontPath();
        s.format = label.format();
        s.fontSize = label.fontSize();
        s.lineSpacing = label.lineSpacing();
        s.color = label.color();
        s.align = label.align();
        s.valign = label.verticalAlign();
    } else if (cls == QZImage::staticClass()) {
        auto& image = static_cast<QZImage&>(n);
        // The picture must come from a path: an image with data but no path, or a path with no
        // data, is not shot.
        if (image.imagePath().empty() != !image.imageData()) return false;
        s.imagePath = image.imagePath();
    } else if (cls == QZFly::staticClass()) {
        auto& fly = static_cast<QZFly&>(n);
        // A fly must be playing, not yet flying and without a resolved anchor, which is the state
        // makeFromShot leaves a new one in.
        if (fly.anchor() || fly.isFlying() || !fly.isPlaying()) return false;
        s.destination = fly.destination();
        s.flyTime = fly.flyTime();
        s.anchorName = fly.anchorName();
    } else if (cls == QZEffect::staticClass()) {
        auto& effect = static_cast<QZEffect&>(n);
        if (effect.elapsed() != 0.0 || effect.isFinished()) return false;
        s.lifetime = effect.lifetime();
    }
    s.children.resize(d.children.size());
    for (std::size_t i = 0; i < d.children.size(); ++i)
        if (!shootNode(*n.children()[i], d.children[i], s.children[i])) return false;
    return true;
}

// The shot of a fresh effect just loaded from the file (or not loaded, with
// these log lines); none when it cannot stand for the build.
std::shared_ptr<const EffectShot> shootEffect(QZEffect& into, const std::string& path, bool loaded,
                                              std::vector<std::string> lines) {
    auto shot = std::make_shared<EffectShot>();
    if (!loaded) {
        if (!isFreshEffect(into)) return nullptr;
        shot->logLines = std::move(lines);
        return shot;
    }
    const std::shared_ptr<const QZNodeFileDesc> file = QZReadNodeFileShared(path);
    if (!lines.empty() || !file->ok || !file->timers.empty() || !file->root.states.empty() ||
        !file->root.bindings.empty() || !into.states().empty() || into.dataSource())
        return nullptr;
    auto* content = dynamic_cast<LoadedContent*>(into.loadedContent());
    // Both the recorded children and the actual children must match the element count, so code
    // that added or removed nodes during the load rules out a shot.
    if (!content || content->children.size() != file->root.children.size() || !content->bindings.empty() ||
        !content->timers.empty() || into.children().size() != file->root.children.size())
        return nullptr;
    shot->loaded = true;
    shootCommon(into, shot->root);
    shot->root.lifetime = into.lifetime();
    shot->root.children.resize(file->root.children.size());
    for (std::size_t i = 0; i < file->root.children.size(); ++i)
        if (!shootNode(*into.children()[i], file->root.children[i], shot->root.children[i])) return nullptr;
    shot->sounds = file->sounds;
    return shot;
}

// onClick and fill are set only when the shot has them, since a new node has neither.
void makeCommon(QZNode& n, const NodeShot& s) {
    n.setName(s.name);
    n.setPosition(s.position);
    n.setSize(s.size);
    n.setVisible(s.visible);
    n.setEnabled(s.enabled);
    n.setStateStop(s.stateStop);
    n.setAlpha(s.alpha);
    if (!s.onClick.empty()) n.setOnClick(s.onClick);
    if (s.fillParent) n.setFillParent(true);
}

// Makes a node of the shot with its subtree, in the order a build makes them.
QZRef<QZNode> makeFromShot(const NodeShot& s, QZNode& parent) {
    QZRef<QZNode> node;
    if (s.cls == QZSprite::staticClass()) {
        auto sprite = QZMake<QZSprite>();
        makeCommon(*sprite, s);
        if (const auto& list = s.animations.animations) {
            if (s.animations.whole)
                sprite->adoptAnimations(list);
            else
                for (const QZSpriteAnimation& a : *list) sprite->addAnimation(a);
        }
        // Setting the animation is skipped when adoption already selected the same one.
        if (sprite->animation() != s.animation) sprite->setAnimation(s.animation);
        // Size is set last, so a first frame does not size the sprite over the size the shot
        // recorded.
        sprite->setSize(s.size);  // a first frame does not size it over the file's size
        node = std::move(sprite);
    } else if (s.cls == QZLabel::staticClass()) {
        auto label = QZMake<QZLabel>();
        makeCommon(*label, s);
        if (!s.textKey.empty())
            label->setTextKey(s.textKey);
        else if (s.text)
            label->setText(QZStr(*s.text).get());
        label->setFontPath(s.fontPath);
        label->setFontSize(s.fontSize);
        label->setColor(s.color);
        label->setAlign(s.align);
        label->setVerticalAlign(s.valign);
        label->setLineSpacing(s.lineSpacing);
        label->setFormat(s.format);
        node = std::move(label);
    } else if (s.cls == QZImage::staticClass()) {
        auto image = QZMake<QZImage>();
        makeCommon(*image, s);
        if (!s.imagePath.empty()) image->setImage(s.imagePath);
        // Set after the picture so the picture's own size does not override the recorded one.
        image->setSize(s.size);
        node = std::move(image);
    } else if (s.cls == QZFly::staticClass()) {
        auto fly = QZMake<QZFly>();
        makeCommon(*fly, s);
        fly->setDestination(s.destination);
        fly->setFlyTime(s.flyTime);
        fly->setAnchorName(s.anchorName);
        node = std::move(fly);
    } else if (s.cls == QZEffect::staticClass()) {
        auto effect = QZEffect::effect();
        makeCommon(*effect, s);
        effect->setLifetime(s.lifetime);
        node = std::move(effect);
    } else {
        node = QZNode::node();
        makeCommon(*node, s);
    }
    parent.addChild(node.get());
    for (const NodeShot& c : s.children) makeFromShot(c, *node);
    return node;
}

// Fills a fresh effect from the shot of its file; what loading it answers.
bool makeEffect(QZEffect& into, const EffectShot& shot) {
    ++effectCopies;
    if (!shot.loaded) {
        for (const std::string& line : shot.logLines) QZLogLine(line);
        return false;
    }
    auto content = QZMake<LoadedContent>();
    into.setLoadedContent(content);
    makeCommon(into, shot.root);
    content->children.reserve(shot.root.children.size());
    for (const NodeShot& c : shot.root.children) content->children.emplace_back(makeFromShot(c, into).get());
    into.setLifetime(shot.root.lifetime);
    startSounds(into, shot.sounds);
    return true;
}

// Takes the log lines written while it lives, and passes them on.
class LineRecorder {
public:
    // The sink lambda reads old_ when it runs, after QZSetLogSink has returned and stored the
    // previous sink. Lines go on to that sink, or to stderr when there was none.
    explicit LineRecorder(std::vector<std::string>& lines) {
        old_ = QZSetLogSink([this, &lines](std::string_view line) {
            lines.emplace_back(line);
            if (old_) {
                old_(line);
            } else {
                std::fwrite(line.data(), 1, line.size(), stderr);
                std::fputc('\n', stderr);
            }
        });
    }
    // Restores the previous sink, so recorders nest.
    ~LineRecorder() { QZSetLogSink(std::move(old_)); }
    // Not copyable: the sink captures this and the caller's vector.
    LineRecorder(const LineRecorder&) = delete;
    LineRecorder& operator=(const LineRecorder&) = delete;

private:
    QZLogSink old_;
};

// The path stays on the load stack for the whole load, so nested file attributes see it. The
// suffix ".sprite.xml" picks the sprite loader.
bool buildFromFile(QZNode& into, const std::string& path) {
    auto& stack = loadStack();
    stack.push_back(path);
    bool ok = endsWith(path, ".sprite.xml") ? loadSpriteFile(into, path) : loadNodeFile(into, path);
    stack.pop_back();
    return ok;
}

// A fresh effect loaded from an effect file at the top of a load: from the
// file's shot of this epoch when there is one, else built (and shot).
bool loadEffect(QZEffect& into, const std::string& path) {
    struct Kept {
        uint64_t epoch = 0, generation = 0;
        std::shared_ptr<const EffectShot> shot;  // none: built every time this epoch
    };
    static std::unordered_map<std::string, Kept> kept;  // by the path asked
    const uint64_t epoch = QZContentEpoch(), generation = attributeGeneration();
    if (auto it = kept.find(path); it != kept.end() && it->second.epoch == epoch && it->second.generation == generation)
        return it->second.shot ? makeEffect(into, *it->second.shot) : buildFromFile(into, path);
    std::vector<std::string> lines;
    // A build during which any fault was counted is never shot.
    const std::size_t faults = QZFaultCount();
    bool ok;
    {
        // The recorder is scoped so the previous log sink is back before the shot is taken.
        LineRecorder recorder(lines);
        ok = buildFromFile(into, path);
    }
    std::shared_ptr<const EffectShot> shot;
    if (QZFaultCount() == faults) shot = shootEffect(into, path, ok, std::move(lines));
    constexpr std::size_t kMaxKept = 4096;  // whatever paths are asked, the table stays bounded
    // Reaching the limit clears the whole table. Every path is then built fresh once more in this
    // epoch.
    if (kept.size() >= kMaxKept) kept.clear();
    kept[path] = Kept{epoch, generation, std::move(shot)};
    return ok;
}

// The attributes of the engine's node kinds.
void registerEngineAttributes() {
    QZRegisterNodeAttributes(QZLabel::staticClass(), {"text", "textKey", "font", "size", "color", "align", "valign", "lineSpacing", "format"},
                             [](QZNode& n, const QZNodeDesc& d) {
                                 auto& l = static_cast<QZLabel&>(n);
                                 if (d.has("text")) l.setTextString(d.text("text"));
                                 if (d.has("textKey")) l.setTextKey(d.text("textKey"));
                                 if (d.has("font")) l.setFontPath(d.text("font"));
                                 // The font size falls back to the current size and is at least 1.
                                 // The colour keeps its current value when absent or unparsable,
                                 // because QZParseColor returns the fallback for "".
                                 l.setFontSize(std::max(1.0f, d.number("size", l.fontSize())));
                                 l.setColor(QZParseColor(d.text("color"), l.color()));
                                 std::string a = d.text("align");
                                 // An unrecognised align or valign value leaves the current
                                 // alignment.
                                 if (a == "center") l.setAlign(QZLabel::Align::Center);
                                 if (a == "right") l.setAlign(QZLabel::Align::Right);
                                 if (a == "left") l.setAlign(QZLabel::Align::Left);
                                 std::string v = d.text("valign");
                                 if (v == "top") l.setVerticalAlign(QZLabel::VAlign::Top);
                                 if (v == "center") l.setVerticalAlign(QZLabel::VAlign::Center);
                                 if (v == "bottom") l.setVerticalAlign(QZLabel::VAlign::Bottom);
                                 l.setLineSpacing(d.number("lineSpacing", l.lineSpacing()));
                                 if (d.has("format")) l.setFormat(d.text("format"));
                             });
    QZRegisterNodeAttributes(QZImage::staticClass(), {"image"}, [](QZNode& n, const QZNodeDesc& d) {
        if (d.has("image")) n.setImage(d.text("image"));
    });
    QZRegisterNodeAttributes(QZButton::staticClass(), {"image", "pressedImage", "disabledImage"},
                             [](QZNode& n, const QZNodeDesc& d) {
                                 auto& b = static_cast<QZButton&>(n);
                                 if (d.has("image")) b.setImage(d.text("image"));
                                 if (d.has("pressedImage")) b.setPressedImage(d.text("pressedImage"));
                                 if (d.has("disabledImage")) b.setDisabledImage(d.text("disabledImage"));
                             });
    QZRegisterNodeAttributes(QZSprite::staticClass(), {"animation"}, [](QZNode& n, const QZNodeDesc& d) {
        if (d.has("animation")) static_cast<QZSprite&>(n).setAnimation(d.text("animation"));
    });
    QZRegisterNodeAttributes(QZTextInput::staticClass(), {"font", "size", "color", "maxLength"},
                             [](QZNode& n, const QZNodeDesc& d) {
                                 auto& t = static_cast<QZTextInput&>(n);
                                 // A new font is made only when font or size is given; the one not
                                 // given comes from the current font.
                                 if (d.has("font") || d.has("size"))
                                     t.setFont(QZMake<QZFont>(d.text("font", t.font()->path()),
                                                              std::max(1.0f, d.number("size", t.font()->size())))
                                                   .get());
                                 t.setColor(QZParseColor(d.text("color"), t.color()));
                                 float m = d.number("maxLength", static_cast<float>(t.maxLength()));
                                 // maxLength is clamped to [0, 4096] before the unsigned cast, so
                                 // negative values cannot wrap.
                                 t.setMaxLength(static_cast<unsigned>(std::clamp(m, 0.0f, 4096.0f)));
                             });
    QZRegisterNodeAttributes(QZSpinbox::staticClass(), {"step", "min", "max"}, [](QZNode& n, const QZNodeDesc& d) {
        auto& s = static_cast<QZSpinbox&>(n);
        s.setStep(d.number("step", s.step()));
        if (d.has("min")) s.setMin(d.number("min", 0.0f));
        if (d.has("max")) s.setMax(d.number("max", 0.0f));
    });
    QZRegisterNodeAttributes(QZDragBox::staticClass(), {"minDisplacementY"}, [](QZNode& n, const QZNodeDesc& d) {
        auto& b = static_cast<QZDragBox&>(n);
        b.setMinDisplacementY(d.number("minDisplacementY", b.minDisplacementY()));
    });
    QZRegisterNodeAttributes(QZNodeList::staticClass(), {"direction", "spacing"}, [](QZNode& n, const QZNodeDesc& d) {
        auto& l = static_cast<QZNodeList&>(n);
        // Any direction other than "vertical", including a misspelling, makes the list horizontal.
        if (d.has("direction")) l.setVertical(d.text("direction") == "vertical");
        l.setSpacing(d.number("spacing", l.spacing()));
    });
    QZRegisterNodeAttributes(QZVariantContainer::staticClass(), {"selected"}, [](QZNode& n, const QZNodeDesc& d) {
        if (d.has("selected")) static_cast<QZVariantContainer&>(n).selectChild(d.text("selected"));
    });
    QZRegisterNodeAttributes(QZProgress::staticClass(), {"image", "value"}, [](QZNode& n, const QZNodeDesc& d) {
        auto& p = static_cast<QZProgress&>(n);
        if (d.has("image")) p.setImage(d.text("image"));
        p.setValue(d.number("value", p.value()));
    });
    QZRegisterNodeAttributes(QZFly::staticClass(), {"flyTime", "destination", "anchor"},
                             [](QZNode& n, const QZNodeDesc& d) {
                                 auto& f = static_cast<QZFly&>(n);
                                 f.setFlyTime(std::max(0.0f, d.number("flyTime", f.flyTime())));
                                 if (d.has("destination")) f.setDestination(parsePoint(d.text("destination"), f.destination()));
                                 if (d.has("anchor")) f.setAnchorName(d.text("anchor"));
                             });
    QZRegisterNodeAttributes(QZLightning::staticClass(), {"image", "color", "thickness"},
                             [](QZNode& n, const QZNodeDesc& d) {
                                 auto& l = static_cast<QZLightning&>(n);
                                 if (d.has("image"))
                                     l.setBoltImage(QZResourceManager::sharedManager()->getImage(d.text("image")).get());
                                 // An unparsable colour falls back to the fixed value given here,
                                 // not to the bolt's current colour.
                                 if (d.has("color")) l.setBoltColor(QZParseColor(d.text("color"), 0xFFC0E0FFu));
                                 if (d.has("thickness")) l.setBoltWidth(std::max(0.0f, d.number("thickness", 4.0f)));
                             });
    QZRegisterNodeAttributes(QZEffect::staticClass(), {"duration"}, [](QZNode& n, const QZNodeDesc& d) {
        if (d.has("duration")) static_cast<QZEffect&>(n).setLifetime(std::max(0.0f, d.number("duration", 0.0f)));
    });
}

// Installed when the library loads.
qz_detail::Registrar installAtLoad([] { QZInstallSceneLoader(); });

}  // namespace

// Drops cached animation lists from earlier epochs. Sprites that hold a list keep it through their
// own shared pointers.
void QZLetGoOfEarlierSpriteAnimations() {
    auto& kept = keptSpriteAnimations();
    for (auto it = kept.begin(); it != kept.end();) {
        if (it->second.epoch != QZContentEpoch())
            it = kept.erase(it);
        else
            ++it;
    }
}

// A null class or an empty handler is ignored. Registrations append, so a class may have several
// sets. Any registration outside the engine's own marks the class as foreign. Each one bumps the
// generation, so cached effect shots are rebuilt.
void QZRegisterNodeAttributes(const QZClass* cls, std::vector<std::string> names, QZNodeAttributeHandler handler) {
    if (!cls || !handler) return;
    attributeTable()[cls].push_back(AttributeSet{std::move(names), std::move(handler)});
    if (!registeringEngineAttributes) foreignHandlers().insert(cls);
    ++attributeGeneration();
}

// Structural attributes are known for every class. Otherwise the class and its ancestors are
// searched for a registration that names the attribute.
bool QZIsKnownNodeAttribute(const QZClass* cls, std::string_view name) {
    if (structuralAttributes().count(name)) return true;
    for (const QZClass* c = cls; c; c = c->parent()) {
        auto it = attributeTable().find(c);
        if (it == attributeTable().end()) continue;
        for (const AttributeSet& set : it->second)
            if (std::find(set.names.begin(), set.names.end(), name) != set.names.end()) return true;
    }
    return false;
}

std::size_t QZEffectCopiesMade() { return effectCopies; }

void QZSetEffectSoundPlayer(QZEffectSoundPlayer player) { soundPlayer() = std::move(player); }

// Engine attributes are registered only on the first call. Each call installs the file loader
// again.
void QZInstallSceneLoader() {
    static bool attributesRegistered = false;
    if (!attributesRegistered) {
        attributesRegistered = true;
        registeringEngineAttributes = true;
        registerEngineAttributes();
        registeringEngineAttributes = false;
    }
    QZSetNodeFileLoader([](QZNode& into, const std::string& path) { return QZLoadFileIntoNode(into, path); });
}

namespace {

// The attributes of an element that name pictures.
constexpr const char* kPictureAttributes[] = {"image", "pressedImage", "disabledImage"};

// Files already preloaded by this call (a file named twice is walked once).
using Preloaded = std::set<std::string, std::less<>>;

void preloadFile(const std::string& path, Preloaded& done);

// Only files that exist are asked for.
void preloadPicture(const std::string& path) {
    QZResourceManager* rm = QZResourceManager::sharedManager();
    if (rm->fileExists(path)) rm->getImage(path);
}

// Decodes an effect's sound into the audio cache, so its first play reads
// no file; a sound player set in the engine's place loads its own sounds.
void preloadSound(const std::string& path) {
    // Skipped when a custom sound player is set.
    if (!QZResourceManager::sharedManager()->fileExists(path) || soundPlayer()) return;
    QZAudioManager::sharedManager()->soundData(path);
}

// Preloads only the file attribute and the picture attributes; the node's other attributes are not
// read.
void preloadNode(const QZNodeDesc& d, Preloaded& done) {
    if (auto it = d.attrs.find("file"); it != d.attrs.end()) preloadFile(it->second, done);
    for (const char* key : kPictureAttributes)
        if (auto it = d.attrs.find(key); it != d.attrs.end()) preloadPicture(it->second);
    for (const QZNodeDesc& c : d.children) preloadNode(c, done);
}

// The done set makes a file named twice, or naming itself, walked once. The suffix picks the kind:
// sprite files build their animation lists (loading the frames), other XML files walk their tree
// and sounds, and anything else is loaded as a picture. Empty and nonexistent paths are skipped.
void preloadFile(const std::string& path, Preloaded& done) {
    QZResourceManager* rm = QZResourceManager::sharedManager();
    if (path.empty() || !done.insert(path).second || !rm->fileExists(path)) return;
    if (endsWith(path, ".sprite.xml")) {
        if (auto file = QZReadSpriteFileShared(path); file->ok) spriteAnimations(file);
    } else if (endsWith(path, ".xml")) {
        auto file = QZReadNodeFileShared(path);
        if (!file->ok) return;
        preloadNode(file->root, done);
        for (const QZSoundDesc& sound : file->sounds) preloadSound(sound.file);
    } else {
        rm->getImage(path);
    }
}

}  // namespace

// Each call starts its own done set, so a file preloaded by an earlier call is walked again.
void QZPreloadContentFiles(const std::vector<std::string>& paths) {
    Preloaded done;
    for (const std::string& p : paths) preloadFile(p, done);
}

bool QZLoadFileIntoNode(QZNode& into, const std::string& path) {
    auto& stack = loadStack();
    // Refuses a path already being loaded and any load past kMaxLoadDepth; the stack counts files,
    // not nodes.
    if (std::find(stack.begin(), stack.end(), path) != stack.end() || stack.size() >= kMaxLoadDepth) {
        QZLog("scene file %@: loads itself (through other files) or nests too deep; not loaded", path);
        return false;
    }
    // Keeps into alive for the whole load, even if something during the build drops the last other
    // reference.
    QZRef<QZNode> keep(&into);
    // The shot shortcut applies only to a top-level load (empty stack) of a non-sprite file into a
    // fresh effect. Nested loads always build.
    if (stack.empty() && !endsWith(path, ".sprite.xml") && isFreshEffect(into))
        return loadEffect(static_cast<QZEffect&>(into), path);
    return buildFromFile(into, path);
}

// Parses the source as a click string. "Class getter" is sent to the class; a bare getter is sent
// to the scene, which must exist. The optional argument goes along as a string. Returns null after
// a log line on failure.
QZRef<QZObject> QZResolveBindingSource(const std::string& source, QZNode* scene) {
    QZClickString cs;
    if (!QZParseClickString(source, cs)) {
        QZLog("binding source \"%@\" is not \"Class getter\" or \"getter\"", source);
        return nullptr;
    }
    QZRef<QZString> arg = cs.hasArg ? QZStr(cs.arg) : nullptr;
    if (!cs.className.empty()) return QZSendToClass(cs.className, cs.op, arg.get());
    if (!scene) {
        QZLog("binding source \"%@\" names a getter of the scene, but there is no scene", source);
        return nullptr;
    }
    return QZSend(scene, cs.op, arg.get());
}

// ---------------------------------------------------------------------------
// Content checks

namespace {

// Checks references without building anything. When no scene class can be found, class-less click
// strings and unknown classes go unreported, since they cannot be judged.
struct Checker {
    const QZNodeFileDesc& file;
    const QZClass* sceneClass = nullptr;
    bool sceneClassKnown = false;
    std::vector<QZContentProblem> problems;

    // A malformed string is always reported. An unknown class is reported only when the scene
    // class is known. Otherwise the string must resolve against the named class or the scene
    // class.
    void check(const std::string& text, int line, std::string_view what) {
        QZClickString cs;
        if (!QZParseClickString(text, cs)) {
            problems.push_back({file.path, line, QZFormat("%@ \"%@\" is malformed", what, text)});
            return;
        }
        if (!cs.className.empty() && !QZClassNamed(cs.className)) {
            if (sceneClassKnown)
                problems.push_back({file.path, line, QZFormat("%@ \"%@\": unknown class %@", what, text, cs.className)});
            return;
        }
        if (cs.className.empty() && !sceneClassKnown) return;
        if (!QZClickStringResolves(text, sceneClass))
            problems.push_back({file.path, line,
                                QZFormat("%@ \"%@\" reaches no operation of %@", what, text,
                                         cs.className.empty() ? sceneClass->name() : cs.className)});
    }

    // Recursively checks click strings, English text keys, binding sources and targets, and state
    // keys. For each child it also checks the class and every attribute. The root's own class and
    // attributes are not checked here.
    void walk(const QZNodeDesc& n) {
        if (n.has("click")) check(n.text("click"), n.line, "click string");
        if (n.has("textKey") && !QZHasLocalizedTextIn("en", n.text("textKey")))
            problems.push_back({file.path, n.line,
                                QZFormat("text key \"%@\" is not in ldata/en/strings.plist", n.text("textKey"))});
        for (const QZBindingDesc& b : n.bindings) {
            check(b.source, b.line, "binding");
            QZBindTarget t;
            if (!QZParseBindTarget(b.to, t))
                problems.push_back({file.path, b.line, QZFormat("binding target \"%@\" is unknown", b.to)});
        }
        for (const QZStateDesc& s : n.states)
            for (const QZStateChangeDesc& c : s.changes)
                for (const auto& [key, value] : c.attrs)
                    if (!stateAttributes().count(key))
                        problems.push_back({file.path, c.line, QZFormat("a state cannot set %@", key)});
        for (const QZNodeDesc& c : n.children) {
            const QZClass* cls = QZClassNamed(c.className);
            // A known class that is not a node is always reported. An unregistered class is
            // reported only when the scene class is known.
            if (cls && !cls->isSubclassOf(QZNode::staticClass()))
                problems.push_back({file.path, c.line, QZFormat("%@ is not a node class", c.className)});
            else if (!cls && sceneClassKnown)
                problems.push_back({file.path, c.line, QZFormat("node class %@ is not registered", c.className)});
            if (cls)
                for (const auto& [key, value] : c.attrs)
                    if (!QZIsKnownNodeAttribute(cls, key))
                        problems.push_back({file.path, c.line, QZFormat("<%@> does not take the attribute %@", c.element, key)});
            walk(c);
        }
    }
};

}  // namespace

namespace {
// Every node name of the tree, following `file` attributes (a file that
// loads itself, directly or not, is read once).
void collectNames(const QZNodeDesc& n, std::set<std::string>& names, std::set<std::string>& filesSeen) {
    // Follows each non-sprite file once. filesSeen starts with the checked file's path, so a file
    // naming itself is not read again.
    if (!n.name.empty()) names.insert(n.name);
    if (n.has("file") && !endsWith(n.text("file"), ".sprite.xml") && filesSeen.insert(n.text("file")).second) {
        QZNodeFileDesc loaded = QZReadNodeFile(n.text("file"));
        if (loaded.ok) collectNames(loaded.root, names, filesSeen);
    }
    for (const QZNodeDesc& c : n.children) collectNames(c, names, filesSeen);
}
}  // namespace

std::vector<QZContentProblem> QZCheckRequiredNodes(const QZNodeFileDesc& file,
                                                   const std::vector<std::string>& required) {
    std::vector<QZContentProblem> problems;
    if (!file.ok) return {{file.path, 0, "the file cannot be read"}};
    std::set<std::string> names, filesSeen{file.path};
    collectNames(file.root, names, filesSeen);
    for (const std::string& name : required)
        if (!names.count(name)) problems.push_back({file.path, 0, QZFormat("the required node \"%@\" is missing", name)});
    return problems;
}

std::vector<QZContentProblem> QZCheckNodeFileReferences(const QZNodeFileDesc& file) {
    Checker ck{file, nullptr, false, {}};
    if (!file.ok) {
        ck.problems.push_back({file.path, 0, "the file cannot be read"});
        return ck.problems;
    }
    // For a scene file, the scene class is the root's class attribute, or QZScene when that is
    // absent. For other files it is the root's scene attribute, which may be empty and leave the
    // class unknown.
    std::string sceneClassName = file.kind == "scene" ? file.root.text("class", "QZScene") : file.root.text("scene");
    ck.sceneClass = sceneClassName.empty() ? nullptr : QZClassNamed(sceneClassName);
    ck.sceneClassKnown = ck.sceneClass != nullptr;
    for (const std::string& p : file.problems) ck.problems.push_back({file.path, 0, p});
    ck.walk(file.root);
    for (const QZTimerDesc& t : file.timers) {
        if (!t.call.empty()) ck.check(t.call, t.line, "timer call");
        // A timer's state must be one of the root's states, the ones its QZSetState action
        // switches on the loaded node.
        if (!t.state.empty() &&
            std::none_of(file.root.states.begin(), file.root.states.end(),
                         [&](const QZStateDesc& s) { return s.name == t.state; }))
            ck.problems.push_back({file.path, t.line, QZFormat("timer state \"%@\" is not a state of the file", t.state)});
    }
    return ck.problems;
}
