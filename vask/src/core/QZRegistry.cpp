/*
 * Keeps the name-to-class registry rooted at QZObject and dispatches operations that are named by
 * text. A class lists its operations, and findOperation looks them up along the parent chain
 * through a per-class answer table. QZSend, QZSendToClass and click strings turn a text such as
 * "op:" plus an argument into a call. Adding any operation bumps a shared generation, so every
 * class drops its table on its next lookup. Click strings are parsed into an optional class name,
 * an operation and a text argument, then sent to that class or to a given receiver; the qz_detail
 * helpers convert arguments to and from numbers and text.
 */
#include "vask/core/QZRegistry.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

namespace {
// std::less<> lets lookups take a string_view without building a std::string.
std::map<std::string, QZClass*, std::less<>>& classes() {
    static std::map<std::string, QZClass*, std::less<>> m;
    return m;
}
}  // namespace

QZClass* QZObjectClass() {
    // The root class is built and registered on first use.
    static QZClass* root = [] {
        auto* c = new QZClass("QZObject", nullptr);
        classes().emplace("QZObject", c);
        return c;
    }();
    return root;
}

void QZRegisterClass(QZClass* cls) {
    if (!cls) return;
    // A name that is already taken keeps its first class. Registering the same pointer again is
    // silent; registering a different one is logged as a fault.
    auto [it, inserted] = classes().emplace(cls->name(), cls);
    if (!inserted && it->second != cls) QZLogFault("QZRegistry: class %@ registered twice", cls->name());
}

const QZClass* QZClassNamed(std::string_view name) {
    // Makes sure the root is in the map before searching, so "QZObject" always resolves.
    QZObjectClass();
    auto it = classes().find(name);
    return it == classes().end() ? nullptr : it->second;
}

std::vector<const QZClass*> QZAllClasses() {
    QZObjectClass();
    std::vector<const QZClass*> out;
    for (auto& [name, cls] : classes()) out.push_back(cls);
    return out;
}

bool QZClass::isSubclassOf(const QZClass* other) const {
    // A class counts as a subclass of itself, and a null other never matches.
    for (const QZClass* c = this; c; c = c->parent_)
        if (c == other) return true;
    return false;
}

namespace {
// Bumped by every registration: answers kept from before may be stale (a
// class or one of its parents may now answer a text differently).
uint64_t gRegistryGeneration = 1;
// Texts asked of one class, at most (misses included, so the table stays
// bounded whatever texts arrive).
constexpr std::size_t kMaxAnswers = 1024;

}  // namespace

// The nearest class that defines op wins, so a subclass entry hides a parent's entry with the same
// text.
const QZOperation* QZClass::searchChain(std::string_view op) const {
    for (const QZClass* c = this; c; c = c->parent_) {
        auto it = c->ops_.find(op);
        if (it != c->ops_.end()) return &it->second;
    }
    return nullptr;
}

const QZOperation* QZClass::findOperation(std::string_view op) const {
    Answers& a = answers_;
    // The table is dropped whenever any operation was added since it was filled, or when it holds
    // kMaxAnswers texts. A cleared table simply refills on later lookups.
    if (a.generation != gRegistryGeneration || a.byText.size() >= kMaxAnswers) {
        a.byText.clear();
        a.generation = gRegistryGeneration;
    }
    if (auto it = a.byText.find(op); it != a.byText.end()) return it->second;
    const QZOperation* found = searchChain(op);
    // Misses are stored as null, so a repeated unknown text also costs only one chain search.
    a.byText.emplace(std::string(op), found);
    return found;
}

// Returns 0 for "stop" and 1 for "play:". It returns -1 for "", for ":", for "a:b:" (the inner
// colon is not an identifier character), and for any name with characters other than letters,
// digits and underscore.
int QZOperationArgCount(std::string_view op) {
    if (op.empty()) return -1;
    const bool takesArg = op.back() == ':';
    std::string_view name = takesArg ? op.substr(0, op.size() - 1) : op;
    if (name.empty()) return -1;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return -1;
    return takesArg ? 1 : 0;
}

bool QZClass::addOperation(std::string op, QZOperation impl) {
    const int wanted = QZOperationArgCount(op);
    // The text's colon must match the member's argument count, so a member taking one argument
    // must be registered as "name:".
    if (wanted != impl.argc) {
        QZLogFault("QZRegistry: %@ \"%@\" refused: the text asks for %@ argument(s), the member takes %i", name_, op,
                   wanted < 0 ? std::string("no valid") : std::to_string(wanted), impl.argc);
        return false;
    }
    // Only this class is checked, so a subclass may register a text that its parent already
    // answers.
    if (ops_.count(op)) {
        QZLogFault("QZRegistry: %@ \"%@\" refused: registered twice", name_, op);
        return false;
    }
    ops_.emplace(std::move(op), std::move(impl));
    // Invalidates every class's answer table, because an addition to a parent changes what its
    // subclasses find.
    ++gRegistryGeneration;
    return true;
}

// Logs a fault but returns op either way, so the check can wrap the text where it is used.
const std::string& QZCheckedOp(const QZClass* cls, const std::string& op) {
    if (!cls)
        QZLogFault("QZRegistry: \"%@\" is checked against no class", op);
    else if (!cls->findOperation(op))
        QZLogFault("QZRegistry: %@ does not answer \"%@\"", cls->name(), op);
    return op;
}

const std::string& QZCheckedClickString(const std::string& click, const QZClass* receiverClass) {
    if (!QZClickStringResolves(click, receiverClass))
        QZLogFault("QZRegistry: click string \"%@\" reaches no operation of %@", click,
                   receiverClass ? receiverClass->name() : std::string("its class"));
    return click;
}

// An object without a class counts only as the root class.
bool QZIsKindOfClass(const QZObject* obj, const QZClass* cls) {
    if (!obj || !cls) return false;
    const QZClass* c = obj->qzClass();
    if (!c) return cls == QZObjectClass();
    return c->isSubclassOf(cls);
}

// Null stays null, and an object without a class is treated as QZObject.
static const QZClass* classOf(const QZObject* o) {
    if (!o) return nullptr;
    const QZClass* c = o->qzClass();
    return c ? c : QZObjectClass();
}

bool QZRespondsTo(const QZObject* target, std::string_view op) {
    const QZClass* c = classOf(target);
    return c && c->findOperation(op) != nullptr;
}

static QZRef<QZObject> invoke(const QZOperation& impl, QZObject* target, QZObject* arg) {
    // The receiver and the argument live at least until the call returns, even
    // when the operation lets go of its own last reference to them.
    QZRef<QZObject> keepTarget(target);
    QZRef<QZObject> keepArg(arg);
    // Class-level operations get no receiver, even when they are sent to an instance.
    return impl.call(impl.classLevel ? nullptr : target, arg);
}

QZRef<QZObject> QZSend(QZObject* target, std::string_view op, QZObject* arg) {
    if (!target) return nullptr;  // a send to nothing does nothing
    const QZClass* c = classOf(target);
    const QZOperation* impl = c->findOperation(op);
    if (!impl) {
        QZLog("QZSend: %@ does not answer %@", c->name(), op);
        return nullptr;
    }
    return invoke(*impl, target, arg);
}

QZRef<QZObject> QZSendText(QZObject* target, std::string_view op, std::string_view arg) {
    // The text travels as a new QZString, which is held until the send returns.
    QZRef<QZString> s = QZStr(std::string(arg));
    return QZSend(target, op, s.get());
}

QZRef<QZObject> QZSendToClass(std::string_view className, std::string_view op, QZObject* arg) {
    const QZClass* c = QZClassNamed(className);
    if (!c) {
        QZLog("QZSend: unknown class %@", className);
        return nullptr;
    }
    const QZOperation* impl = c->findOperation(op);
    if (!impl) {
        QZLog("QZSend: %@ does not answer %@", className, op);
        return nullptr;
    }
    // Class-level operations run without a receiver. Instance operations go to the class's shared
    // instance, and fail with a log line when the class has none.
    if (impl->classLevel) return invoke(*impl, nullptr, arg);
    QZRef<QZObject> shared = c->sharedInstance();
    if (!shared) {
        QZLog("QZSend: class %@ has no shared instance for %@", className, op);
        return nullptr;
    }
    return invoke(*impl, shared.get(), arg);
}

static bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Accepts an optional class name and a blank, then an operation with or without a trailing colon,
// then the colon's text argument. "  Foo bar:12 " gives class "Foo", op "bar:" and arg "12";
// "bar:" gives no argument; "bar" gives op "bar". A blank separates the class name only when it
// comes before the first colon, so "bar: a b" is op "bar:" with arg " a b".
bool QZParseClickString(std::string_view click, QZClickString& out) {
    out = QZClickString{};
    // trim
    while (!click.empty() && (click.front() == ' ' || click.front() == '\t')) click.remove_prefix(1);
    while (!click.empty() && (click.back() == ' ' || click.back() == '\t')) click.remove_suffix(1);
    if (click.empty()) return false;
    std::string_view rest = click;
    std::size_t colon = rest.find(':');
    std::size_t blank = rest.find(' ');
    // Tabs are trimmed at the ends, but only a space separates the class name.
    if (blank != std::string_view::npos && (colon == std::string_view::npos || blank < colon)) {
        out.className = std::string(rest.substr(0, blank));
        rest.remove_prefix(blank + 1);
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        for (char c : out.className)
            if (!isIdentChar(c)) return false;
        if (out.className.empty()) return false;
    }
    colon = rest.find(':');
    std::string_view opName = colon == std::string_view::npos ? rest : rest.substr(0, colon + 1);
    if (opName.empty() || opName == ":") return false;
    for (char c : opName.substr(0, opName.size() - (colon == std::string_view::npos ? 0 : 1)))
        if (!isIdentChar(c)) return false;
    out.op = std::string(opName);
    if (colon != std::string_view::npos) {
        out.arg = std::string(rest.substr(colon + 1));
        // An empty text after the colon sends no argument at all, rather than an empty string.
        out.hasArg = !out.arg.empty();
    }
    return true;
}

bool QZPerformClickString(std::string_view click, QZObject* receiver) {
    QZClickString cs;
    if (!QZParseClickString(click, cs)) {
        QZLog("QZClick: malformed click string \"%@\"", click);
        return false;
    }
    // The argument is always sent as a QZString, or as null when the click string has none.
    QZRef<QZString> arg = cs.hasArg ? QZStr(cs.arg) : nullptr;
    // A named class is checked before sending, so a wrong name returns false. The operation's own
    // result is dropped.
    if (!cs.className.empty()) {
        const QZClass* c = QZClassNamed(cs.className);
        if (!c || !c->findOperation(cs.op)) {
            QZLog("QZClick: \"%@\" names nothing that answers", click);
            return false;
        }
        QZSendToClass(cs.className, cs.op, arg.get());
        return true;
    }
    if (!receiver) {
        QZLog("QZClick: \"%@\" has no receiver", click);
        return false;
    }
    if (!QZRespondsTo(receiver, cs.op)) {
        QZLog("QZClick: %@ does not answer \"%@\"", classOf(receiver)->name(), cs.op);
        return false;
    }
    QZSend(receiver, cs.op, arg.get());
    return true;
}

// Follows QZPerformClickString without sending, and adds one condition: an instance operation
// reached by class name also needs the class to have a shared instance, which QZSendToClass would
// ask for at send time.
bool QZClickStringResolves(std::string_view click, const QZClass* receiverClass) {
    QZClickString cs;
    if (!QZParseClickString(click, cs)) return false;
    const QZClass* c = cs.className.empty() ? receiverClass : QZClassNamed(cs.className);
    if (!c) return false;
    const QZOperation* op = c->findOperation(cs.op);
    if (!op) return false;
    if (!cs.className.empty() && !op->classLevel && !c->hasSharedInstance()) return false;
    return true;
}

namespace qz_detail {
// Numbers and strings convert by their own rules; any other object, or null, gives 0.
int64_t argToInt64(QZObject* arg) {
    if (auto* n = dynamic_cast<QZNumber*>(arg)) return n->int64Value();
    if (auto* s = dynamic_cast<QZString*>(arg)) return s->int64Value();
    return 0;
}
double argToDouble(QZObject* arg) {
    if (auto* n = dynamic_cast<QZNumber*>(arg)) return n->doubleValue();
    if (auto* s = dynamic_cast<QZString*>(arg)) return s->doubleValue();
    return 0.0;
}
bool argToBool(QZObject* arg) {
    if (auto* n = dynamic_cast<QZNumber*>(arg)) return n->boolValue();
    if (auto* s = dynamic_cast<QZString*>(arg)) return s->boolValue();
    // Any other non-null object counts as true.
    return arg != nullptr;
}
// Objects that are not text give their description, and null gives "".
std::string argToString(QZObject* arg) { return arg ? arg->description() : std::string(); }
QZRef<QZObject> boxInt(int64_t v) { return QZNumber::numberWithInt(v); }
QZRef<QZObject> boxDouble(double v) { return QZNumber::numberWithDouble(v); }
QZRef<QZObject> boxBool(bool v) { return QZNumber::numberWithBool(v); }
QZRef<QZObject> boxString(std::string v) { return QZStr(std::move(v)); }
}  // namespace qz_detail
