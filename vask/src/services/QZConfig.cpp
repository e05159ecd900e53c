/*
 * Serves configuration values from one dictionary property list, which is either found through the
 * resource manager's data paths or given by loadFromFile or setRoot. A single static Store holds
 * the root and records where it came from. root() loads lazily and reloads when the data-path
 * generation changes, but only for a root taken from the data paths. Lookups follow dotted paths
 * through nested dictionaries, and the int and float readers convert numbers or strings, reading 0
 * when a value is absent.
 */
#include "vask/services/QZConfig.h"

#include <cmath>
#include <limits>

#include "vask/core/QZLog.h"
#include "vask/core/QZPlist.h"
#include "vask/services/QZResourceManager.h"
#include "vask/core/QZValue.h"

QZ_DEFINE_CLASS(QZConfig, QZObject)
QZ_CLASS_OP(QZConfig, "valueForPath:", valueForPath)
QZ_CLASS_OP(QZConfig, "intValueForPath:", intValueForPath)
QZ_CLASS_OP(QZConfig, "floatValueForPath:", floatValueForPath)

namespace {
struct Store {
    bool loaded = false;
    // Read from the data paths (and read again when they change), or given
    // explicitly by loadFromFile / setRoot (kept until reset).
    bool fromDataPaths = false;
    // The resource manager's data-path generation at the last load, compared in root() to detect
    // changed paths.
    uint64_t generation = 0;
    QZRef<QZDictionary> root;
};

Store& store() {
    static Store s;
    return s;
}

// loadFromFile clears fromDataPaths, so the two assignments after it must come last to mark the
// root as coming from the data paths; otherwise later path changes would not trigger a reload.
QZDictionary* root() {
    Store& s = store();
    auto* rm = QZResourceManager::sharedManager();
    if (!s.loaded || (s.fromDataPaths && s.generation != rm->dataPathsGeneration())) {
        std::string path = rm->getPath(QZConfig::kFileName);
        // A missing file yields an empty dictionary, so lookups miss without searching on every
        // call; the search is tried again only when the generation changes.
        if (path.empty()) {
            QZLog("QZConfig: no configuration file %@; every value reads 0", QZConfig::kFileName);
            s.root = QZDictionary::dictionary();
            s.loaded = true;
        } else {
            QZConfig::loadFromFile(path);
        }
        s.fromDataPaths = true;
        s.generation = rm->dataPathsGeneration();
    }
    return s.root.get();
}
}  // namespace

bool QZConfig::loadFromFile(const std::string& fullPath) {
    Store& s = store();
    s.loaded = true;
    s.fromDataPaths = false;
    QZRef<QZObject> value = QZPlistReadFile(fullPath);
    // Any non-dictionary result, including an unreadable file, leaves an empty dictionary and
    // returns false.
    if (auto dict = QZCast<QZDictionary>(value)) {
        s.root = dict;
        return true;
    }
    QZLog("QZConfig: %@ is not a dictionary property list; every value reads 0", fullPath);
    s.root = QZDictionary::dictionary();
    return false;
}

void QZConfig::setRoot(QZDictionary* dict) {
    Store& s = store();
    s.loaded = true;
    s.fromDataPaths = false;
    // A null argument gives an empty dictionary, so the root is never null once loaded.
    s.root = dict ? QZRef<QZDictionary>(dict) : QZDictionary::dictionary();
}

void QZConfig::reset() {
    // Returns to the unloaded state; the next lookup reads the file from the data paths.
    store() = Store{};
}

// root() runs before the empty-path check, so even an empty path triggers loading. For
// "audio.volume", the code looks up "audio" in the root and then "volume" in that value, if it is
// a dictionary; a missing key or a non-dictionary in the middle of the path gives null.
QZRef<QZObject> QZConfig::valueForPath(const std::string& path) {
    QZObject* node = root();
    if (path.empty()) return nullptr;
    std::size_t start = 0;
    while (node) {
        auto* dict = dynamic_cast<QZDictionary*>(node);
        if (!dict) return nullptr;
        std::size_t dot = path.find('.', start);
        std::string_view key = std::string_view(path).substr(start, dot == std::string::npos ? dot : dot - start);
        node = dict->objectForKey(key);
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
    return node;
}

int QZConfig::intValueForPath(const std::string& path) {
    QZRef<QZObject> v = valueForPath(path);
    int64_t whole = 0;
    if (auto* n = dynamic_cast<QZNumber*>(v.get())) {
        // Real values are truncated toward zero (2.9 becomes 2, -2.9 becomes -2) and clamped to
        // the int64 range. The >= is needed because int64 max converted to double rounds up to
        // 2^63, which no int64 can hold.
        if (n->isReal()) {
            double d = n->doubleValue();
            if (!std::isfinite(d)) {
                QZLog("QZConfig: %@ is not a finite number; reads 0", path);
                return 0;
            }
            d = std::trunc(d);
            if (d < static_cast<double>(std::numeric_limits<int64_t>::min()) ||
                d >= static_cast<double>(std::numeric_limits<int64_t>::max()))
                whole = d < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
            else
                whole = static_cast<int64_t>(d);
        } else {
            whole = n->int64Value();
        }
    } else if (auto* s = dynamic_cast<QZString*>(v.get())) {
        whole = s->int64Value();
    } else {
        return 0;
    }
    // The value is then clamped to int, so 3000000000 reads 2147483647 and a log line is written.
    if (whole > std::numeric_limits<int>::max() || whole < std::numeric_limits<int>::min()) {
        QZLog("QZConfig: %@ = %@ does not fit a 32-bit number; limited", path, v);
        return whole < 0 ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return static_cast<int>(whole);
}

// No range or finiteness checks are made here; anything that is neither a number nor a string
// reads 0.
float QZConfig::floatValueForPath(const std::string& path) {
    QZRef<QZObject> v = valueForPath(path);
    if (auto* n = dynamic_cast<QZNumber*>(v.get())) return n->floatValue();
    if (auto* s = dynamic_cast<QZString*>(v.get())) return s->floatValue();
    return 0.0f;
}
