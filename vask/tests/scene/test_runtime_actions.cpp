// Timed actions on the headless director: timing of sequences, calls that
// fire exactly once, calls that pull the ground from under their sequence,
// finishing everything at once, and the scheduler's weak hold.
#include <algorithm>
#include <functional>

#include "runtime_support.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

namespace {

QZRef<QZAction> waitThenMark(float wait, int v) {
    return QZSequence::actions({QZMake<QZWait>(wait).get(),
                                QZCall::actionWithSelectorNameAndArg("mark:", QZNum(v).get()).get()});
}

long count(const std::vector<std::string>& j, const std::string& line) {
    return std::count(j.begin(), j.end(), line);
}

TEST_F(RuntimeTest, WaitThenCallOnARemovedNodeFiresOnceInTheFrameTimeIsReached) {
    struct Case {
        float dt;
        int fireFrame;  // 1-based
    };
    for (Case c : {Case{1.0f / 40, 12}, Case{1.0f / 60, 18}, Case{0.1f, 3}, Case{0.07f, 5}, Case{1.0f, 1}}) {
        SCOPED_TRACE(c.dt);
        RtScene* s = show();
        QZWeak<RtNode> weak;
        {
            auto n = QZMake<RtNode>("n");
            weak = n.get();
            s->addChild(n.get());
            n->runAction(waitThenMark(0.3f, 7).get());
            n->removeFromParent();
        }
        int fired = 0;
        for (int f = 1; f <= c.fireFrame + 5; ++f) {
            getDirector()->step(c.dt);
            if (f < c.fireFrame) {
                ASSERT_TRUE(weak);
                EXPECT_TRUE(weak->marks.empty()) << "frame " << f;
            }
            if (f == c.fireFrame) {
                ASSERT_TRUE(RtJournal().size() > 0);
                fired = static_cast<int>(count(RtJournal(), "mark n 7"));
            }
        }
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(count(RtJournal(), "mark n 7"), 1);
        // The action kept the node alive; once it ended the node went.
        EXPECT_FALSE(weak);
        RtJournal().clear();
    }
}

TEST_F(RuntimeTest, OneLargeStepCrossesZeroLengthAndTimedActionsFiringEachCallOnce) {
    auto n = QZMake<RtNode>("n");
    auto mark = [](int v) { return QZCall::actionWithSelectorNameAndArg("mark:", QZNum(v).get()); };
    auto seq = QZSequence::actions({mark(1).get(), QZMake<QZWait>(0.0f).get(), QZMake<QZWait>(0.1f).get(),
                                    mark(2).get(), QZMake<QZWait>(0.0f).get(), mark(3).get(),
                                    QZMake<QZMoveTo>(0.2f, CGPoint{50, 60}).get(), mark(4).get()});
    n->runAction(seq.get());
    getDirector()->step(5.0f);
    steps(3, 1.0f);
    EXPECT_EQ(n->marks, (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(n->position(), (CGPoint{50, 60}));
    EXPECT_FALSE(n->hasActions());
}

TEST_F(RuntimeTest, LeftoverTimeCarriesAcrossNestedSequencesAndMoves) {
    auto n = QZMake<RtNode>("n");
    auto inner = QZSequence::actions({QZMake<QZWait>(0.1f).get(), QZMake<QZMoveTo>(0.2f, CGPoint{100, 0}).get()});
    auto outer = QZSequence::actions({inner.get(), waitThenMark(0.05f, 1).get()});
    EXPECT_EQ(outer->count(), 4u);  // flattened
    n->runAction(outer.get());
    getDirector()->step(0.2f);  // 0.1 s into the move
    EXPECT_NEAR(n->position().x, 50.0f, 1e-3);
    getDirector()->step(0.149f);
    EXPECT_TRUE(n->marks.empty());
    getDirector()->step(0.001f);
    EXPECT_EQ(n->marks, std::vector<int>{1});
    EXPECT_EQ(n->position(), (CGPoint{100, 0}));
}

// An instant that notes when it is freed.
class NotedInstant : public QZActionInstant {
public:
    NotedInstant(std::vector<int>& freed, int id) : freed_(freed), id_(id) {}
    ~NotedInstant() override { freed_.push_back(id_); }

private:
    std::vector<int>& freed_;
    int id_;
};

TEST_F(RuntimeTest, LongSequencesKeepEveryActionInOrderWhateverRoomWasReserved) {
    // Actions past the first two live in a block that grows or was reserved:
    // each is held, run and freed in its place.
    for (std::size_t reserved : {0u, 1u, 3u, 4u, 9u, 40u}) {
        for (int length : {1, 2, 3, 6, 7, 11, 19}) {
            SCOPED_TRACE(testing::Message() << "reserved " << reserved << ", length " << length);
            std::vector<int> freed;
            std::vector<QZAction*> given;
            {
                auto n = QZMake<RtNode>("n");
                auto seq = QZMake<QZSequence>();
                seq->reserve(reserved);
                for (int i = 0; i < length; ++i) {
                    if (i % 4 == 0) {  // a nested pair, taken over flat
                        auto call = QZCall::actionWithSelectorNameAndArg("mark:", QZNum(i).get());
                        auto note = QZMake<NotedInstant>(freed, i);
                        given.push_back(call.get());
                        given.push_back(note.get());
                        seq->add(QZSequence::actions({call.get(), note.get()}).get());
                    } else {
                        auto call = QZCall::actionWithSelectorNameAndArg("mark:", QZNum(i).get());
                        given.push_back(call.get());
                        seq->add(call.get());
                    }
                }
                ASSERT_EQ(seq->count(), given.size());
                for (std::size_t i = 0; i < given.size(); ++i) EXPECT_EQ(seq->actionAt(i), given[i]) << i;
                EXPECT_EQ(seq->actionAt(given.size()), nullptr);
                n->runAction(seq.get());
                getDirector()->step(0.1f);
                std::vector<int> order(static_cast<std::size_t>(length));
                for (int i = 0; i < length; ++i) order[static_cast<std::size_t>(i)] = i;
                EXPECT_EQ(n->marks, order);
                EXPECT_TRUE(freed.empty());  // the sequence still holds them
            }
            std::vector<int> notes;
            for (int i = 0; i < length; i += 4) notes.push_back(i);
            EXPECT_EQ(freed, notes);  // first to last
        }
    }
}

TEST_F(RuntimeTest, CallsThatStopTheirSequenceRemoveTheirNodeOrReplaceTheScene) {
    RtScene* s = show();
    s->tag = "first";
    QZWeak<RtNode> weak;
    {
        auto n = QZMake<RtNode>("n");
        weak = n.get();
        s->addChild(n.get());
        // mark 1 stops every action of its own node: mark 2 never runs.
        n->onMark = [raw = n.get()](int v) {
            if (v == 1) raw->stopAllActions();
            if (v == 3) raw->removeFromParent();
            if (v == 5) {
                auto next = QZMake<RtScene>();
                next->tag = "second";
                getDirector()->setScene(next.get());
            }
        };
        n->runAction(QZSequence::actions({waitThenMark(0.1f, 1).get(), waitThenMark(0.1f, 2).get()}));
    }
    steps(10, 0.05f);
    ASSERT_TRUE(weak);
    EXPECT_EQ(weak->marks, std::vector<int>{1});
    // A call that takes its node out of the tree and one that replaces the
    // scene: the sequence goes on, each call once.
    weak->runAction(QZSequence::actions({waitThenMark(0.0f, 3).get(), waitThenMark(0.1f, 4).get(),
                                         waitThenMark(0.0f, 5).get(), waitThenMark(0.0f, 6).get()}));
    scene_ = nullptr;
    getDirector()->step(1.0f);
    EXPECT_EQ(count(RtJournal(), "dealloc scene first"), 1);
    EXPECT_FALSE(weak);
    EXPECT_EQ(count(RtJournal(), "mark n 3"), 1);
    EXPECT_EQ(count(RtJournal(), "mark n 4"), 1);
    EXPECT_EQ(count(RtJournal(), "mark n 5"), 1);
    EXPECT_EQ(count(RtJournal(), "mark n 6"), 1);
    EXPECT_EQ(count(RtJournal(), "mark n 2"), 0);
}

TEST_F(RuntimeTest, ANodeRemovedWhileTheManagerIteratesIsHandledAfterThePass) {
    RtScene* s = show();
    QZWeak<RtNode> weakB;
    auto a = QZMake<RtNode>("a");
    s->addChild(a.get());
    a->runAction(waitThenMark(0.1f, 1).get());  // first in the pass
    {
        auto b = QZMake<RtNode>("b");
        weakB = b.get();
        s->addChild(b.get());
        b->runAction(waitThenMark(0.1f, 2).get());
        b->runAction(QZMake<QZMoveTo>(1.0f, CGPoint{10, 10}).get());
    }
    // a's call takes b out of the tree and stops b's actions in the same pass
    // in which b's actions are due; then starts a new action on a.
    a->onMark = [s, raw = a.get()](int) {
        if (QZRef<QZNode> b = s->getChildByName("b")) {
            b->removeFromParent();
            b->stopAllActions();
        }
        raw->runAction(waitThenMark(0.1f, 9).get());
    };
    size_t before = QZActionManager::sharedManager()->runningActionCount();
    EXPECT_EQ(before, 3u);
    getDirector()->step(0.1f);
    EXPECT_EQ(count(RtJournal(), "mark a 1"), 1);
    EXPECT_EQ(count(RtJournal(), "mark b 2"), 0);  // stopped before its turn came
    EXPECT_FALSE(weakB);
    EXPECT_EQ(QZActionManager::sharedManager()->runningActionCount(), 1u);  // a's new one
    getDirector()->step(0.1f);
    EXPECT_EQ(a->marks, (std::vector<int>{1, 9}));
}

// Within a frame, actions run in the order they were started. One started
// during the pass runs from the next frame, after those already there; one
// stopped before its turn never runs; starting one that runs is refused and
// leaves it in its place; one stopped and started again goes to the end.
// What finished or stopped lets its target go after the pass, in list order.
TEST_F(RuntimeTest, ActionsStartedStoppedAndStartedTwiceWithinAFrameKeepTheirOrder) {
    auto x = QZMake<RtNode>("x"), w = QZMake<RtNode>("w"), s = QZMake<RtNode>("s");
    auto z = QZMake<RtNode>("z"), u = QZMake<RtNode>("u");
    QZRef<QZAction> wAction = waitThenMark(0.0f, 3), sAction = waitThenMark(0.0f, 4);
    QZRef<QZAction> uAction = waitThenMark(0.0f, 9);
    QZWeak<RtNode> weakY, weakV;
    x->runAction(waitThenMark(0.0f, 1).get());
    {
        auto y = QZMake<RtNode>("y");  // held by its action only
        weakY = y.get();
        y->runAction(waitThenMark(0.0f, 2).get());
    }
    w->runAction(wAction.get());
    s->runAction(sAction.get());
    {
        auto v = QZMake<RtNode>("v");
        weakV = v.get();
        v->runAction(waitThenMark(0.0f, 5).get());
        v->onMark = [&](int) {
            x->runAction(waitThenMark(0.0f, 8).get());
            u->runAction(uAction.get());  // started and stopped in the pass: never runs
            u->stopAction(uAction.get());
        };
    }
    x->onMark = [&](int m) {
        if (m != 1) return;
        weakY->stopAllActions();            // later in the list: stopped before its turn
        z->runAction(waitThenMark(0.0f, 7).get());
        s->stopAction(sAction.get());
        w->runAction(wAction.get());        // running: refused, keeps its place
        s->runAction(sAction.get());        // stopped, started again: goes to the end
    };
    QZLogCapture log;
    QZFaultCapture faults;
    RtJournal().clear();
    getDirector()->step(0.1f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"mark x 1", "mark w 3", "mark v 5", "dealloc y", "dealloc v"}));
    // The one refusal is a fault, logged once.
    EXPECT_EQ(faults.count(), 1u);
    EXPECT_NE(log.text().find("is already running"), std::string::npos);
    EXPECT_EQ(log.text().find("is already running"), log.text().rfind("is already running"));
    EXPECT_EQ(QZActionManager::sharedManager()->runningActionCount(), 3u);

    RtJournal().clear();
    getDirector()->step(0.1f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"mark z 7", "mark s 4", "mark x 8"}));
    EXPECT_EQ(w->marks, std::vector<int>{3});
    EXPECT_TRUE(u->marks.empty());

    // Stops after the list has closed up reach the action asked for, and a
    // node's stop reaches all of its actions among others'.
    auto a1 = waitThenMark(1.0f, 11), a2 = waitThenMark(1.0f, 12), a3 = waitThenMark(1.0f, 13);
    x->runAction(a1.get());
    w->runAction(a2.get());
    x->runAction(a3.get());
    w->runAction(waitThenMark(1.0f, 14).get());
    x->stopAction(a1.get());
    x->stopAction(a3.get());
    EXPECT_FALSE(x->hasActions());
    EXPECT_TRUE(w->hasActions());
    x->runAction(a1.get());
    w->stopAllActions();
    RtJournal().clear();
    getDirector()->step(1.0f);
    EXPECT_EQ(RtJournal(), (std::vector<std::string>{"mark x 11"}));
}

TEST_F(RuntimeTest, QZStopAllActionsStopsAnotherNodeFromInsideASequence) {
    auto a = QZMake<RtNode>("a");
    auto b = QZMake<RtNode>("b");
    b->runAction(waitThenMark(1.0f, 2).get());
    a->runAction(QZSequence::actions({QZMake<QZWait>(0.5f).get(), QZStopAllActions::actionWithTarget(b.get()).get(),
                                      QZCall::actionWithSelectorNameAndArg("mark:", QZNum(1).get()).get()}));
    steps(40, 0.05f);
    EXPECT_EQ(a->marks, std::vector<int>{1});
    EXPECT_TRUE(b->marks.empty());
}

TEST_F(RuntimeTest, FinishAllActionsCompletesChainsThatStartNewActionsAndLeavesLoops) {
    auto n = QZMake<RtNode>("n");
    // Each mark starts the next link of the chain, as falls start falls.
    n->onMark = [raw = n.get()](int v) {
        if (v > 0) raw->runAction(waitThenMark(2.0f, v - 1).get());
    };
    n->runAction(waitThenMark(5.0f, 5).get());
    auto looping = QZMake<RtNode>("loop");
    looping->runAction(QZMake<QZRepeatForever>(QZMake<QZMoveTo>(1.0f, CGPoint{5, 5}).get()).get());
    auto mover = QZMake<RtNode>("mover");
    mover->runAction(QZEaseSineIn::actionWithAction(QZMoveTo::actionWithDuration(3.0f, {30, 40}).get()).get());
    QZActionManager::sharedManager()->finishAllActions();
    EXPECT_EQ(n->marks, (std::vector<int>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(mover->position(), (CGPoint{30, 40}));
    EXPECT_FALSE(n->hasActions());
    EXPECT_TRUE(looping->hasActions());
    EXPECT_EQ(QZActionManager::sharedManager()->runningActionCount(), 1u);
}

TEST_F(RuntimeTest, FinishAllActionsIsBoundedForAChainThatNeverEnds) {
    auto n = QZMake<RtNode>("n");
    n->onMark = [raw = n.get()](int) { raw->runAction(waitThenMark(1.0f, 1).get()); };
    n->runAction(waitThenMark(1.0f, 1).get());
    QZLogCapture log;
    QZFaultCapture faults;
    QZActionManager::sharedManager()->finishAllActions();
    EXPECT_TRUE(log.contains("finishAllActions stopped after"));
    EXPECT_EQ(faults.count(), 1u);
    EXPECT_EQ(n->marks.size(), 10000u);
}

TEST_F(RuntimeTest, FinishAllActionsFromInsideACallDoesNotFireItTwice) {
    auto n = QZMake<RtNode>("n");
    n->onMark = [](int v) {
        if (v == 1) QZActionManager::sharedManager()->finishAllActions();
    };
    n->runAction(QZSequence::actions({waitThenMark(0.1f, 1).get(), waitThenMark(0.1f, 2).get()}));
    steps(10, 0.05f);
    EXPECT_EQ(n->marks, (std::vector<int>{1, 2}));
}

TEST_F(RuntimeTest, ActionsOnPlainObjectTargetsAndTheGlobalStop) {
    auto target = QZMake<RtNode>("t");
    QZWeak<QZObject> weak(static_cast<QZObject*>(target.get()));
    QZActionManager::sharedManager()->addActionTarget(waitThenMark(0.2f, 1).get(), target.get());
    target = nullptr;  // kept by its action
    ASSERT_TRUE(weak);
    getDirector()->step(0.2f);
    EXPECT_EQ(count(RtJournal(), "mark t 1"), 1);
    EXPECT_FALSE(weak);

    auto a = QZMake<RtNode>("a");
    a->runAction(waitThenMark(0.1f, 1).get());
    a->runAction(QZMake<QZMoveTo>(1.0f, CGPoint{1, 1}).get());
    EXPECT_TRUE(QZActionManager::sharedManager()->hasActionsForTarget(a.get()));
    QZActionManager::sharedManager()->stopAllActions();
    EXPECT_EQ(QZActionManager::sharedManager()->runningActionCount(), 0u);
    getDirector()->step(1.0f);
    EXPECT_TRUE(a->marks.empty());
}

TEST_F(RuntimeTest, AnActionRunAgainWorksOnItsNewTarget) {
    // An action looks its target's node up once a run, and a sequence or an
    // eased or repeated action hands it to its parts: run again on another
    // target, every part works on that one.
    struct Case {
        const char* what;
        std::function<QZRef<QZAction>()> make;
        bool shows;
    };
    auto move = [] { return QZMake<QZMoveTo>(0.2f, CGPoint{7, 9}); };
    const Case cases[] = {
        {"a move", [&] { return QZRef<QZAction>(move()); }, false},
        {"a sequence of a show and a move",
         [&] { return QZRef<QZAction>(QZSequence::actions({QZShow::action().get(), move().get()})); }, true},
        {"a wait, a move and a show",
         [&] {
             return QZRef<QZAction>(
                 QZSequence::actions({QZMake<QZWait>(0.1f).get(), move().get(), QZShow::action().get()}));
         },
         true},
        {"an eased move after a show",
         [&] {
             return QZRef<QZAction>(
                 QZSequence::actions({QZShow::action().get(), QZEaseSineIn::actionWithAction(move().get()).get()}));
         },
         true},
        {"a repeated move", [&] { return QZRef<QZAction>(QZMake<QZRepeatForever>(move().get())); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QZRef<QZAction> action = c.make();
        auto a = QZMake<RtNode>("a");
        auto b = QZMake<RtNode>("b");
        auto plain = QZMake<QZDictionary>();
        for (QZNode* n : {a.get(), b.get()}) n->setVisible(false);
        auto runOn = [&](QZObject* target) {
            QZActionManager::sharedManager()->addActionTarget(action.get(), target);
            steps(4, 0.1f);
            QZActionManager::sharedManager()->stopAction(action.get());
        };
        runOn(a.get());
        EXPECT_EQ(a->position(), (CGPoint{7, 9}));
        a->setPosition(CGPoint{1, 1});
        runOn(plain.get());  // not a node: nothing moves
        runOn(b.get());
        EXPECT_EQ(b->position(), (CGPoint{7, 9}));
        EXPECT_EQ(a->position(), (CGPoint{1, 1}));
        EXPECT_EQ(b->visible(), c.shows);
        b->setPosition(CGPoint{2, 2});
        runOn(a.get());
        EXPECT_EQ(a->position(), (CGPoint{7, 9}));
        EXPECT_EQ(b->position(), (CGPoint{2, 2}));
    }
}

TEST_F(RuntimeTest, ShowRemoveSetStateAndCallByNameAsActions) {
    RtScene* s = show();
    auto n = QZMake<RtNode>("n");
    n->setVisible(false);
    s->addChild(n.get());
    s->addState(QZSceneState{"on", 0.0f, {}});
    n->runAction(QZSequence::actions({QZShow::action().get(), QZMake<QZWait>(0.1f).get(), QZRemove::action().get()}));
    s->runAction(QZSequence::actions({QZMake<QZWait>(0.2f).get(), QZSetState::actionWithState("on").get(),
                                      QZCall::actionWithSelectorName("popState").get()}));
    getDirector()->step(0.05f);
    EXPECT_TRUE(n->visible());
    EXPECT_EQ(n->parent(), s);
    getDirector()->step(0.05f);
    EXPECT_EQ(n->parent(), nullptr);
    QZLogCapture log;
    getDirector()->step(0.1f);
    EXPECT_EQ(s->state(), "on");
    EXPECT_TRUE(log.contains("popState"));  // nothing pushed: logged, harmless
}

TEST_F(RuntimeTest, ANodeThatKeepsItsFinishedActionsIsStillFreed) {
    RtScene* s = show();
    QZWeak<RtNode> weak;
    {
        auto n = QZMake<RtNode>("n");
        weak = n.get();
        s->addChild(n.get());
        n->kept = n->runAction(waitThenMark(0.1f, 1).get());
        s->addState(QZSceneState{"moved", 0.2f, {QZStateChange{"n", {}, {}, CGPoint{5, 5}, {}, {}, {}}}});
        s->setState("moved");
    }
    steps(10, 0.05f);
    EXPECT_EQ(weak->position(), (CGPoint{5, 5}));
    weak->removeFromParent();
    scene_ = nullptr;
    getDirector()->reset();
    EXPECT_FALSE(weak);
    EXPECT_EQ(count(RtJournal(), "dealloc scene "), 1);
}

TEST_F(RuntimeTest, SchedulerHoldsTargetsWeaklyAndIsIdempotent) {
    QZWeak<RtNode> weak;
    {
        auto n = QZMake<RtNode>("n");  // never on stage
        weak = n.get();
        n->scheduleUpdate();
        n->scheduleUpdate();
        EXPECT_TRUE(n->isUpdateScheduled());
        getDirector()->step(0.1f);
        EXPECT_EQ(n->updates, 1);
    }
    EXPECT_FALSE(weak);
    getDirector()->step(0.1f);  // the dead target is dropped, nothing runs
    EXPECT_EQ(QZScheduler::sharedScheduler()->targetCount(), 0u);

    auto m = QZMake<RtNode>("m");
    m->scheduleUpdate();
    int ticks = 0;
    QZScheduler::sharedScheduler()->schedule(m.get(), [&ticks](float) { ++ticks; }, 0.25f, "timer");
    steps(10, 0.05f);
    EXPECT_EQ(m->updates, 10);
    EXPECT_EQ(ticks, 2);
    QZScheduler::sharedScheduler()->removeAllTargets();
    EXPECT_FALSE(m->isUpdateScheduled());
    steps(10, 0.05f);
    EXPECT_EQ(m->updates, 10);
    EXPECT_EQ(ticks, 2);
}

TEST_F(RuntimeTest, FrameOrderIsInputActionsUpdateDraw) {
    RtScene* s = show();
    auto n = QZMake<RtNode>("n", CGRect{{0, 0}, {100, 100}});
    s->addChild(n.get());
    n->scheduleUpdate();
    n->runAction(QZCall::actionWithSelectorNameAndArg("mark:", QZNum(1).get()).get());
    getDirector()->pressAt({10, 10});
    RtJournal().clear();
    getDirector()->step(0.1f);
    ASSERT_EQ(RtJournal().size(), 3u);
    EXPECT_EQ(RtJournal()[0], "down n 256 10,10");
    EXPECT_EQ(RtJournal()[1], "mark n 1");
    EXPECT_EQ(RtJournal()[2], "update n");
}

}  // namespace
