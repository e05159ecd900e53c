// One objective of a level as its level file states it: remove balls of one
// type, clear plate levels or reach a score.
//
// In the level file's "objectives" array an objective is a dictionary
// {"type": "balls" | "plates" | "score" | "all_plates", "ballType": unsigned,
//  "count": unsigned}; a missing "ballType" or "count" reads as 0.
#pragma once

#include <string>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"
#include "vask/core/QZValue.h"

class KolvLevelObjective : public QZObject {
    QZ_DECLARE_CLASS(KolvLevelObjective)
public:
    // No type, ball type 0, count 0, and a fresh count data source.
    KolvLevelObjective();
    // The objective read from its level-file dictionary (none reads as a new
    // objective); the count data source shows the count at once.
    explicit KolvLevelObjective(const QZDictionary* dict);
    ~KolvLevelObjective() override;

    static QZRef<KolvLevelObjective> objective();
    static QZRef<KolvLevelObjective> objectiveWithDictionary(const QZDictionary* dict);

    // {"type", "ballType", "count"}, the two numbers as integers. An objective
    // without a type leaves "type" out.
    QZRef<QZDictionary> dictionary() const;
    // Publishes the count in the count data source.
    void reset();

    // Empty when the objective has no type.
    const std::string& type() const { return type_; }
    void setType(std::string type) { type_ = std::move(type); }
    unsigned ballType() const { return ballType_; }
    void setBallType(unsigned ballType) { ballType_ = ballType; }
    unsigned count() const { return count_; }
    // Stores the count only; the data source follows on reset.
    void setCount(unsigned count) { count_ = count; }
    QZRef<QZNumberDataSource> countDataSource() const;

    std::string description() const override;

private:
    std::string type_;
    unsigned ballType_ = 0;
    unsigned count_ = 0;
    QZRef<QZNumberDataSource> countDataSource_;
};
