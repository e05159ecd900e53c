/*
 * Builds tasks either fresh or from saved dictionaries and writes them back out. Reports are
 * counted ahead in preCollected, and arrivals are counted in collected, which the rest data source
 * follows. On the arrival that reaches the count, the task tells its manager. Every count
 * saturates at 2^32 - 1 instead of wrapping. The manager is held weakly and is checked through its
 * slot before it is told.
 */
#include "KolvTask.h"

#include <algorithm>
#include <cstdint>

#include "KolvTaskManager.h"
#include "vask/core/QZDataSource.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvTask, QZObject)
// The delayed counts reach the task by name.
QZ_OP_OF_TYPE(KolvTask, "inc", inc, void())
QZ_OP_OF_TYPE(KolvTask, "inc:", inc, void(int64_t))

namespace {
// An unsigned 32-bit field of a saved task; 0 (with a log line) when out of range.
unsigned savedCount(const QZDictionary* dict, const char* key) {
    // Read as 64 bits so that a negative or too large saved number can be caught before it is
    // narrowed; a missing key gives 0.
    const int64_t v = dict->int64ForKey(key, 0);
    if (v < 0 || v > static_cast<int64_t>(UINT32_MAX)) {
        QZLog("KolvTask: saved \"%@\" %@ is out of range, read as 0", key, v);
        return 0;
    }
    return static_cast<unsigned>(v);
}

unsigned addCapped(unsigned a, uint64_t b) {
    // Adds in 64 bits, then clamps; for example, a = 4294967290 and b = 10 gives 4294967295.
    return static_cast<unsigned>(std::min<uint64_t>(static_cast<uint64_t>(a) + b, UINT32_MAX));
}
}  // namespace

KolvTask::KolvTask() : restDataSource_(QZMake<QZNumberDataSource>()) {}

KolvTask::KolvTask(const QZDictionary* dict) : KolvTask() {
    if (!dict) return;
    if (const QZString* t = dict->stringForKey("type")) type_ = t->str();
    ballType_ = savedCount(dict, "ballType");
    count_ = savedCount(dict, "count");
    collected_ = savedCount(dict, "collected");
    // Items already collected have already had their reports, so preRest starts equal to rest.
    preCollected_ = collected_;
    // Set here because count and collected were written directly, not through setCount.
    restDataSource_->setUnsignedInt(rest());
}

KolvTask::~KolvTask() = default;

QZRef<KolvTask> KolvTask::task() { return QZMake<KolvTask>(); }

QZRef<KolvTask> KolvTask::taskWithDictionary(const QZDictionary* dict) { return QZMake<KolvTask>(dict); }

QZRef<QZDictionary> KolvTask::dictionary() const {
    auto d = QZDictionary::dictionary();
    if (!type_.empty()) d->setString("type", type_);
    d->setInt("ballType", ballType_);
    d->setInt("count", count_);
    d->setInt("collected", collected_);
    return d;
}

void KolvTask::setCount(unsigned count) {
    count_ = count;
    restDataSource_->setUnsignedInt(rest());
}

void KolvTask::preInc() {
    // Counting stops once taken reaches count; preInc(n) may step past count, and preRest clamps
    // that to 0.
    if (preCollected_ < count_) preCollected_ = addCapped(preCollected_, 1);
}

void KolvTask::preInc(unsigned n) {
    if (preCollected_ < count_) preCollected_ = addCapped(preCollected_, n);
}

void KolvTask::inc() { arrived(1); }

void KolvTask::inc(int64_t n) {
    // Zero and negative amounts are dropped before the cast to unsigned.
    if (n <= 0) return;
    arrived(static_cast<uint64_t>(n));
}

void KolvTask::arrived(uint64_t n) {
    // A task that is already complete neither counts further nor tells the manager again.
    if (collected_ >= count_) return;
    collected_ = addCapped(collected_, n);
    restDataSource_->setUnsignedInt(rest());
    if (collected_ < count_) return;
    // If the manager is gone, the arrival only counts.
    QZRef<KolvTaskManager> manager = manager_.lock();
    // The slot must still hold this very task; a task whose slot was emptied, or given to another
    // task, does not set victory there.
    if (manager && slotIndex_ >= 0 && manager->taskAtSlot(static_cast<unsigned>(slotIndex_)) == this)
        manager->setVictoryOnSlot(static_cast<unsigned>(slotIndex_));
}

void KolvTask::setManager(KolvTaskManager* manager) { manager_ = manager; }

std::string KolvTask::description() const {
    return QZFormat("<KolvTask %@ %i %i/%i (taken %i) slot %i>", type_, ballType_, collected_, count_, preCollected_,
                    slotIndex_);
}
