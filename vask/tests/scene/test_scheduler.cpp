// The scheduler against a plain list of entries: the order of calls, what
// an update sees of work done during it, targets that go (and new ones made
// where they were), and when the calls of the dead are let go.
#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "runtime_support.h"
#include "vask/core/QZFormat.h"

namespace {

QZScheduler* sched() { return QZScheduler::sharedScheduler(); }

// What the scheduler must do, written as a plain list: entries in the order
// they were made, an update calls those present when it starts, the dead
// leave the list after the outermost update (or at once outside one).
struct PlainScheduler {
    struct Entry {
        int target;
        std::string key;  // "" for the node update
        bool kept = false;
        bool dead = false;
    };
    std::vector<Entry> list;
    int updating = 0;

    long find(int target, const std::string& key) const {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!list[i].dead && list[i].target == target && list[i].key == key) return static_cast<long>(i);
        return -1;
    }
    void add(int target, const std::string& key, bool kept) {
        if (long i = find(target, key); i >= 0)
            list[static_cast<std::size_t>(i)].kept |= kept;
        else
            list.push_back({target, key, kept});
    }
    template <class Pred>
    void kill(Pred pred) {
        for (Entry& e : list)
            if (pred(e)) e.dead = true;
        purge();
    }
    void purge() {
        if (!updating) std::erase_if(list, [](const Entry& e) { return e.dead; });
    }
};

// Nodes in numbered places, each with a node update and keyed calls that
// write what they do to the journal; the same work is done on the scheduler
// and on the plain list, and their journals are compared frame by frame.
class SchedulerModelTest : public RuntimeTest {
protected:
    static constexpr int kPlaces = 120;
    static constexpr int kDriver = -1;  // the call that works during updates
    enum Kind {
        ScheduleUpdate,
        ScheduleCall,
        UnscheduleUpdate,
        UnscheduleCall,
        UnscheduleAll,
        Remake,
        AskUpdate,
        AskCall,
        RemoveAll
    };
    struct Work {
        Kind kind;
        int place;
        std::string key;
        bool kept;
    };

    void SetUp() override {
        RuntimeTest::SetUp();
        nodes_.resize(kPlaces);
        ids_.resize(kPlaces);
        plainIds_.resize(kPlaces);
        for (int p = 0; p < kPlaces; ++p) {
            remake(p);
            plainIds_[p] = plainNextId_++;
        }
        driver_ = QZMake<RtNode>("driver");
    }
    void TearDown() override {
        nodes_.clear();
        driver_ = nullptr;
        RuntimeTest::TearDown();
    }
    void remake(int p) {
        ids_[p] = nextId_++;
        nodes_[p] = QZMake<RtNode>(QZFormat("n%i", ids_[p]));
    }

    Work randomWork(bool duringUpdate) {
        const unsigned r = rng_() % 100;
        // Most work schedules: the list grows past the table's first size,
        // and closes up as it empties.
        Kind k = r < 30                   ? ScheduleUpdate
                 : r < 45                 ? ScheduleCall
                 : r < 55                 ? UnscheduleUpdate
                 : r < 62                 ? UnscheduleCall
                 : r < 67                 ? UnscheduleAll
                 : r < 75                 ? Remake
                 : r < 85                 ? AskUpdate
                 : r < 99 || duringUpdate ? AskCall
                                          : RemoveAll;
        return Work{k, static_cast<int>(rng_() % kPlaces), rng_() % 2 ? "a" : "b", rng_() % 4 == 0};
    }
    // The work on the scheduler, or on the plain list; answers go to the journal.
    void doWork(const Work& w, std::vector<std::string>& journal, bool onScheduler) {
        RtNode* n = nodes_[w.place].get();
        const int id = onScheduler ? ids_[w.place] : plainIds_[w.place];
        switch (w.kind) {
            case ScheduleUpdate:
                if (onScheduler)
                    sched()->scheduleUpdateForTarget(n, w.kept);
                else
                    plain_.add(id, "", w.kept);
                break;
            case ScheduleCall:
                if (onScheduler)
                    sched()->schedule(
                        n, [line = QZFormat("call n%i %@", id, w.key)](float) { RtJournal().push_back(line); }, 0.0f,
                        w.key);
                else
                    plain_.add(id, w.key, false);
                break;
            case UnscheduleUpdate:
                if (onScheduler)
                    sched()->unscheduleUpdateForTarget(n);
                else
                    plain_.kill([id](auto& e) { return e.target == id && e.key.empty(); });
                break;
            case UnscheduleCall:
                if (onScheduler)
                    sched()->unschedule(n, w.key);
                else
                    plain_.kill([id, &w](auto& e) { return e.target == id && e.key == w.key; });
                break;
            case UnscheduleAll:
                if (onScheduler)
                    sched()->unscheduleAllForTarget(n);
                else
                    plain_.kill([id](auto& e) { return e.target == id; });
                break;
            case Remake:  // the node goes; the new one is often made where it was
                if (onScheduler) {
                    remake(w.place);
                } else {
                    journal.push_back(QZFormat("dealloc n%i", id));
                    plain_.kill([id](auto& e) { return e.target == id; });
                    plainIds_[w.place] = plainNextId_++;
                }
                break;
            case AskUpdate:
                journal.push_back(
                    QZFormat("asked n%i %i", id, onScheduler ? n->isUpdateScheduled() : plain_.find(id, "") >= 0));
                break;
            case AskCall:
                journal.push_back(QZFormat("asked n%i %@ %i", id, w.key,
                                           onScheduler ? sched()->isScheduled(n, w.key) : plain_.find(id, w.key) >= 0));
                break;
            case RemoveAll:  // the driver's call goes too: made again, last
                if (onScheduler)
                    sched()->removeAllTargets();
                else
                    plain_.kill([](auto& e) { return !e.kept; });
                scheduleDriver(onScheduler);
                break;
        }
    }
    void scheduleDriver(bool onScheduler) {
        if (onScheduler)
            sched()->schedule(driver_.get(), [this](float) {
                for (const Work& w : duringUpdate_) doWork(w, RtJournal(), true);
            });
        else
            plain_.add(kDriver, "", false);
    }
    // The plain list's update: what the journal must show.
    std::vector<std::string> plainUpdate() {
        std::vector<std::string> journal;
        ++plain_.updating;
        const std::size_t n = plain_.list.size();
        for (std::size_t i = 0; i < n; ++i) {
            const PlainScheduler::Entry e = plain_.list[i];
            if (e.dead) continue;
            if (e.target == kDriver)
                for (const Work& w : duringUpdate_) doWork(w, journal, false);
            else
                journal.push_back(QZFormat(e.key.empty() ? "update n%i" : "call n%i %@", e.target, e.key));
        }
        --plain_.updating;
        plain_.purge();
        return journal;
    }

    std::mt19937 rng_{20261217};
    std::vector<QZRef<RtNode>> nodes_;
    std::vector<int> ids_, plainIds_;  // the node in each place, as each side numbers them
    int nextId_ = 0, plainNextId_ = 0;
    QZRef<RtNode> driver_;
    PlainScheduler plain_;
    std::vector<Work> duringUpdate_;
};

TEST_F(SchedulerModelTest, CallsAndAnswersAsAPlainListWouldUnderRandomWork) {
    scheduleDriver(true);
    scheduleDriver(false);
    std::size_t longest = 0;
    for (int frame = 0; frame < 400; ++frame) {
        SCOPED_TRACE(frame);
        std::vector<std::string> expected;
        RtJournal().clear();
        for (int k = static_cast<int>(rng_() % 12); k > 0; --k) {
            const Work w = randomWork(false);
            doWork(w, expected, false);
            doWork(w, RtJournal(), true);
        }
        ASSERT_EQ(RtJournal(), expected);

        duringUpdate_.clear();
        for (int k = static_cast<int>(rng_() % 12); k > 0; --k) duringUpdate_.push_back(randomWork(true));
        expected = plainUpdate();
        RtJournal().clear();
        sched()->update(1.0f / 40);
        ASSERT_EQ(RtJournal(), expected);
        ASSERT_EQ(ids_, plainIds_);
        longest = std::max(longest, plain_.list.size());
    }
    EXPECT_GT(longest, 100u) << "the work should have made a long list";
}

// A call whose captures say when they are let go (and may do more then).
std::function<void(float)> callOf(const std::string& name, std::function<void()> whenLetGo = {}) {
    struct Captured {
        std::string name;
        std::function<void()> whenLetGo;
        ~Captured() {
            RtJournal().push_back("let go " + name);
            if (whenLetGo) whenLetGo();
        }
    };
    auto c = std::make_shared<Captured>();
    c->name = name;
    c->whenLetGo = std::move(whenLetGo);
    return [c](float) { RtJournal().push_back("call " + c->name); };
}

TEST_F(RuntimeTest, CallsOfObjectsThatWentAreLetGoAtTheNextPurgeInListOrder) {
    QZRef<QZObject> a = QZMake<QZObject>(), b = QZMake<QZObject>(), c = QZMake<QZObject>();
    auto other = QZMake<RtNode>("other");
    sched()->schedule(a.get(), callOf("a"));
    // Letting b's call go unschedules c: the list is whole when that runs.
    sched()->schedule(b.get(), callOf("b", [&c] { sched()->unscheduleAllForTarget(c.get()); }));
    sched()->schedule(c.get(), callOf("c"));
    other->scheduleUpdate();
    RtJournal().clear();
    b = nullptr;
    a = nullptr;
    EXPECT_TRUE(RtJournal().empty()) << "nothing tells the scheduler";
    sched()->unschedule(other.get(), "no such call");  // any purge
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"let go a", "let go b", "let go c"}));
    EXPECT_EQ(sched()->targetCount(), 1u);

    // Unscheduled during an update in the other order: let go after it, in list order.
    QZRef<QZObject> x = QZMake<QZObject>(), y = QZMake<QZObject>(), z = QZMake<QZObject>();
    auto driver = QZMake<QZObject>();
    sched()->schedule(driver.get(), [&](float) {
        sched()->unscheduleAllForTarget(z.get());
        sched()->unscheduleAllForTarget(x.get());
    });
    for (QZObject* o : {x.get(), y.get(), z.get()}) sched()->schedule(o, callOf(o == x ? "x" : o == y ? "y" : "z"));
    RtJournal().clear();
    sched()->update(0.1f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"update other", "call y", "let go x", "let go z"}));
    sched()->unscheduleAllForTarget(driver.get());
}

TEST_F(RuntimeTest, AnObjectMadeWhereAGoneOneWasHasOnlyItsOwnCalls) {
    // Both objects in the same memory, one after the other.
    alignas(QZObject) unsigned char place[sizeof(QZObject)];
    auto make = [&place] {
        auto* o = new (place) QZObject;
        o->retain();  // the test ends it
        return o;
    };
    QZObject* first = make();
    sched()->schedule(first, callOf("first"), 0.0f, "k");
    first->~QZObject();
    QZObject* second = make();
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(place));
    EXPECT_FALSE(sched()->isScheduled(second, "k"));
    RtJournal().clear();
    sched()->schedule(second, callOf("second"), 0.0f, "k");
    EXPECT_TRUE(sched()->isScheduled(second, "k"));
    sched()->update(0.1f);
    sched()->update(0.1f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"call second", "let go first", "call second"}));
    RtJournal().clear();
    sched()->unschedule(second, "k");
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"let go second"}));
    second->~QZObject();
}

TEST_F(RuntimeTest, ANodeWhoseDestructorsRunIsNoLongerScheduled) {
    struct Asking : RtNode {
        using RtNode::RtNode;
        ~Asking() override {
            RtJournal().push_back(QZFormat("scheduled %i of %i", isUpdateScheduled(), int(sched()->targetCount())));
        }
    };
    auto stays = QZMake<RtNode>("stays");
    stays->scheduleUpdate();
    {
        auto going = QZMake<Asking>("going");
        going->scheduleUpdate();
        RtJournal().clear();
    }
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"scheduled 0 of 1", "dealloc going"}));
    EXPECT_EQ(sched()->targetCount(), 1u);
}

// A call replaced by a new one for the same target and key dies once the
// entry holds the new call and interval: its captures may unschedule other
// targets, and the purge that follows may close the list up under the entry.
TEST_F(RuntimeTest, AReplacedCallThatUnschedulesOthersLeavesTheNewIntervalOnItsEntry) {
    std::vector<QZRef<RtNode>> earlier;
    for (int i = 0; i < 40; ++i) {
        earlier.push_back(QZMake<RtNode>("earlier"));
        sched()->schedule(earlier.back().get(), [](float) {}, 0.0f, "k");
    }
    struct UnschedulesEarlier {
        std::vector<QZObject*> targets;
        ~UnschedulesEarlier() {
            for (QZObject* t : targets) QZScheduler::sharedScheduler()->unschedule(t, "k");
        }
    };
    auto hook = std::make_shared<UnschedulesEarlier>();
    for (const auto& n : earlier) hook->targets.push_back(n.get());
    auto replaced = QZMake<RtNode>("replaced");
    sched()->schedule(replaced.get(), [hook](float) {}, 0.0f, "k");
    hook.reset();  // held by the call alone

    int calls = 0;
    sched()->schedule(replaced.get(), [&calls](float) { ++calls; }, 0.5f, "k");
    EXPECT_FALSE(sched()->isScheduled(earlier.front().get(), "k"));
    ASSERT_TRUE(sched()->isScheduled(replaced.get(), "k"));
    EXPECT_EQ(sched()->targetCount(), 1u);
    sched()->update(0.25f);
    EXPECT_EQ(calls, 0) << "the new interval is the entry's";
    sched()->update(0.25f);
    EXPECT_EQ(calls, 1);
}

}  // namespace
