// The running state of one objective of a level: what it counts ("balls" of
// a ball type, "plates", "score"; other types are carried but never
// counted), how many it needs, how many reports it has taken (preCollected,
// counted at once) and how many have arrived (collected, counted when the
// flying effect lands), and the slot that shows it.
#pragma once

#include <string>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDictionary;
class QZNumberDataSource;
class KolvTaskManager;

class KolvTask : public QZObject {
    QZ_DECLARE_CLASS(KolvTask)
public:
    // No type, ball type 0, count 0, nothing collected, no slot (-1).
    KolvTask();
    // From a saved task dictionary {"type", "ballType", "count", "collected"};
    // what it has already collected also counts as taken. Numbers outside
    // 0 .. 2^32 - 1 read as 0 (with a log line). None reads as a new task.
    explicit KolvTask(const QZDictionary* dict);
    ~KolvTask() override;

    static QZRef<KolvTask> task();
    static QZRef<KolvTask> taskWithDictionary(const QZDictionary* dict);

    // {"type", "ballType", "count", "collected"}; the type is left out when empty.
    QZRef<QZDictionary> dictionary() const;

    // Items needed; the rest data source follows.
    void setCount(unsigned count);
    // Counts a report ahead (while preCollected < count).
    void preInc();
    void preInc(unsigned n);
    // An item arrived (while collected < count). Reaching the count tells the
    // manager whose slot holds this task; a task that no slot holds (a task
    // of an earlier loading, a digest task) only counts.
    void inc();
    // n items arrived (numbers and decimal text are accepted; n <= 0 adds nothing).
    void inc(int64_t n);

    unsigned rest() const { return collected_ >= count_ ? 0 : count_ - collected_; }
    unsigned preRest() const { return preCollected_ >= count_ ? 0 : count_ - preCollected_; }
    bool isComplete() const { return collected_ >= count_; }

    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    unsigned ballType() const { return ballType_; }
    void setBallType(unsigned ballType) { ballType_ = ballType; }
    unsigned count() const { return count_; }
    unsigned collected() const { return collected_; }
    void setCollected(unsigned collected) { collected_ = collected; }
    unsigned preCollected() const { return preCollected_; }
    void setPreCollected(unsigned preCollected) { preCollected_ = preCollected; }
    int slotIndex() const { return slotIndex_; }
    void setSlotIndex(int slotIndex) { slotIndex_ = slotIndex; }
    // Shows rest(); the game binds the slot's count text to it.
    QZNumberDataSource* restDataSource() const { return restDataSource_.get(); }

    // The manager whose slot took the task (set by the manager).
    KolvTaskManager* manager() const { return manager_.get(); }
    void setManager(KolvTaskManager* manager);

    std::string description() const override;

private:
    void arrived(uint64_t n);

    std::string type_;
    unsigned ballType_ = 0;
    unsigned count_ = 0;
    unsigned preCollected_ = 0;
    unsigned collected_ = 0;
    int slotIndex_ = -1;
    QZRef<QZNumberDataSource> restDataSource_;
    QZWeak<KolvTaskManager> manager_;
};
