// What the task manager tells the screen that shows its slots (the game
// scene): the effects of collected items and the slots' changes.
#pragma once

#include "vask/core/QZGeometry.h"
#include "vask/scene/QZNode.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class KolvTask;

class KolvTaskManagerDelegate : public QZObject {
    QZ_DECLARE_CLASS(KolvTaskManagerDelegate)
public:
    // A slotted task took a report from the cell (a board cell node): the
    // effect that flies from the cell to the task's slot, or none. Its QZFly
    // child, when it has one, is aimed and restarted by the manager, and the
    // task counts the item when the flight ends.
    virtual QZRef<QZNode> startRemoveEffectForTaskAtCell(KolvTask* task, QZNode* cell) = 0;
    // Where the effect of a report taken at this slot flies (scene coordinates).
    virtual CGPoint taskAbsoluteDestinationForSlot(unsigned slot) = 0;
    // The task reached its count (or came back complete from a saved game).
    virtual void taskCompletedAtSlot(KolvTask* task, unsigned slot) = 0;
    // The task entered the slot (also when restored from a saved game).
    virtual void taskAppearedAtSlot(KolvTask* task, unsigned slot) = 0;
    // The slot is to be shown empty.
    virtual void clearTaskSlot(unsigned slot) = 0;
};
