/*
 * Keeps a list of subscription entries and, after every set, tells each one in subscription order.
 * An entry either names an observer sent a selector, or holds a callback with an optional owner.
 * Observers and owners are not retained, so entries whose object has died are dropped at the next
 * notification. Removing an entry also marks it inactive, so a notification already running skips
 * it. The number source stores an integer or a double and converts on read, clamping reals to the
 * target range.
 */
#include "vask/core/QZDataSource.h"

#include <cmath>
#include <limits>

#include "vask/core/QZFormat.h"

QZ_DEFINE_CLASS(QZDataSource, QZObject)
QZ_OP(QZDataSource, "unsubscribeObserver:", unsubscribeObserver)

QZ_DEFINE_CLASS(QZNumberDataSource, QZDataSource)
QZ_OP(QZNumberDataSource, "setInt:", setInt)
QZ_OP(QZNumberDataSource, "setUnsignedInt:", setUnsignedInt)
QZ_OP(QZNumberDataSource, "setInteger:", setInteger)
QZ_OP(QZNumberDataSource, "setLongLong:", setLongLong)
QZ_OP(QZNumberDataSource, "setBool:", setBool)
QZ_OP(QZNumberDataSource, "setFloat:", setFloat)
QZ_OP(QZNumberDataSource, "intValue", intValue)
QZ_OP(QZNumberDataSource, "unsignedIntValue", unsignedIntValue)
QZ_OP(QZNumberDataSource, "longLongValue", longLongValue)
QZ_OP(QZNumberDataSource, "integerValue", integerValue)
QZ_OP(QZNumberDataSource, "floatValue", floatValue)
QZ_OP(QZNumberDataSource, "boolValue", boolValue)

QZ_DEFINE_CLASS(QZStringDataSource, QZDataSource)
QZ_OP(QZStringDataSource, "setString:", setString)
QZ_OP(QZStringDataSource, "string", string)

void QZDataSource::subscribeObserverWithSelector(QZObject* observer, const std::string& selector) {
    // A null observer is ignored. The same observer subscribed twice gets two entries and is told
    // twice.
    if (!observer) return;
    auto e = std::make_shared<Entry>();
    e->token = nextToken_++;
    e->observer = observer;
    e->hasObserver = true;
    e->selector = selector;
    entries_.push_back(std::move(e));
}

void QZDataSource::unsubscribeObserver(QZObject* observer) {
    if (!observer) return;
    // Clearing active before erasing matters: a running notifyObservers still holds the entry in
    // its snapshot and checks active before each call.
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->hasObserver && e->observer.get() == observer) {
            e->active = false;
            return true;
        }
        return false;
    });
}

// With an owner, the entry goes when the owner dies, and unsubscribeObserver(owner) also removes
// it. Without one, it lasts until unsubscribe(token).
QZDataSource::Token QZDataSource::subscribe(Callback callback, QZObject* owner) {
    auto e = std::make_shared<Entry>();
    // Each new entry takes the next value of this source's counter.
    e->token = nextToken_++;
    if (owner) {
        e->observer = owner;
        e->hasObserver = true;
    }
    e->callback = std::move(callback);
    Token t = e->token;
    entries_.push_back(std::move(e));
    return t;
}

void QZDataSource::unsubscribe(Token token) {
    std::erase_if(entries_, [&](const std::shared_ptr<Entry>& e) {
        if (e->token == token) {
            e->active = false;
            return true;
        }
        return false;
    });
}

std::size_t QZDataSource::observerCount() const {
    std::size_t n = 0;
    // Counts ownerless entries plus those whose observer is still alive; dead entries not yet
    // swept are left out.
    for (const auto& e : entries_)
        if (!e->hasObserver || e->observer) ++n;
    return n;
}

void QZDataSource::notifyObservers() {
    // Forget observers that have died.
    std::erase_if(entries_, [](const std::shared_ptr<Entry>& e) { return e->hasObserver && !e->observer; });
    if (entries_.empty()) return;
    // Work on a snapshot: observers may change the list while they are told.
    // Neither the observers nor this data source are retained (either may be
    // an object nobody holds by reference); a data source freed by one of its
    // observers tells nobody else.
    const auto snapshot = entries_;
    // The weak reference notices when a callback frees this source; the loop then returns without
    // touching members.
    QZWeak<QZDataSource> self(this);
    for (const auto& e : snapshot) {
        if (!e->active) continue;
        QZObject* observer = nullptr;
        if (e->hasObserver) {
            observer = e->observer.get();
            if (!observer) continue;
        }
        // Selector entries are reached through QZSend, with this source as the argument.
        if (e->callback)
            e->callback(this);
        else
            QZSend(observer, e->selector, this);
        if (!self) return;
    }
}

void QZNumberDataSource::setInt64(int64_t v) {
    isReal_ = false;
    i_ = v;
    // isReal_ picks which field the getters read; d_ is filled too, so doubleValue needs no
    // conversion.
    d_ = static_cast<double>(v);
    notifyObservers();
}

void QZNumberDataSource::setDouble(double v) {
    isReal_ = true;
    d_ = v;
    i_ = 0;
    notifyObservers();
}

namespace {
// NaN gives 0, and values at or past either end of T give that end. For example, 3e9 as int gives
// INT_MAX, and -1.5 as unsigned gives 0.
template <class T>
T realToInt(double d) {
    if (std::isnan(d)) return 0;
    if (d <= static_cast<double>(std::numeric_limits<T>::min())) return std::numeric_limits<T>::min();
    if (d >= static_cast<double>(std::numeric_limits<T>::max())) return std::numeric_limits<T>::max();
    return static_cast<T>(d);
}
}  // namespace

int64_t QZNumberDataSource::longLongValue() const {
    return isReal_ ? realToInt<int64_t>(d_) : i_;
}

int QZNumberDataSource::intValue() const {
    // A stored integer goes through a plain cast to int, not the clamp used for reals.
    return isReal_ ? realToInt<int>(d_) : static_cast<int>(i_);
}

unsigned QZNumberDataSource::unsignedIntValue() const {
    return isReal_ ? realToInt<unsigned>(d_) : static_cast<unsigned>(i_);
}

double QZNumberDataSource::doubleValue() const {
    return isReal_ ? d_ : static_cast<double>(i_);
}

bool QZNumberDataSource::boolValue() const {
    return isReal_ ? d_ != 0.0 : i_ != 0;
}

std::string QZNumberDataSource::description() const {
    // Reals print with %g, e.g. 0.5 as "0.5" and 1e20 as "1e+20".
    return isReal_ ? QZFormat("%g", d_) : QZFormat("%lli", i_);
}

void QZStringDataSource::setString(std::string s) {
    str_ = std::move(s);
    notifyObservers();
}
