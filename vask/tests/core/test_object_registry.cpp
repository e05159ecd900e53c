// The root object, references, and calls by name.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

namespace {
// Counts live Probe objects, so tests can see that dropping references frees them.
int g_alive = 0;

class Probe : public QZObject {
    QZ_DECLARE_CLASS(Probe)
public:
    Probe() { ++g_alive; }
    ~Probe() override { --g_alive; }
    // Creates one Probe on first use and keeps it for the rest of the program. The
    // QZ_SHARED_INSTANCE registration below is what lets class-named click strings reach it.
    static Probe* sharedProbe() {
        static QZRef<Probe> shared = QZMake<Probe>();
        return shared.get();
    }
    void op(int v) { lastInt = v; }
    void ping() { ++pings; }
    void name(std::string s) { lastText = s; }
    int twice(int v) const { return v * 2; }
    static void classPing() { ++classPings; }
    int lastInt = -1;
    int pings = 0;
    std::string lastText;
    static inline int classPings = 0;
};

class SubProbe : public Probe {
    QZ_DECLARE_CLASS(SubProbe)
public:
    void extra() {}
};
}  // namespace

// Each QZ_OP binds a text to a member, covering an int argument, no argument, a text argument and
// a returned int. QZ_CLASS_OP binds a static member.
QZ_DEFINE_CLASS(Probe, QZObject)
QZ_SHARED_INSTANCE(Probe, sharedProbe)
QZ_OP(Probe, "op:", op)
QZ_OP(Probe, "ping", ping)
QZ_OP(Probe, "name:", name)
QZ_OP(Probe, "twice:", twice)
QZ_CLASS_OP(Probe, "classPing", classPing)
QZ_DEFINE_CLASS(SubProbe, Probe)
QZ_OP(SubProbe, "extra", extra)

TEST(QZObjectTest, RefsRetainReleaseAndWeakReadsEmptyAfterDeath) {
    // weak = a leaves the count at 2, and the base-typed copy then brings it to 3, so weak
    // references hold nothing. Once every strong reference ends, the weak one reads null.
    int before = g_alive;
    QZWeak<Probe> weak;
    {
        QZRef<Probe> a = QZMake<Probe>();
        EXPECT_EQ(a->retainCount(), 1);
        QZRef<Probe> b = a;
        EXPECT_EQ(a->retainCount(), 2);
        weak = a;
        EXPECT_EQ(weak.get(), a.get());
        QZRef<QZObject> up = b;  // converts to the base
        EXPECT_EQ(a->retainCount(), 3);
        a = a;  // self-assignment is harmless
        EXPECT_EQ(b->retainCount(), 3);
    }
    EXPECT_EQ(g_alive, before);
    EXPECT_EQ(weak.get(), nullptr);
    EXPECT_FALSE(weak.lock());
}

namespace {
int g_selfRefDestructions = 0;
// Starts true so the test fails unless the destructor actually ran and found the weak reference
// already empty.
bool g_weakSeenWhileDying = true;
struct SelfRef : QZObject {
    QZWeak<SelfRef> self;
    ~SelfRef() override {
        // A strong reference taken to this during destruction raises the count and drops it again.
        // The test requires that this does not start a second destruction.
        QZRef<SelfRef> again(this);  // as a destructor that stops its own actions does
        g_weakSeenWhileDying = self.get() != nullptr;
        ++g_selfRefDestructions;
    }
};
}  // namespace

TEST(QZObjectTest, ReferencesTakenDuringDestructionDoNotFreeTwice) {
    g_selfRefDestructions = 0;
    {
        QZRef<SelfRef> r = QZMake<SelfRef>();
        r->self = r;
    }
    EXPECT_EQ(g_selfRefDestructions, 1);
    EXPECT_FALSE(g_weakSeenWhileDying);
}

// "Probe op:7" names the class, the operation and the argument text. With no receiver given, the
// call goes to the shared instance, and the 7 is formatted into text and parsed back as an int.
TEST(QZRegistryTest, ClickStringReachesSharedInstanceWithNumber) {
    std::string click = QZFormat("Probe op:%i", 7);
    EXPECT_TRUE(QZPerformClickString(click, nullptr));
    EXPECT_EQ(Probe::sharedProbe()->lastInt, 7);
}

// Each of these fails and returns false: an unknown class, an operation the class lacks, an
// operation the receiver lacks, and a send to null. The log names the unknown class, and nothing
// runs.
TEST(QZRegistryTest, UnknownClassOrOperationLogsAndDoesNothing) {
    QZLogCapture log;
    EXPECT_FALSE(QZPerformClickString("NoSuchClass op:1", nullptr));
    EXPECT_FALSE(QZPerformClickString("Probe nothing:1", nullptr));
    auto p = QZMake<Probe>();
    EXPECT_FALSE(QZPerformClickString("nothing", p.get()));
    EXPECT_FALSE(QZSend(nullptr, "ping"));  // a send to nothing
    EXPECT_TRUE(log.contains("NoSuchClass"));
    EXPECT_EQ(p->pings, 0);
}

// A click string without a class goes to the receiver, and everything after the colon, spaces
// included, is the argument. The text "21" is converted to an int and the int result comes back as
// a QZNumber.
TEST(QZRegistryTest, PlainClickStringGoesToReceiverAndConvertsArguments) {
    auto p = QZMake<Probe>();
    EXPECT_TRUE(QZPerformClickString("ping", p.get()));
    EXPECT_TRUE(QZPerformClickString("name:hello world", p.get()));
    EXPECT_EQ(p->pings, 1);
    EXPECT_EQ(p->lastText, "hello world");
    auto r = QZSend(p.get(), "twice:", QZStr("21").get());
    ASSERT_TRUE(QZCast<QZNumber>(r));
    EXPECT_EQ(QZCast<QZNumber>(r)->intValue(), 42);
    int before = Probe::classPings;
    EXPECT_TRUE(QZPerformClickString("Probe classPing", nullptr));
    EXPECT_EQ(Probe::classPings, before + 1);
}

// Look-up climbs from a class to its parents, but never down to subclasses. Null responds to
// nothing, and a class found by name can create an instance.
TEST(QZRegistryTest, AnswersThroughTheClassChain) {
    auto s = QZMake<SubProbe>();
    auto p = QZMake<Probe>();
    EXPECT_TRUE(QZRespondsTo(s.get(), "ping"));
    EXPECT_TRUE(QZRespondsTo(s.get(), "extra"));
    EXPECT_FALSE(QZRespondsTo(p.get(), "extra"));
    EXPECT_FALSE(QZRespondsTo(nullptr, "ping"));
    EXPECT_TRUE(QZIsKindOfClass(s.get(), Probe::staticClass()));
    EXPECT_EQ(QZClassNamed("SubProbe"), SubProbe::staticClass());
    EXPECT_TRUE(QZClassNamed("SubProbe")->create());
}

// A member reached by name runs on its own class and its subclasses only,
// whichever way the receiver's class is told.
TEST(QZRegistryTest, AnOperationRunsOnItsClassAndSubclassesOnly) {
    class Stranger : public QZObject {};
    const QZOperation* twice = Probe::staticClass()->findOperation("twice:");
    ASSERT_TRUE(twice);
    auto p = QZMake<Probe>();
    auto s = QZMake<SubProbe>();
    auto x = QZMake<Stranger>();
    QZRef<QZNumber> four = QZNum(4);
    const std::pair<QZObject*, bool> cases[] = {{p.get(), true}, {s.get(), true}, {x.get(), false}, {nullptr, false}};
    for (const auto& [receiver, runs] : cases) {
        // call checks the receiver's class when it runs. A Probe or SubProbe gets 4 × 2 = 8, while
        // a stranger or null gets null and the member never runs.
        QZRef<QZObject> r = twice->call(receiver, four.get());
        EXPECT_EQ(r != nullptr, runs);
        if (runs) {
            EXPECT_EQ(qz_detail::argToInt64(r.get()), 8);
        }
    }
}

// A class keeps what each text reached through its chain (misses too); a
// registration anywhere afterwards is seen at the next look-up.
TEST(QZRegistryTest, AnswersKeptByAClassFollowLaterRegistrations) {
    std::vector<std::string> calls;
    // Builds an operation that only records its label, so reached can tell which registration
    // answered. reached gives "none" when look-up finds nothing.
    auto recording = [&calls](std::string who) {
        QZOperation op;
        op.call = [&calls, who](QZObject*, QZObject*) -> QZRef<QZObject> {
            calls.push_back(who);
            return nullptr;
        };
        return op;
    };
    auto reached = [&calls](const QZClass& cls, std::string_view text) -> std::string {
        calls.clear();
        const QZOperation* op = cls.findOperation(text);
        if (!op) return "none";
        op->call(nullptr, nullptr);
        return calls.empty() ? "?" : calls.back();
    };
    // Classes built by hand, outside the macros, with KeptSub's parent set to KeptBase.
    QZClass base("KeptBase", nullptr);
    QZClass sub("KeptSub", &base);
    ASSERT_TRUE(base.addOperation("ping", recording("base ping")));
    EXPECT_EQ(reached(sub, "ping"), "base ping");
    // This miss is kept by sub, yet base's later "pong" must still be found, so any registration
    // anywhere must void kept answers.
    EXPECT_EQ(reached(sub, "pong"), "none");
    ASSERT_TRUE(sub.addOperation("ping", recording("sub ping")));  // the class itself
    ASSERT_TRUE(base.addOperation("pong", recording("base pong")));  // a parent
    EXPECT_EQ(reached(sub, "ping"), "sub ping");
    EXPECT_EQ(reached(sub, "pong"), "base pong");
    EXPECT_EQ(reached(base, "ping"), "base ping");
    // Far more texts than the class keeps: it starts over and still answers.
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(sub.findOperation("miss" + std::to_string(i)), nullptr);
    EXPECT_EQ(reached(sub, "ping"), "sub ping");
    EXPECT_EQ(reached(sub, "pong"), "base pong");
    // A copy answers from its own operations.
    QZClass copy = sub;
    EXPECT_EQ(reached(copy, "ping"), "sub ping");
    EXPECT_NE(copy.findOperation("ping"), sub.findOperation("ping"));
}

TEST(QZFormatTest, SpecifiersOfTheContentFiles) {
    struct Case {
        std::string got, want;
    } cases[] = {
        {QZFormat("GameFlowMnager startGamePart: %@", QZStr("3")), "GameFlowMnager startGamePart: 3"},
        {QZFormat("%i|%li|%02i", 5, int64_t{1} << 40, 7), "5|1099511627776|07"},
        {QZFormat("%.2f", 3.14159), "3.14"},
        {QZFormat("%08X", 0xA0FF00FFu), "A0FF00FF"},
        {QZFormat("100%%"), "100%"},
        {QZFormat("%@.%@", "app", std::string("goldPack1t0")), "app.goldPack1t0"},
        {QZFormat("%i %i", 1), "1 "},  // a missing argument prints nothing
        {QZFormat("%@", static_cast<QZObject*>(nullptr)), "(null)"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(QZValueTest, ContainersShareEditsAndDeepCopyIsIndependent) {
    auto root = QZDictionary::dictionary();
    auto inner = QZArray::array();
    // setObjectForKey stores the same array object, so an add made through arrayForKey shows in
    // inner as well.
    root->setObjectForKey(inner, "list");
    root->arrayForKey("list")->addObject(QZNum(1));
    EXPECT_EQ(inner->count(), 1u);
    // QZDeepCopy copies nested containers too, so edits to the copy leave inner at one element
    // until the copy is made equal again.
    auto copy = QZDeepCopy(root.get());
    copy->arrayForKey("list")->addObject(QZNum(2));
    EXPECT_EQ(inner->count(), 1u);
    EXPECT_FALSE(QZValueEquals(root.get(), copy.get()));
    copy->arrayForKey("list")->removeObjectAtIndex(1);
    EXPECT_TRUE(QZValueEquals(root.get(), copy.get()));
    EXPECT_EQ(root->objectForKey("missing"), nullptr);
    EXPECT_EQ(inner->objectAtIndex(99), nullptr);
    // A boolean true does not equal the number 1, even though the two might print or convert
    // alike.
    EXPECT_FALSE(QZValueEquals(QZBool(true).get(), QZNum(1).get()));
}

namespace {
// Reads a dictionary's entries as (key, number) pairs, in its order.
std::vector<std::pair<std::string, int64_t>> numberEntries(const QZDictionary* d) {
    std::vector<std::pair<std::string, int64_t>> out;
    for (const auto& [key, value] : d->entries())
        out.emplace_back(key, dynamic_cast<QZNumber*>(value.get())->int64Value());
    return out;
}
}  // namespace

// Keys set in any order, set again, removed and looked up: the dictionary
// answers as a sorted map of the same operations does, and iterates in key
// order.
TEST(QZValueTest, DictionaryKeepsKeysInOrderWhateverTheOrderOfEdits) {
    // Fixed seed: 200 rounds of 120 random edits each, checked against a std::map that takes the
    // same edits.
    std::mt19937 rng(5);
    for (int round = 0; round < 200; ++round) {
        auto dict = QZDictionary::dictionary();
        std::map<std::string, int64_t> model;
        const int keys = 1 + static_cast<int>(rng() % 40);
        for (int op = 0; op < 120; ++op) {
            // Rising keys now and then, as files write them.
            const std::string key = rng() % 3 ? std::to_string(rng() % keys) : std::to_string(keys + op);
            const auto value = static_cast<int64_t>(rng() % 1000);
            switch (rng() % 5) {
                case 0: dict->removeObjectForKey(key); model.erase(key); break;
                // Setting null removes the key, the same as removeObjectForKey.
                case 1: dict->setObjectForKey(nullptr, key); model.erase(key); break;
                default: dict->setInt(key, value); model[key] = value;
            }
            const auto it = model.find(key);
            ASSERT_EQ(dict->hasKey(key), it != model.end());
            if (it != model.end()) {
                ASSERT_EQ(dict->int64ForKey(key), it->second);
            }
        }
        // Entries must come out in std::map order of the key strings, which is byte order, so "10"
        // comes before "9".
        ASSERT_EQ(numberEntries(dict), (std::vector<std::pair<std::string, int64_t>>(model.begin(), model.end())));
        ASSERT_EQ(dict->count(), model.size());
        ASSERT_EQ(dict->objectForKey("missing"), nullptr);
        dict->removeAllObjects();
        ASSERT_EQ(dict->count(), 0u);
    }
}

namespace {
// Edits the dictionary that holds it when it is let go.
class EditsOnRelease : public QZObject {
public:
    // Holds its dictionary weakly, so the dictionary holding it and this object do not keep each
    // other alive.
    EditsOnRelease(QZDictionary* home, std::string key) : home_(home), key_(std::move(key)) {}
    ~EditsOnRelease() override {
        if (!home_) return;
        // Adds 40 keys and removes another one while the dictionary is still in the middle of
        // letting this object go.
        for (int i = 0; i < 40; ++i) home_->setInt("added" + std::to_string(i), i);
        home_->removeObjectForKey(key_);
    }

private:
    QZWeak<QZDictionary> home_;
    std::string key_;
};
}  // namespace

// An object that edits the dictionary holding it when it is replaced,
// removed or cleared finds the dictionary whole, and the edit stands.
TEST(QZValueTest, ObjectsLetGoMayEditTheirDictionary) {
    // how 0 replaces "m", how 1 removes it, how 2 clears everything. The final counts are 40 added
    // + "a" + "m" = 42, then 40 + "a" = 41, then 40. A missing "m" reads 0.
    for (int how = 0; how < 3; ++how) {
        SCOPED_TRACE(how);
        auto dict = QZDictionary::dictionary();
        dict->setInt("a", 1);
        dict->setInt("z", 2);
        dict->setObjectForKey(QZMake<EditsOnRelease>(dict.get(), "z"), "m");
        if (how == 0) dict->setInt("m", 3);
        if (how == 1) dict->removeObjectForKey("m");
        if (how == 2) dict->removeAllObjects();
        EXPECT_FALSE(dict->hasKey("z"));
        EXPECT_EQ(dict->int64ForKey("added39"), 39);
        EXPECT_EQ(dict->hasKey("a"), how != 2);
        EXPECT_EQ(dict->int64ForKey("m"), how == 0 ? 3 : 0);
        EXPECT_EQ(dict->count(), 40u + (how == 0 ? 2 : how == 1 ? 1 : 0));
    }
}
