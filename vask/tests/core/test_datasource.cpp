// Observable numbers and texts.
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <limits>
#include <vector>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

namespace {
// Test observer reached through the "changed:" selector. It counts calls, keeps the last data
// source, and runs an optional hook that lets a test edit the observer list or free objects in the
// middle of a notification.
class Watcher : public QZObject {
    QZ_DECLARE_CLASS(Watcher)
public:
    // The count and the record are taken before the hook runs, so a call whose hook unsubscribes
    // is still counted.
    void changed(QZDataSource* ds) {
        ++calls;
        last = ds;
        if (onCall) onCall(ds);
    }
    int calls = 0;
    QZDataSource* last = nullptr;
    std::function<void(QZDataSource*)> onCall;
};
}  // namespace

// Registers Watcher under QZObject and binds the text "changed:" to changed, which is how
// subscribeObserverWithSelector reaches it by name.
QZ_DEFINE_CLASS(Watcher, QZObject)
QZ_OP(Watcher, "changed:", changed)

TEST(NumberDataSource, StartsAtZeroAndKeepsEveryKind) {
    auto n = QZMake<QZNumberDataSource>();
    EXPECT_EQ(n->intValue(), 0);
    EXPECT_FALSE(n->boolValue());
    EXPECT_EQ(n->floatValue(), 0.0f);

    // 2^53 + 1 = 9007199254740993 would read back as 9007199254740992 if it were stored as a
    // double, so equality proves the integer is kept as an integer.
    const int64_t big = (int64_t{1} << 53) + 1;  // not exact as a double
    n->setLongLong(big);
    EXPECT_EQ(n->longLongValue(), big);
    n->setInteger(INT64_MIN);
    EXPECT_EQ(n->longLongValue(), INT64_MIN);
    // 4000000000 is above INT32_MAX (2147483647), so this checks that an unsigned 32-bit value is
    // neither sign-wrapped nor cut off when read as long long.
    n->setUnsignedInt(4000000000u);
    EXPECT_EQ(n->longLongValue(), 4000000000LL);
    EXPECT_EQ(n->unsignedIntValue(), 4000000000u);
    n->setInt(-7);
    EXPECT_EQ(n->intValue(), -7);
    // Any nonzero value reads true, negative ones too.
    EXPECT_TRUE(n->boolValue());
    EXPECT_EQ(QZFormat("%@", n), "-7");
    n->setBool(true);
    EXPECT_EQ(n->intValue(), 1);
    // A float set marks the value as real. Integer reads truncate toward zero: 2.75 gives 2, and
    // -2.75 gives -2, not -3.
    n->setFloat(2.75f);
    EXPECT_TRUE(n->isReal());
    EXPECT_EQ(n->intValue(), 2);
    EXPECT_FLOAT_EQ(n->floatValue(), 2.75f);
    n->setFloat(-2.75f);
    EXPECT_EQ(n->intValue(), -2);
    n->setFloat(0.25f);
    // 0.25 truncates to 0 as an int, yet it reads true, so boolValue is taken from the real value
    // rather than from the truncated integer.
    EXPECT_TRUE(n->boolValue());
    // Reals beyond the integer range are limited, and not-a-number reads 0.
    n->setDouble(1e20);
    // 1e20 is above both INT_MAX and INT64_MAX, so each getter clamps to its own maximum.
    EXPECT_EQ(n->intValue(), INT_MAX);
    EXPECT_EQ(n->longLongValue(), INT64_MAX);
    n->setDouble(-1e20);
    // A negative real read as unsigned clamps at 0 and does not wrap.
    EXPECT_EQ(n->unsignedIntValue(), 0u);
    n->setDouble(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(n->intValue(), 0);
    EXPECT_EQ(n->longLongValue(), 0);
}

TEST(NumberDataSource, SettersAndGettersByName) {
    auto n = QZMake<QZNumberDataSource>();
    // Setters reached by name: the text "42" is converted to an int argument, and a QZNumber is
    // unpacked into a long long.
    QZSendText(n, "setInt:", "42");
    EXPECT_EQ(n->intValue(), 42);
    QZSend(n, "setLongLong:", QZNum(5000000000LL));
    EXPECT_EQ(n->longLongValue(), 5000000000LL);
    // A getter called by name returns a boxed object whose description is its decimal text.
    QZRef<QZObject> v = QZSend(n, "longLongValue");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->description(), "5000000000");

    auto s = QZMake<QZStringDataSource>();
    // A new string data source reads the empty string.
    EXPECT_EQ(s->string(), "");
    QZSendText(s, "setString:", "available");
    EXPECT_EQ(s->string(), "available");
    EXPECT_EQ(QZFormat("%@", s), "available");
}

// Every set notifies, even one that stores the value already held, and each observer receives the
// data source itself.
TEST(DataSourceObservers, HearEachSetWithTheDataSource) {
    auto n = QZMake<QZNumberDataSource>();
    auto w = QZMake<Watcher>();
    n->subscribeObserverWithSelector(w, "changed:");
    n->setInt(3);
    n->setInt(3);  // the same value is a set all the same
    n->setFloat(1.5f);
    EXPECT_EQ(w->calls, 3);
    EXPECT_EQ(w->last, n.get());

    auto s = QZMake<QZStringDataSource>();
    int heard = 0;
    std::string seen;
    // A closure subscription returns a token, and that token is the only handle unsubscribe takes
    // for it.
    auto token = s->subscribe([&](QZDataSource* ds) {
        ++heard;
        seen = static_cast<QZStringDataSource*>(ds)->string();
    });
    s->setString("claim1");
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(seen, "claim1");
    s->unsubscribe(token);
    s->setString("reward1");
    EXPECT_EQ(heard, 1);

    // Removing the selector observer leaves no observers on n; the closure was subscribed on s,
    // not on n.
    n->unsubscribeObserver(w);
    n->setInt(9);
    EXPECT_EQ(w->calls, 3);
    EXPECT_EQ(n->observerCount(), 0u);
}

// Observers are held weakly. Once w and owner go out of scope, both entries vanish, and the
// closure tied to owner stops too.
TEST(DataSourceObservers, ObserversAreNotOwnedAndDeadOnesAreNeverCalled) {
    auto n = QZMake<QZNumberDataSource>();
    int ownerCalls = 0;
    {
        auto w = QZMake<Watcher>();
        auto owner = QZMake<Watcher>();
        n->subscribeObserverWithSelector(w, "changed:");
        // Passing owner ties this closure's life to owner, with no object of its own to track.
        n->subscribe([&](QZDataSource*) { ++ownerCalls; }, owner);
        // A retain count still at 1 shows that subscribing took no strong reference.
        EXPECT_EQ(w->retainCount(), 1) << "the data source does not hold its observers";
        n->setInt(1);
        EXPECT_EQ(ownerCalls, 1);
        EXPECT_EQ(n->observerCount(), 2u);
    }
    // observerCount counts live observers only, so freed ones are gone without any unsubscribe
    // call.
    EXPECT_EQ(n->observerCount(), 0u);
    n->setInt(2);  // must not touch the freed observers
    EXPECT_EQ(ownerCalls, 1);
}

// The list is edited during a notification. A removal takes effect for observers not yet called (b
// is skipped), while an addition waits for the next set (late first hears set 2).
TEST(DataSourceObservers, ChangesOfTheListDuringANotificationAreSafe) {
    auto n = QZMake<QZNumberDataSource>();
    auto a = QZMake<Watcher>();
    auto b = QZMake<Watcher>();
    auto late = QZMake<Watcher>();
    // a removes itself and b, and subscribes late.
    a->onCall = [&](QZDataSource* ds) {
        ds->unsubscribeObserver(a);
        ds->unsubscribeObserver(b);
        ds->subscribeObserverWithSelector(late, "changed:");
    };
    n->subscribeObserverWithSelector(a, "changed:");
    n->subscribeObserverWithSelector(b, "changed:");
    n->setInt(1);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 0) << "unsubscribed before its turn";
    EXPECT_EQ(late->calls, 0) << "subscribed during the notification: hears the next set";
    n->setInt(2);
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(late->calls, 1);

    // An observer that frees another observer before its turn.
    auto m = QZMake<QZNumberDataSource>();
    QZRef<Watcher> victim = QZMake<Watcher>();
    auto killer = QZMake<Watcher>();
    // killer frees victim before victim's turn comes. The notification must skip the freed
    // observer, so the check is only that nothing crashes and killer ran once.
    killer->onCall = [&](QZDataSource*) { victim = nullptr; };
    m->subscribeObserverWithSelector(killer, "changed:");
    m->subscribeObserverWithSelector(victim, "changed:");
    m->setInt(1);
    EXPECT_EQ(killer->calls, 1);
}

// The first observer drops the last reference to the data source. The notification must then stop,
// so second is never called and the freed source is not touched.
TEST(DataSourceObservers, DataSourceFreedByItsObserverStopsTelling) {
    QZRef<QZNumberDataSource> n = QZMake<QZNumberDataSource>();
    auto first = QZMake<Watcher>();
    auto second = QZMake<Watcher>();
    first->onCall = [&](QZDataSource*) { n = nullptr; };  // drops the only reference
    n->subscribeObserverWithSelector(first, "changed:");
    n->subscribeObserverWithSelector(second, "changed:");
    n->setInt(1);
    EXPECT_FALSE(n);
    EXPECT_EQ(first->calls, 1);
    EXPECT_EQ(second->calls, 0);
}
