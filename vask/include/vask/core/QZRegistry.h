// Calls by name: a registry of classes (name, parent, factory, shared
// instance) and of their operations, keyed by the operation's text as the
// content files name it ("startGamePart:", "win", "continue").
//
// Each operation takes no argument or one (text, number or object); text is
// converted where the operation takes a number, so the "%i" argument of a
// click string reaches an int parameter. An unknown class or operation, or a
// send to nothing, is a logged no-op that yields nothing.
//
// Registrations are checked: an operation's text ends with a colon exactly
// when its member takes the argument ("startGamePart:" one, "continue"
// none; at most one colon, at the end), and a class registers each text
// once. A registration that breaks either rule is refused with a fault line
// (QZLogFault), which fails the test programs at start-up. Calls by name
// that code builds for a known class (QZCheckedOp, QZCheckedClickString,
// QZCall::actionWithSelectorName with a class) are checked the same way when
// they are made.
//
// Declaring a class:
//     class GameFlowManager : public QZObject {
//         QZ_DECLARE_CLASS(GameFlowManager)
//     public:
//         static GameFlowManager* sharedManager();
//         void startGamePart(int part);
//     };
// and next to its definition, one line per registration:
//     QZ_DEFINE_CLASS(GameFlowManager, QZObject)
//     QZ_SHARED_INSTANCE(GameFlowManager, sharedManager)
//     QZ_OP(GameFlowManager, "startGamePart:", startGamePart)
//     QZ_CLASS_OP(GameFlowManager, "startGame", startGame)   // static member
// A class made through a static maker rather than its default constructor
// (a scene that must be initialised) says so with QZ_FACTORY; an operation
// whose member is overloaded names the member's type with QZ_OP_OF_TYPE;
// registrations that only code can spell out (operations made in a loop)
// run at load through QZ_AT_LOAD.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "vask/core/QZObject.h"

class QZString;
class QZNumber;

// One operation reachable by name.
struct QZOperation {
    int argc = 0;             // 0 or 1
    bool classLevel = false;  // a class operation: called without a receiver
    std::function<QZRef<QZObject>(QZObject* self, QZObject* arg)> call;
};

class QZClass {
public:
    QZClass(std::string name, const QZClass* parent) : name_(std::move(name)), parent_(parent) {}

    const std::string& name() const { return name_; }
    const QZClass* parent() const { return parent_; }
    bool isSubclassOf(const QZClass* other) const;

    // Looks the operation up through the class chain. The answer for each
    // text (a miss too) is kept by the class until any class registers an
    // operation, so a call by name made again and again costs one look-up
    // in a small table, however deep the chain. (The registry is used from
    // one thread.)
    const QZOperation* findOperation(std::string_view op) const;
    // Registers the operation; false (with a fault line) when the class has
    // one of that text already or the text's colons do not match the
    // member's argument count.
    bool addOperation(std::string op, QZOperation impl);

    // A new instance (none when the class cannot be made from nothing).
    QZRef<QZObject> create() const { return factory_ ? factory_() : nullptr; }
    void setFactory(std::function<QZRef<QZObject>()> f) { factory_ = std::move(f); }
    bool hasFactory() const { return static_cast<bool>(factory_); }

    // The shared instance, created on first use (none for classes without one).
    QZRef<QZObject> sharedInstance() const { return shared_ ? shared_() : nullptr; }
    void setSharedAccessor(std::function<QZRef<QZObject>()> f) { shared_ = std::move(f); }
    bool hasSharedInstance() const { return static_cast<bool>(shared_); }

private:
    const QZOperation* searchChain(std::string_view op) const;
    // What findOperation answered, by text (a standard map: the registry
    // lookup benchmark finds it faster than a table of our own; emptied when
    // the registry changes or when it is full). A copy of a class starts
    // empty: the answers point into this class's chain.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct Answers {
        Answers() = default;
        Answers(const Answers&) {}
        Answers& operator=(const Answers&) {
            byText.clear();
            return *this;
        }
        std::unordered_map<std::string, const QZOperation*, TextHash, std::equal_to<>> byText;
        uint64_t generation = 0;  // of the registry the answers hold for
    };
    std::string name_;
    const QZClass* parent_;
    std::map<std::string, QZOperation, std::less<>> ops_;
    mutable Answers answers_;
    std::function<QZRef<QZObject>()> factory_;
    std::function<QZRef<QZObject>()> shared_;
};

// The class registered under that name, or none.
const QZClass* QZClassNamed(std::string_view name);
// Every registered class (for content checks).
std::vector<const QZClass*> QZAllClasses();
// The class information of the root object.
QZClass* QZObjectClass();
// Registers a class under its name (done by QZ_DEFINE_CLASS).
void QZRegisterClass(QZClass* cls);

// The class chain test: is obj of class cls or a subclass of it.
bool QZIsKindOfClass(const QZObject* obj, const QZClass* cls);

// Does the object answer the operation (through its class chain)?
bool QZRespondsTo(const QZObject* target, std::string_view op);

// Sends the operation to the target. A send to nothing, or of an operation
// the target does not answer, logs and yields nothing.
QZRef<QZObject> QZSend(QZObject* target, std::string_view op, QZObject* arg = nullptr);
// Same, with a text argument (converted where the operation takes a number).
QZRef<QZObject> QZSendText(QZObject* target, std::string_view op, std::string_view arg);
// A class operation, or an operation of the class's shared instance.
QZRef<QZObject> QZSendToClass(std::string_view className, std::string_view op, QZObject* arg = nullptr);

// Runs a click string: "ClassName op:arg" goes to the class's shared instance
// (created on first use), "op:arg" or "op" to the given receiver. Returns
// false (after a log line) when nothing could be called.
bool QZPerformClickString(std::string_view click, QZObject* receiver);
// The number of arguments an operation's text asks for (its colons), or -1
// when the text is not an operation name ("a:b", ":", "a b", "").
int QZOperationArgCount(std::string_view op);
// Checks, where code builds a call by name for a known class, that the class
// (through its chain) answers the text; a miss is a fault. Gives the text
// back, so the check sits where the text is made.
const std::string& QZCheckedOp(const QZClass* cls, const std::string& op);
// The same for a click string the code builds: checked against the class it
// names, or else the receiver's class.
const std::string& QZCheckedClickString(const std::string& click, const QZClass* receiverClass);

// Splits a click string; false when it is malformed.
struct QZClickString {
    std::string className;  // empty: the receiver
    std::string op;         // "startGamePart:" or "continue"
    std::string arg;        // text after the colon; empty when none
    bool hasArg = false;
};
bool QZParseClickString(std::string_view click, QZClickString& out);
// Would the click string reach an operation? (For content checks; creates
// no shared instance.) With no class, checks against receiverClass.
bool QZClickStringResolves(std::string_view click, const QZClass* receiverClass);

// ---------------------------------------------------------------------------
// Argument and result conversion used by the registration macros.
namespace qz_detail {
int64_t argToInt64(QZObject* arg);
double argToDouble(QZObject* arg);
bool argToBool(QZObject* arg);
std::string argToString(QZObject* arg);
QZRef<QZObject> boxInt(int64_t v);
QZRef<QZObject> boxDouble(double v);
QZRef<QZObject> boxBool(bool v);
QZRef<QZObject> boxString(std::string v);

template <class T>
struct ArgConv;
template <>
struct ArgConv<bool> {
    static bool get(QZObject* a) { return argToBool(a); }
};
template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct ArgConv<T> {
    static T get(QZObject* a) { return static_cast<T>(argToInt64(a)); }
};
template <class T>
    requires std::is_floating_point_v<T>
struct ArgConv<T> {
    static T get(QZObject* a) { return static_cast<T>(argToDouble(a)); }
};
template <>
struct ArgConv<std::string> {
    static std::string get(QZObject* a) { return argToString(a); }
};
template <class T>
    requires std::is_base_of_v<QZObject, T>
struct ArgConv<T*> {
    static T* get(QZObject* a);
};
template <class T>
struct ArgConv<QZRef<T>> {
    static QZRef<T> get(QZObject* a) { return QZRef<T>(ArgConv<T*>::get(a)); }
};

template <class R>
QZRef<QZObject> box(R&& r) {
    using D = std::decay_t<R>;
    if constexpr (std::is_same_v<D, bool>)
        return boxBool(r);
    else if constexpr (std::is_integral_v<D> || std::is_enum_v<D>)
        return boxInt(static_cast<int64_t>(r));
    else if constexpr (std::is_floating_point_v<D>)
        return boxDouble(r);
    else if constexpr (std::is_same_v<D, std::string>)
        return boxString(std::forward<R>(r));
    else if constexpr (std::is_pointer_v<D>)
        return QZRef<QZObject>(r);
    else
        return QZRef<QZObject>(r.get());
}

// The receiver as the member's class, or none when it is not one. A
// receiver of exactly that class (the usual case) needs no search of its
// bases.
template <class C>
C* receiverAs(QZObject* self) {
    if constexpr (requires { static_cast<C*>(self); }) {
        if (self && typeid(*self) == typeid(C)) return static_cast<C*>(self);
    }
    return dynamic_cast<C*>(self);
}

template <class C, class R, class... A, class Fn>
QZOperation makeMemberOp(Fn fn) {
    static_assert(sizeof...(A) <= 1, "operations take one argument at most");
    QZOperation op;
    op.argc = sizeof...(A);
    op.call = [fn](QZObject* self, [[maybe_unused]] QZObject* arg) -> QZRef<QZObject> {
        C* obj = receiverAs<C>(self);
        if (!obj) return nullptr;
        if constexpr (sizeof...(A) == 0) {
            if constexpr (std::is_void_v<R>) {
                (obj->*fn)();
                return nullptr;
            } else {
                return box((obj->*fn)());
            }
        } else {
            if constexpr (std::is_void_v<R>) {
                (obj->*fn)(ArgConv<std::decay_t<A>...>::get(arg));
                return nullptr;
            } else {
                return box((obj->*fn)(ArgConv<std::decay_t<A>...>::get(arg)));
            }
        }
    };
    return op;
}
template <class C, class R, class... A>
QZOperation makeOp(R (C::*fn)(A...)) {
    return makeMemberOp<C, R, A...>(fn);
}
template <class C, class R, class... A>
QZOperation makeOp(R (C::*fn)(A...) const) {
    return makeMemberOp<C, R, A...>(fn);
}
template <class R, class... A>
QZOperation makeClassOp(R (*fn)(A...)) {
    static_assert(sizeof...(A) <= 1, "operations take one argument at most");
    QZOperation op;
    op.argc = sizeof...(A);
    op.classLevel = true;
    op.call = [fn](QZObject*, [[maybe_unused]] QZObject* arg) -> QZRef<QZObject> {
        if constexpr (sizeof...(A) == 0) {
            if constexpr (std::is_void_v<R>) {
                fn();
                return nullptr;
            } else {
                return box(fn());
            }
        } else {
            if constexpr (std::is_void_v<R>) {
                fn(ArgConv<std::decay_t<A>...>::get(arg));
                return nullptr;
            } else {
                return box(fn(ArgConv<std::decay_t<A>...>::get(arg)));
            }
        }
    };
    return op;
}

template <class P>
const QZClass* parentClass() {
    if constexpr (std::is_same_v<P, QZObject>)
        return QZObjectClass();
    else
        return P::staticClass();
}

// A factory for classes that can be made from nothing (none for abstract
// classes); a template so that `new T()` is only formed when it is valid.
template <class T>
void setDefaultFactory(QZClass* c) {
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
        c->setFactory([]() -> QZRef<QZObject> { return QZRef<QZObject>(new T()); });
}

struct Registrar {
    template <class F>
    explicit Registrar(F&& f) {
        f();
    }
};
}  // namespace qz_detail

template <class T>
    requires std::is_base_of_v<QZObject, T>
T* qz_detail::ArgConv<T*>::get(QZObject* a) {
    return dynamic_cast<T*>(a);
}

#define QZ_CONCAT_INNER(a, b) a##b
#define QZ_CONCAT(a, b) QZ_CONCAT_INNER(a, b)

// Inside the class body.
#define QZ_DECLARE_CLASS(Name)                                              \
public:                                                                     \
    static QZClass* staticClass();                                          \
    const QZClass* qzClass() const override { return staticClass(); }      \
    std::string className() const { return qzClass()->name(); }            \
                                                                            \
private:

// Next to the class's definition (in exactly one source file).
#define QZ_DEFINE_CLASS(Name, Parent)                                                    \
    QZClass* Name::staticClass() {                                                       \
        static QZClass* cls = [] {                                                       \
            auto* c = new QZClass(#Name, qz_detail::parentClass<Parent>());              \
            qz_detail::setDefaultFactory<Name>(c);                                       \
            QZRegisterClass(c);                                                          \
            return c;                                                                    \
        }();                                                                             \
        return cls;                                                                      \
    }                                                                                    \
    static qz_detail::Registrar QZ_CONCAT(qz_class_reg_, Name)([] { Name::staticClass(); });

// The class's shared-instance accessor (a static member returning T* or QZRef<T>).
#define QZ_SHARED_INSTANCE(Name, accessor)                                          \
    static qz_detail::Registrar QZ_CONCAT(qz_shared_reg_, Name)([] {                \
        Name::staticClass()->setSharedAccessor(                                     \
            []() -> QZRef<QZObject> { return QZRef<QZObject>(&*Name::accessor()); }); \
    });

// An instance operation, by its text.
#define QZ_OP(Name, text, member)                                              \
    static qz_detail::Registrar QZ_CONCAT(qz_op_reg_, __COUNTER__)(           \
        [] { Name::staticClass()->addOperation(text, qz_detail::makeOp(&Name::member)); });

// The class's factory: made through a static member (returning T* or
// QZRef<T>) in place of the default constructor.
#define QZ_FACTORY(Name, maker)                                                        \
    static qz_detail::Registrar QZ_CONCAT(qz_factory_reg_, Name)([] {                 \
        Name::staticClass()->setFactory([]() -> QZRef<QZObject> { return Name::maker(); });                 \
    });

// An instance operation whose member is overloaded: Type is the member's
// function type, e.g. void(int64_t).
#define QZ_OP_OF_TYPE(Name, text, member, Type)                                 \
    static qz_detail::Registrar QZ_CONCAT(qz_op_reg_, __COUNTER__)([] {        \
        Name::staticClass()->addOperation(text, qz_detail::makeOp(static_cast<std::type_identity_t<Type> Name::*>(&Name::member))); \
    });

// Registrations written as code, run once at load (the arguments are a
// function taking nothing, usually a lambda).
#define QZ_AT_LOAD(...) static qz_detail::Registrar QZ_CONCAT(qz_at_load_, __COUNTER__)(__VA_ARGS__)

// A class operation (a static member function), by its text.
#define QZ_CLASS_OP(Name, text, member)                                        \
    static qz_detail::Registrar QZ_CONCAT(qz_op_reg_, __COUNTER__)(           \
        [] { Name::staticClass()->addOperation(text, qz_detail::makeClassOp(&Name::member)); });
