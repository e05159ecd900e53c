/*
 * Implements the value types (strings, numbers, raw bytes, dates, arrays and key-sorted
 * dictionaries) with their conversions between text and numbers and their printed descriptions. It
 * also provides two whole-tree helpers, QZValueDeepCopy and QZValueEquals, which recurse through
 * arrays and dictionaries. Arrays hold their items by reference and ignore null inserts.
 * Dictionaries keep their entries in one vector sorted by unique key, look keys up by binary
 * search, and treat a null value as removal of the key.
 */
#include "vask/core/QZValue.h"

#include "vask/core/QZLog.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

QZ_DEFINE_CLASS(QZString, QZObject)
QZ_DEFINE_CLASS(QZNumber, QZObject)
QZ_DEFINE_CLASS(QZData, QZObject)
QZ_DEFINE_CLASS(QZDate, QZObject)
QZ_DEFINE_CLASS(QZArray, QZObject)
QZ_DEFINE_CLASS(QZDictionary, QZObject)

// ---- QZString ---------------------------------------------------------------

int64_t QZString::int64Value() const {
    errno = 0;
    // Parses base 10 and allows leading blanks, stopping at the first non-digit: "12abc" gives 12
    // and "abc" gives 0. Out-of-range text clamps to the long long limits.
    long long v = std::strtoll(str_.c_str(), nullptr, 10);
    return static_cast<int64_t>(v);
}

double QZString::doubleValue() const {
    double d = std::strtod(str_.c_str(), nullptr);
    // "inf", "nan" and overflowing text such as "1e999" all read as 0.
    return std::isfinite(d) ? d : 0.0;
}

bool QZString::boolValue() const {
    const char* p = str_.c_str();
    while (*p == ' ' || *p == '\t') ++p;
    char c = *p;
    // Only the first non-blank letter is looked at, so "yes" and "true" are true. Otherwise the
    // integer reading decides: "2" is true, while "no" and "0.5" are false.
    if (c == 'Y' || c == 'y' || c == 'T' || c == 't') return true;
    return int64Value() != 0;
}

// ---- QZNumber ---------------------------------------------------------------

QZRef<QZNumber> QZNumber::numberWithBool(bool b) {
    auto n = QZMake<QZNumber>();
    n->kind_ = Kind::Bool;
    // Bools and integers both live in i_; only reals use d_.
    n->i_ = b ? 1 : 0;
    return n;
}

QZRef<QZNumber> QZNumber::numberWithInt(int64_t i) {
    auto n = QZMake<QZNumber>();
    n->kind_ = Kind::Integer;
    n->i_ = i;
    return n;
}

QZRef<QZNumber> QZNumber::numberWithDouble(double d) {
    auto n = QZMake<QZNumber>();
    n->kind_ = Kind::Real;
    n->d_ = d;
    return n;
}

bool QZNumber::boolValue() const { return kind_ == Kind::Real ? d_ != 0.0 : i_ != 0; }

int64_t QZNumber::int64Value() const {
    if (kind_ != Kind::Real) return i_;
    // Saturate instead of converting an out-of-range real (undefined).
    if (!std::isfinite(d_)) return 0;
    // These bounds sit just inside the int64 range, so the cast below never sees a value it cannot
    // hold. In range the cast truncates toward zero, so 2.7 gives 2 and -2.7 gives -2.
    if (d_ >= 9.2e18) return INT64_MAX;
    if (d_ <= -9.2e18) return INT64_MIN;
    return static_cast<int64_t>(d_);
}

double QZNumber::doubleValue() const { return kind_ == Kind::Real ? d_ : static_cast<double>(i_); }

std::string QZNumber::description() const {
    char buf[64];
    switch (kind_) {
        case Kind::Bool: return i_ ? "1" : "0";
        case Kind::Integer: std::snprintf(buf, sizeof buf, "%" PRId64, i_); return buf;
        // %.17g prints enough digits to read the same double back, so 0.1 prints as
        // 0.10000000000000001.
        case Kind::Real: std::snprintf(buf, sizeof buf, "%.17g", d_); return buf;
    }
    return {};
}

// ---- QZData / QZDate --------------------------------------------------------

std::string QZData::description() const {
    static const char* hex = "0123456789abcdef";
    std::string s = "<";
    for (std::size_t i = 0; i < bytes_.size(); ++i) {
        // Bytes print as lowercase hex in groups of four, so 01 02 03 04 05 gives <01020304 05>.
        if (i && i % 4 == 0) s.push_back(' ');
        s.push_back(hex[bytes_[i] >> 4]);
        s.push_back(hex[bytes_[i] & 15]);
    }
    s.push_back('>');
    return s;
}

std::string QZDate::iso8601() const {
    std::time_t t = static_cast<std::time_t>(t_);
    std::tm tm{};
    // Uses UTC, so 0 seconds prints 1970-01-01T00:00:00Z whatever the local zone.
    gmtime_r(&t, &tm);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

// Counts days from 1970-01-01 to a Gregorian date, counting years from March so that leap days
// fall at the end of a year; dates before 1970 give negative values. Tracing 1970-01-01: y becomes
// 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
static int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

bool QZDate::parseIso8601(std::string_view text, int64_t& out) {
    // YYYY-MM-DDTHH:MM:SSZ
    if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
        text[16] != ':' || text[19] != 'Z')
        return false;
    // Reads len digits at pos into v and fails on any non-digit, so signs and blanks are refused.
    auto num = [&](std::size_t pos, std::size_t len, int& v) {
        v = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, s;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, s))
        return false;
    // Seconds may reach 60. For example, 2000-01-01T00:00:00Z gives 10957 days * 86400 =
    // 946684800.
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) return false;
    out = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + s;
    return true;
}

// ---- QZArray ----------------------------------------------------------------

void QZArray::insertObjectAtIndex(QZObject* o, std::size_t i) {
    // Null is ignored, and an index past the end appends.
    if (!o) return;
    if (i > items_.size()) i = items_.size();
    items_.insert(items_.begin() + static_cast<long>(i), QZRef<QZObject>(o));
}

void QZArray::removeObjectAtIndex(std::size_t i) {
    if (i < items_.size()) items_.erase(items_.begin() + static_cast<long>(i));
}

void QZArray::replaceObjectAtIndex(std::size_t i, QZObject* o) {
    // Out-of-range indexes and null objects leave the array unchanged.
    if (i < items_.size() && o) items_[i] = o;
}

void QZArray::removeObject(QZObject* o) {
    QZRef<QZObject> keep(o);  // the caller's object survives its removal
    // Removes every occurrence, compared by identity. Walking from the end keeps the indexes still
    // to visit in place after each erase.
    for (std::size_t i = items_.size(); i-- > 0;)
        if (items_[i].get() == o) items_.erase(items_.begin() + static_cast<long>(i));
}

// Compares by identity, not by QZValueEquals, so an equal but distinct object gives -1.
long QZArray::indexOfObject(const QZObject* o) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == o) return static_cast<long>(i);
    return -1;
}

std::string QZArray::description() const {
    std::string s = "(";
    for (std::size_t i = 0; i < items_.size(); ++i) {
        s += i ? ", " : "";
        s += items_[i]->description();
    }
    return s + ")";
}

// ---- QZDictionary -------------------------------------------------------------

namespace {
// The first entry whose key is not before key.
template <class Entries>
auto firstNotBefore(Entries& entries, std::string_view key) {
    // Entries are sorted by key, so this binary search finds where key is or would go.
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& entry, std::string_view k) { return entry.first < k; });
}
}  // namespace

QZObject* QZDictionary::objectForKey(std::string_view key) const {
    auto it = firstNotBefore(map_, key);
    // Absent keys give null.
    return it != map_.end() && it->first == key ? it->second.get() : nullptr;
}

// An object let go is released only once the entries are in order again, so
// that whatever its release does to this dictionary finds them whole.
void QZDictionary::setObjectForKey(QZObject* o, std::string_view key) {
    if (!o) {
        removeObjectForKey(key);
        return;
    }
    // Keys often come in order (files are written that way): one after the
    // last goes in with one comparison.
    if (map_.empty() || map_.back().first < key) {
        map_.emplace_back(std::string(key), QZRef<QZObject>(o));
        return;
    }
    auto it = firstNotBefore(map_, key);
    if (it != map_.end() && it->first == key) {
        // The old value is held in old until the function returns, after the new value is stored.
        QZRef<QZObject> old = std::move(it->second);
        it->second = o;
    } else {
        // Inserting at the found position keeps the keys sorted and unique.
        map_.emplace(it, std::string(key), QZRef<QZObject>(o));
    }
}

void QZDictionary::removeObjectForKey(std::string_view key) {
    auto it = firstNotBefore(map_, key);
    if (it == map_.end() || it->first != key) return;
    QZRef<QZObject> old = std::move(it->second);
    map_.erase(it);
}

void QZDictionary::removeAllObjects() {
    // The entries are swapped out first, so map_ is already empty while their objects are
    // released.
    Map old;
    old.swap(map_);
}

std::vector<std::string> QZDictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(map_.size());
    for (auto& [k, v] : map_) keys.push_back(k);
    return keys;
}

// Numbers and strings convert; a missing key or any other type gives def. A string "abc" gives 0,
// not def.
int64_t QZDictionary::int64ForKey(std::string_view key, int64_t def) const {
    QZObject* o = objectForKey(key);
    if (auto* n = dynamic_cast<QZNumber*>(o)) return n->int64Value();
    if (auto* s = dynamic_cast<QZString*>(o)) return s->int64Value();
    return def;
}

double QZDictionary::doubleForKey(std::string_view key, double def) const {
    QZObject* o = objectForKey(key);
    if (auto* n = dynamic_cast<QZNumber*>(o)) return n->doubleValue();
    if (auto* s = dynamic_cast<QZString*>(o)) return s->doubleValue();
    return def;
}

bool QZDictionary::boolForKey(std::string_view key, bool def) const {
    QZObject* o = objectForKey(key);
    if (auto* n = dynamic_cast<QZNumber*>(o)) return n->boolValue();
    if (auto* s = dynamic_cast<QZString*>(o)) return s->boolValue();
    return def;
}

std::string QZDictionary::textForKey(std::string_view key, std::string def) const {
    QZObject* o = objectForKey(key);
    if (auto* s = dynamic_cast<QZString*>(o)) return s->str();
    // Numbers come back as their description, so a real 1.5 comes back as "1.5".
    if (auto* n = dynamic_cast<QZNumber*>(o)) return n->description();
    return def;
}

// Each setter boxes its value and goes through setObjectForKey, replacing any entry with that key.
void QZDictionary::setString(std::string_view key, std::string value) { setObjectForKey(QZStr(std::move(value)), key); }
void QZDictionary::setInt(std::string_view key, int64_t value) { setObjectForKey(QZNum(value), key); }
void QZDictionary::setDouble(std::string_view key, double value) { setObjectForKey(QZNumD(value), key); }
void QZDictionary::setBool(std::string_view key, bool value) { setObjectForKey(QZBool(value), key); }

std::string QZDictionary::description() const {
    std::string s = "{";
    bool first = true;
    for (auto& [k, v] : map_) {
        s += first ? "" : "; ";
        first = false;
        s += k + " = " + v->description();
    }
    return s + "}";
}

// ---- copies and equality ------------------------------------------------------

QZRef<QZObject> QZValueDeepCopy(const QZObject* v) {
    // Strings, bytes, arrays and dictionaries are rebuilt level by level. Every other type is
    // shared with the source, so the copy holds the same number and date objects.
    if (!v) return nullptr;
    if (auto* s = dynamic_cast<const QZString*>(v)) return QZStr(s->str());
    if (auto* d = dynamic_cast<const QZData*>(v)) return QZMake<QZData>(d->bytes());
    if (auto* a = dynamic_cast<const QZArray*>(v)) {
        auto out = QZArray::array();
        for (auto& item : a->items()) out->addObject(QZValueDeepCopy(item.get()));
        return out;
    }
    if (auto* d = dynamic_cast<const QZDictionary*>(v)) {
        auto out = QZDictionary::dictionary();
        // Entries are read in key order, so each insertion takes setObjectForKey's append path.
        for (auto& [k, item] : d->entries()) out->setObjectForKey(QZValueDeepCopy(item.get()), k);
        return out;
    }
    return QZRef<QZObject>(const_cast<QZObject*>(v));  // immutable: numbers, dates, others
}

std::vector<std::string> QZArrayTexts(const QZArray* array, std::string_view what) {
    std::vector<std::string> out;
    if (!array) return out;
    for (const auto& item : array->items()) {
        // Only strings are kept; each other entry is logged under the label what and dropped.
        if (auto* s = dynamic_cast<const QZString*>(item.get()))
            out.push_back(s->str());
        else
            QZLog("%@: skipping an entry that is not text: %@", what, item);
    }
    return out;
}

bool QZValueEquals(const QZObject* a, const QZObject* b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (auto* x = dynamic_cast<const QZString*>(a)) {
        auto* y = dynamic_cast<const QZString*>(b);
        return y && x->str() == y->str();
    }
    if (auto* x = dynamic_cast<const QZNumber*>(a)) {
        auto* y = dynamic_cast<const QZNumber*>(b);
        // A bool never equals a number: YES and 1 differ.
        if (!y || x->isBool() != y->isBool()) return false;
        // If either side is real, both compare as doubles, so 1 equals 1.0. Two integers compare
        // exactly as int64, which avoids double rounding of large values.
        if (x->isReal() || y->isReal()) return x->doubleValue() == y->doubleValue();
        return x->int64Value() == y->int64Value();
    }
    if (auto* x = dynamic_cast<const QZData*>(a)) {
        auto* y = dynamic_cast<const QZData*>(b);
        return y && x->bytes() == y->bytes();
    }
    if (auto* x = dynamic_cast<const QZDate*>(a)) {
        auto* y = dynamic_cast<const QZDate*>(b);
        return y && x->secondsSince1970() == y->secondsSince1970();
    }
    if (auto* x = dynamic_cast<const QZArray*>(a)) {
        auto* y = dynamic_cast<const QZArray*>(b);
        // Arrays compare item by item, in order.
        if (!y || x->count() != y->count()) return false;
        for (std::size_t i = 0; i < x->count(); ++i)
            if (!QZValueEquals(x->objectAtIndex(i), y->objectAtIndex(i))) return false;
        return true;
    }
    if (auto* x = dynamic_cast<const QZDictionary*>(a)) {
        auto* y = dynamic_cast<const QZDictionary*>(b);
        if (!y || x->count() != y->count()) return false;
        // Because the counts match, checking each key of x in y covers both dictionaries; a key
        // missing from y gives null and fails.
        for (auto& [k, v] : x->entries())
            if (!QZValueEquals(v.get(), y->objectForKey(k))) return false;
        return true;
    }
    // Any other type equals only itself, which the identity test above already caught.
    return false;
}
