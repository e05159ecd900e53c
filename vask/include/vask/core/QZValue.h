// Values of the engine: strings, numbers, data, dates, arrays and
// dictionaries. All are objects with reference semantics: an edit through one
// holder is seen by every holder (user-record options and level data are
// edited in place). QZValueDeepCopy gives an independent, editable copy.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

// A mutable UTF-8 string.
class QZString : public QZObject {
    QZ_DECLARE_CLASS(QZString)
public:
    QZString() = default;
    explicit QZString(std::string s) : str_(std::move(s)) {}
    static QZRef<QZString> stringWithString(std::string s) { return QZMake<QZString>(std::move(s)); }

    const std::string& str() const { return str_; }
    const char* c_str() const { return str_.c_str(); }
    void setString(std::string s) { str_ = std::move(s); }
    void appendString(std::string_view s) { str_.append(s); }
    bool isEmpty() const { return str_.empty(); }
    std::size_t length() const { return str_.size(); }
    // Leading decimal integer / real of the text, 0 when there is none.
    int64_t int64Value() const;
    int intValue() const { return static_cast<int>(int64Value()); }
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }
    bool boolValue() const;

    std::string description() const override { return str_; }

private:
    std::string str_;
};

// A number that keeps boolean, integer (signed 64-bit) and real apart.
class QZNumber : public QZObject {
    QZ_DECLARE_CLASS(QZNumber)
public:
    enum class Kind { Bool, Integer, Real };

    static QZRef<QZNumber> numberWithBool(bool b);
    static QZRef<QZNumber> numberWithInt(int64_t i);
    static QZRef<QZNumber> numberWithDouble(double d);

    Kind kind() const { return kind_; }
    bool isBool() const { return kind_ == Kind::Bool; }
    bool isInteger() const { return kind_ == Kind::Integer; }
    bool isReal() const { return kind_ == Kind::Real; }

    bool boolValue() const;
    int64_t int64Value() const;
    int intValue() const { return static_cast<int>(int64Value()); }
    unsigned unsignedValue() const { return static_cast<unsigned>(int64Value()); }
    double doubleValue() const;
    float floatValue() const { return static_cast<float>(doubleValue()); }

    std::string description() const override;

private:
    Kind kind_ = Kind::Integer;
    int64_t i_ = 0;
    double d_ = 0.0;
};

// Raw bytes.
class QZData : public QZObject {
    QZ_DECLARE_CLASS(QZData)
public:
    QZData() = default;
    explicit QZData(std::vector<uint8_t> b) : bytes_(std::move(b)) {}
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t>& mutableBytes() { return bytes_; }
    std::size_t length() const { return bytes_.size(); }
    std::string description() const override;

private:
    std::vector<uint8_t> bytes_;
};

// A point in time: whole seconds since 1970-01-01 00:00:00 UTC.
class QZDate : public QZObject {
    QZ_DECLARE_CLASS(QZDate)
public:
    QZDate() = default;
    explicit QZDate(int64_t secondsSince1970) : t_(secondsSince1970) {}
    int64_t secondsSince1970() const { return t_; }
    // "YYYY-MM-DDTHH:MM:SSZ"
    std::string iso8601() const;
    // Parses the form above; false when the text is not such a date.
    static bool parseIso8601(std::string_view text, int64_t& out);
    std::string description() const override { return iso8601(); }

private:
    int64_t t_ = 0;
};

// An ordered list of objects (never holds nothing: adding none is ignored).
class QZArray : public QZObject {
    QZ_DECLARE_CLASS(QZArray)
public:
    QZArray() = default;
    static QZRef<QZArray> array() { return QZMake<QZArray>(); }

    std::size_t count() const { return items_.size(); }
    // The object at i, or none when i is out of range.
    QZObject* objectAtIndex(std::size_t i) const { return i < items_.size() ? items_[i].get() : nullptr; }
    template <class T>
    T* objectAtIndexAs(std::size_t i) const { return dynamic_cast<T*>(objectAtIndex(i)); }
    void addObject(QZObject* o) {
        if (o) items_.emplace_back(o);
    }
    void insertObjectAtIndex(QZObject* o, std::size_t i);
    void removeObjectAtIndex(std::size_t i);
    void replaceObjectAtIndex(std::size_t i, QZObject* o);
    void removeObject(QZObject* o);  // by identity
    void removeAllObjects() { items_.clear(); }
    long indexOfObject(const QZObject* o) const;  // by identity, -1 when absent
    bool containsObject(const QZObject* o) const { return indexOfObject(o) >= 0; }
    const std::vector<QZRef<QZObject>>& items() const { return items_; }

    std::string description() const override;

private:
    std::vector<QZRef<QZObject>> items_;
};

// A dictionary from text keys to objects, kept in key order so that it is
// written and iterated deterministically.
class QZDictionary : public QZObject {
    QZ_DECLARE_CLASS(QZDictionary)
public:
    // Entries in key order, each key once.
    using Map = std::vector<std::pair<std::string, QZRef<QZObject>>>;
    QZDictionary() = default;
    static QZRef<QZDictionary> dictionary() { return QZMake<QZDictionary>(); }

    std::size_t count() const { return map_.size(); }
    QZObject* objectForKey(std::string_view key) const;
    void setObjectForKey(QZObject* o, std::string_view key);  // none removes the key
    void removeObjectForKey(std::string_view key);
    void removeAllObjects();
    bool hasKey(std::string_view key) const { return objectForKey(key) != nullptr; }
    std::vector<std::string> allKeys() const;
    const Map& entries() const { return map_; }

    // Typed reads: none (or the default) when absent or of another kind.
    QZString* stringForKey(std::string_view key) const { return dynamic_cast<QZString*>(objectForKey(key)); }
    QZNumber* numberForKey(std::string_view key) const { return dynamic_cast<QZNumber*>(objectForKey(key)); }
    QZArray* arrayForKey(std::string_view key) const { return dynamic_cast<QZArray*>(objectForKey(key)); }
    QZDictionary* dictionaryForKey(std::string_view key) const {
        return dynamic_cast<QZDictionary*>(objectForKey(key));
    }
    // Numbers and numeric strings both read; def when neither.
    int64_t int64ForKey(std::string_view key, int64_t def = 0) const;
    int intForKey(std::string_view key, int def = 0) const { return static_cast<int>(int64ForKey(key, def)); }
    double doubleForKey(std::string_view key, double def = 0.0) const;
    bool boolForKey(std::string_view key, bool def = false) const;
    std::string textForKey(std::string_view key, std::string def = {}) const;

    void setString(std::string_view key, std::string value);
    void setInt(std::string_view key, int64_t value);
    void setDouble(std::string_view key, double value);
    void setBool(std::string_view key, bool value);

    std::string description() const override;

private:
    Map map_;
};

// Independent copy: arrays, dictionaries, strings and data are copied all the
// way down; numbers and dates are immutable and shared.
QZRef<QZObject> QZValueDeepCopy(const QZObject* v);
template <class T>
QZRef<T> QZDeepCopy(const T* v) {
    return QZCast<T>(QZValueDeepCopy(v));
}

// The texts of an array, in order; entries that are not text are skipped
// with a log line naming `what`. None gives an empty list.
std::vector<std::string> QZArrayTexts(const QZArray* array, std::string_view what);

// Structural equality of two values (numbers compare by value and kind
// family: a boolean equals only a boolean).
bool QZValueEquals(const QZObject* a, const QZObject* b);

// Short helpers for building values.
inline QZRef<QZString> QZStr(std::string s) { return QZMake<QZString>(std::move(s)); }
inline QZRef<QZNumber> QZNum(int64_t i) { return QZNumber::numberWithInt(i); }
inline QZRef<QZNumber> QZNumD(double d) { return QZNumber::numberWithDouble(d); }
inline QZRef<QZNumber> QZBool(bool b) { return QZNumber::numberWithBool(b); }
