/*
 * Reads and writes one objective of a level file and publishes its count through a number data
 * source. The dictionary constructor builds on the default one, so the data source exists before
 * the count is set. `dictionary()` writes the three fields back in the same layout. The count is
 * kept twice: `count_` holds the value from the file, and the data source shows it. `setCount`
 * changes only the field, and `reset` copies it into the data source again.
 */
#include "KolvLevelObjective.h"

#include <cstdint>
#include <limits>

#include "vask/core/QZDataSource.h"
#include "vask/core/QZFormat.h"
#include "vask/core/QZLog.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(KolvLevelObjective, QZObject)

namespace {
// An unsigned field of the objective's dictionary: 0 when absent; a value
// that does not fit an unsigned (negative or too large) is logged and read 0.
unsigned readUnsigned(const QZDictionary* dict, const char* key) {
    // An absent key gives 0 without a log entry. A present value below 0 or above the unsigned
    // maximum is logged and also gives 0; for example, -1 reads as 0.
    if (!dict->hasKey(key)) return 0;
    int64_t v = dict->int64ForKey(key, 0);
    if (v < 0 || v > static_cast<int64_t>(std::numeric_limits<unsigned>::max())) {
        QZLog("level objective: \"%@\" value %li is out of range, read as 0", key, v);
        return 0;
    }
    return static_cast<unsigned>(v);
}
}  // namespace

KolvLevelObjective::KolvLevelObjective() : countDataSource_(QZMake<QZNumberDataSource>()) {}

// Delegating first creates the count data source that the last line writes to; a null dictionary
// leaves the plain default objective.
KolvLevelObjective::KolvLevelObjective(const QZDictionary* dict) : KolvLevelObjective() {
    if (!dict) return;
    // When stringForKey gives nothing for "type", the type stays empty.
    if (const QZString* type = dict->stringForKey("type")) type_ = type->str();
    ballType_ = readUnsigned(dict, "ballType");
    count_ = readUnsigned(dict, "count");
    countDataSource_->setUnsignedInt(count_);
}

KolvLevelObjective::~KolvLevelObjective() = default;

QZRef<KolvLevelObjective> KolvLevelObjective::objective() { return QZMake<KolvLevelObjective>(); }

QZRef<KolvLevelObjective> KolvLevelObjective::objectiveWithDictionary(const QZDictionary* dict) {
    return QZMake<KolvLevelObjective>(dict);
}

QZRef<QZDictionary> KolvLevelObjective::dictionary() const {
    QZRef<QZDictionary> d = QZDictionary::dictionary();
    // An empty type is left out, so reading the dictionary back gives an empty type again.
    if (!type_.empty()) d->setString("type", type_);
    d->setInt("ballType", ballType_);
    d->setInt("count", count_);
    return d;
}

// Needed after setCount, because until then the data source still shows the earlier count.
void KolvLevelObjective::reset() { countDataSource_->setUnsignedInt(count_); }

QZRef<QZNumberDataSource> KolvLevelObjective::countDataSource() const { return countDataSource_; }

std::string KolvLevelObjective::description() const {
    return QZFormat("<KolvLevelObjective %@ ballType %u count %u>", type_, ballType_, count_);
}
