// Observable values: a number or a string that nodes show and that
// observers hear about on each set (also a set to the same value).
//
// Observers are not owned: the data source keeps a weak reference to each
// observer object, and an observer that has died is never called. An
// observer may subscribe or unsubscribe anyone (itself included) while it
// is being told of a change; observers that unsubscribe during a
// notification are not called for the rest of it, observers that subscribe
// during one hear from the next set on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vask/core/QZObject.h"
#include "vask/core/QZRegistry.h"

class QZDataSource : public QZObject {
    QZ_DECLARE_CLASS(QZDataSource)
public:
    using Callback = std::function<void(QZDataSource*)>;
    using Token = uint64_t;

    // The observer gets the operation named selector (e.g. "gameModeChanged:")
    // with this data source as its argument (QZSend).
    void subscribeObserverWithSelector(QZObject* observer, const std::string& selector);
    // Removes every subscription of the observer.
    void unsubscribeObserver(QZObject* observer);

    // Engine form: a callback, optionally tied to an owner (never called
    // once the owner has died). Returns a token for unsubscribe(token).
    Token subscribe(Callback callback, QZObject* owner = nullptr);
    void unsubscribe(Token token);

    std::size_t observerCount() const;

protected:
    // Tells every live observer; called by the setters.
    void notifyObservers();

private:
    struct Entry {
        Token token = 0;
        QZWeak<QZObject> observer;
        bool hasObserver = false;
        std::string selector;
        Callback callback;
        bool active = true;
    };
    std::vector<std::shared_ptr<Entry>> entries_;
    Token nextToken_ = 1;
};

// A number: kept as a signed 64-bit integer or as a real (booleans are the
// integers 0 and 1), so 64-bit amounts keep every digit. Starts at 0.
class QZNumberDataSource : public QZDataSource {
    QZ_DECLARE_CLASS(QZNumberDataSource)
public:
    QZNumberDataSource() = default;

    void setInt(int v) { setInt64(v); }
    void setUnsignedInt(unsigned v) { setInt64(v); }
    void setInteger(int64_t v) { setInt64(v); }
    void setLongLong(int64_t v) { setInt64(v); }
    void setBool(bool v) { setInt64(v ? 1 : 0); }
    void setFloat(float v) { setDouble(v); }
    void setDouble(double v);

    // Reals are truncated toward zero (and limited to the type's range) when
    // read as integers; a real that is not a number reads 0.
    int intValue() const;
    unsigned unsignedIntValue() const;
    int64_t longLongValue() const;
    int64_t integerValue() const { return longLongValue(); }
    float floatValue() const { return static_cast<float>(doubleValue()); }
    double doubleValue() const;
    bool boolValue() const;
    bool isReal() const { return isReal_; }

    std::string description() const override;

private:
    void setInt64(int64_t v);
    bool isReal_ = false;
    int64_t i_ = 0;
    double d_ = 0.0;
};

// A text. Starts empty.
class QZStringDataSource : public QZDataSource {
    QZ_DECLARE_CLASS(QZStringDataSource)
public:
    QZStringDataSource() = default;
    void setString(std::string s);
    const std::string& string() const { return str_; }
    std::string description() const override { return str_; }

private:
    std::string str_;
};
