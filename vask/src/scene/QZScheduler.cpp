#include "vask/scene/QZScheduler.h"

#include <algorithm>
#include <limits>

#include "vask/scene/QZAction.h"
#include "vask/scene/QZNode.h"

QZ_DEFINE_CLASS(QZScheduler, QZObject)
QZ_SHARED_INSTANCE(QZScheduler, sharedScheduler)

namespace {
constexpr double kTimeEpsilon = QZActionInterval::kTimeEpsilon;
}  // namespace

QZScheduler* QZScheduler::sharedScheduler() {
    static QZScheduler* s = [] {
        auto* sch = new QZScheduler;
        sch->retain();  // never freed
        sch->nodesUnscheduleThemselves_ = true;  // see ~QZNode
        return sch;
    }();
    return s;
}

uint32_t QZScheduler::firstOf(const QZObject* target) const {
    const uint32_t* first = chains_.find(target);
    return first ? *first : kNoEntry;
}

uint32_t& QZScheduler::chainOf(const QZObject* target) { return chains_.findOrAdd(target, kNoEntry); }

void QZScheduler::rebuildChains(std::size_t places) {
    chains_.clear(places);
    for (uint32_t i = 0; i < entries_.size(); ++i) {
        if (!entries_[i].raw) continue;
        uint32_t& first = chainOf(entries_[i].raw);
        entries_[i].nextOfTarget = first;
        first = i;
    }
}

long QZScheduler::find(const QZObject* target, bool nodeUpdate, const std::string& key) const {
    // One live entry at most matches: another with the same raw target is
    // dead, or its target is gone (a new object made where a freed one was).
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget) {
        const Entry& e = entries_[i];
        if (!e.dead && e.nodeUpdate == nodeUpdate && e.key == key && e.live()) return static_cast<long>(i);
    }
    return -1;
}

QZScheduler::Entry& QZScheduler::add(QZObject* target, bool nodeUpdate) {
    uint32_t& first = chainOf(target);
    const auto i = static_cast<uint32_t>(entries_.size());
    Entry& e = entries_.emplace_back();
    e.raw = target;
    e.nodeUpdate = nodeUpdate;
    // A node tells the shared scheduler when it goes (its destructor
    // unschedules it): its update needs no weak hold.
    e.heldByRaw = nodeUpdate && nodesUnscheduleThemselves_;
    if (!e.heldByRaw) e.target = target;
    e.nextOfTarget = first;
    first = i;
    if (!nodeUpdate) ++callbacks_;
    return e;
}

void QZScheduler::kill(uint32_t i) {
    Entry& e = entries_[i];
    if (e.dead) return;
    e.dead = true;
    if (!e.nodeUpdate) --callbacks_;
    dying_.push_back(i);
}

void QZScheduler::scheduleUpdateForTarget(QZNode* node, bool keptThroughRemoveAll) {
    if (!node) return;
    if (long i = find(node, true, {}); i >= 0) {
        entries_[static_cast<std::size_t>(i)].kept |= keptThroughRemoveAll;
        return;
    }
    add(node, true).kept = keptThroughRemoveAll;
}

void QZScheduler::schedule(QZObject* target, std::function<void(float)> fn, float interval, std::string key) {
    if (!target || !fn) return;
    long i = find(target, false, key);
    if (i >= 0) {
        // The replaced call dies last: its captures may unschedule on
        // destruction, and a purge may renumber the list.
        Entry& e = entries_[static_cast<std::size_t>(i)];
        e.interval = interval;
        std::swap(e.fn, fn);
        return;
    }
    Entry& e = add(target, false);
    e.key = std::move(key);
    e.fn = std::move(fn);
    e.interval = interval;
}

void QZScheduler::unscheduleUpdateForTarget(const QZObject* target) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget)
        if (entries_[i].nodeUpdate) kill(i);
    if (!updating_) purge();
}

void QZScheduler::unschedule(const QZObject* target, const std::string& key) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget)
        if (!entries_[i].nodeUpdate && entries_[i].key == key) kill(i);
    if (!updating_) purge();
}

void QZScheduler::unscheduleAllForTarget(const QZObject* target) {
    for (uint32_t i = firstOf(target); i != kNoEntry; i = entries_[i].nextOfTarget) kill(i);
    if (!updating_) purge();
}

bool QZScheduler::isScheduled(const QZObject* target, const std::string& key) const {
    return find(target, false, key) >= 0;
}

bool QZScheduler::isUpdateScheduled(const QZObject* target) const { return find(target, true, {}) >= 0; }

void QZScheduler::removeAllTargets() {
    // Effects and flights are spared: emptied here they would stay on
    // screen for good, never reaching the end that removes them.
    for (uint32_t i = 0; i < entries_.size(); ++i)
        if (!entries_[i].kept) kill(i);
    if (!updating_) purge();
}

std::size_t QZScheduler::targetCount() const {
    return static_cast<std::size_t>(
        std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.dead && e.live(); }));
}

void QZScheduler::purge() {
    // A call whose target is gone goes now with the dead (its captures are
    // let go at the first purge). A node update holds nothing more than its
    // target: it goes when its node does, or at the next update.
    if (callbacks_ > 0)
        for (uint32_t i = 0; i < entries_.size(); ++i)
            if (!entries_[i].dead && !entries_[i].live()) kill(i);
    if (dying_.empty()) return;
    // Calls die after the list is consistent (their captures may
    // unschedule on destruction), in list order.
    std::vector<std::function<void(float)>> calls = std::move(spareCalls_);
    calls.clear();
    if (!std::is_sorted(dying_.begin(), dying_.end())) std::sort(dying_.begin(), dying_.end());
    for (uint32_t i : dying_) {
        Entry& e = entries_[i];
        uint32_t* first = chains_.find(e.raw);  // a linked entry's chain is there
        uint32_t* link = first;
        while (*link != i) link = &entries_[*link].nextOfTarget;
        *link = e.nextOfTarget;
        if (*first == kNoEntry) chains_.erase(e.raw);
        e.nextOfTarget = kNoEntry;
        e.raw = nullptr;
        e.target = nullptr;
        e.key.clear();
        if (e.fn) calls.push_back(std::move(e.fn));
        e.fn = nullptr;
    }
    letGo_ += dying_.size();
    dying_.clear();
    // The list closes up once half of it is dead: each entry is moved a
    // bounded number of times on average.
    if (letGo_ >= 32 && 2 * letGo_ >= entries_.size()) closeUp();
    calls.clear();
    if (calls.capacity() > spareCalls_.capacity()) spareCalls_ = std::move(calls);
}

void QZScheduler::closeUp() {
    std::size_t w = 0;
    for (std::size_t r = 0; r < entries_.size(); ++r) {
        if (entries_[r].dead) continue;
        if (w != r) entries_[w] = std::move(entries_[r]);
        ++w;
    }
    entries_.resize(w);
    letGo_ = 0;
    // The places are renumbered; the table keeps its size unless it is far
    // too large (a burst of targets has gone), so that it does not grow
    // again at the next burst.
    const std::size_t places = QZPointerTable<uint32_t>::placesFor(w);
    rebuildChains(chains_.places() >= places && chains_.places() <= 8 * places ? chains_.places() : places);
}

// One call of the update: it counts as changing what is drawn unless it
// says otherwise.
struct QZScheduler::Call {
    Call(QZScheduler& s, std::size_t entry) : s(s), entry(entry), outerQuiet(s.quietCall_), outerWaits(s.waitingCall_) {
        s.quietCall_ = s.waitingCall_ = false;
        ++s.callDepth_;
    }
    ~Call() {
        --s.callDepth_;
        if (!s.quietCall_) ++s.changingCalls_;
        s.entries_[entry].waits = s.quietCall_ && s.waitingCall_;
        s.quietCall_ = outerQuiet;
        s.waitingCall_ = outerWaits;
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    QZScheduler& s;
    std::size_t entry;
    bool outerQuiet, outerWaits;
};

void QZScheduler::callChangedNothing() {
    if (callDepth_ > 0) quietCall_ = true;
}

void QZScheduler::callWaitsForChange() {
    if (callDepth_ > 0) quietCall_ = waitingCall_ = true;
}

double QZScheduler::secondsToNextCall() const {
    double next = std::numeric_limits<double>::infinity();
    for (const Entry& e : entries_) {
        if (e.dead || e.waits || !e.live()) continue;
        if (e.nodeUpdate || e.interval <= 0) return 0.0;
        next = std::min(next, std::max(0.0, e.interval - e.elapsed));
    }
    return next;
}

void QZScheduler::update(float dt) {
    if (++updating_ == 1) changingCalls_ = 0;
    std::size_t n = entries_.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (entries_[i].dead) continue;
        QZObject* obj = entries_[i].live();
        if (!obj) {
            kill(static_cast<uint32_t>(i));
            continue;
        }
        QZRef<QZObject> t(obj);
        if (entries_[i].nodeUpdate) {
            Call call(*this, i);
            static_cast<QZNode*>(t.get())->update(dt);
            continue;
        }
        float arg = dt;
        if (entries_[i].interval > 0) {
            entries_[i].elapsed += dt;
            if (entries_[i].elapsed + kTimeEpsilon < entries_[i].interval) continue;
            entries_[i].elapsed -= entries_[i].interval;
            arg = entries_[i].interval;
        }
        std::function<void(float)> fn = entries_[i].fn;
        Call call(*this, i);
        fn(arg);
    }
    --updating_;
    if (!updating_) purge();
}
