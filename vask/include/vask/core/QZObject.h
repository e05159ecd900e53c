// The engine's root object: an intrusive reference count, strong references
// (QZRef) that retain and release, and weak references (QZWeak) that read
// empty once the object is gone.
//
// Header-only on purpose: libraries that must stand alone (the purchase
// manager) share the root object without linking the engine.
//
// Everything runs on one thread; counts are plain integers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>
#include <utility>

class QZClass;  // run-time class information (QZRegistry.h)
class QZObject;

namespace qz_detail {
// Shared between an object and its weak references; outlives the object
// while weak references to it remain.
struct WeakControl {
    int refs = 1;      // held by the object (while alive) and by each QZWeak
    QZObject* object = nullptr;
    void retain() noexcept { ++refs; }
    void release() noexcept {
        if (--refs == 0) delete this;
    }
};
}  // namespace qz_detail

class QZObject {
public:
    QZObject() noexcept = default;
    QZObject(const QZObject&) = delete;
    QZObject& operator=(const QZObject&) = delete;
    virtual ~QZObject() {
        if (weak_) {
            weak_->object = nullptr;
            weak_->release();
        }
    }

    void retain() const noexcept { ++refCount_; }
    void release() const noexcept {
        if (--refCount_ == 0) {
            // References taken and dropped while the object is being destroyed
            // (a destructor that stops its own actions, say) never free it twice.
            refCount_ = kDyingCount;
            delete this;
        }
    }
    int retainCount() const noexcept { return isDying() ? 0 : refCount_; }
    // True while the object's destructors run.
    bool isDying() const noexcept { return refCount_ >= kDyingCount / 2; }

    // Text for "%@" in formats and for log lines.
    virtual std::string description() const;

    // Run-time class of this object (registered classes override it through
    // QZ_DECLARE_CLASS); none for unregistered objects.
    virtual const QZClass* qzClass() const { return nullptr; }

    qz_detail::WeakControl* weakControl() const {
        if (!weak_) {
            weak_ = new qz_detail::WeakControl;
            weak_->object = const_cast<QZObject*>(this);
        }
        return weak_;
    }

private:
    static constexpr int kDyingCount = 1 << 30;
    // A fresh object starts with a count of 0; the first QZRef takes it to 1.
    mutable int refCount_ = 0;
    mutable qz_detail::WeakControl* weak_ = nullptr;
};

inline std::string QZObject::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<QZObject %p>", static_cast<const void*>(this));
    return buf;
}

// Strong, intrusive reference. Null-safe: a QZRef to nothing is simply empty.
template <class T>
class QZRef {
public:
    QZRef() noexcept = default;
    QZRef(std::nullptr_t) noexcept {}
    QZRef(T* p) noexcept : p_(p) {
        if (p_) p_->retain();
    }
    QZRef(const QZRef& o) noexcept : p_(o.p_) {
        if (p_) p_->retain();
    }
    QZRef(QZRef&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZRef(const QZRef<U>& o) noexcept : p_(o.get()) {
        if (p_) p_->retain();
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    QZRef(QZRef<U>&& o) noexcept : p_(o.detach()) {}
    ~QZRef() {
        if (p_) p_->release();
    }

    QZRef& operator=(const QZRef& o) noexcept {
        reset(o.p_);
        return *this;
    }
    QZRef& operator=(QZRef&& o) noexcept {
        if (this != &o) {
            T* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            if (old) old->release();
        }
        return *this;
    }
    QZRef& operator=(T* p) noexcept {
        reset(p);
        return *this;
    }
    // A reference to a subclass (without it, the conversions above make the
    // assignment ambiguous).
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*> && !std::is_same_v<U, T>>>
    QZRef& operator=(const QZRef<U>& o) noexcept {
        reset(o.get());
        return *this;
    }
    QZRef& operator=(std::nullptr_t) noexcept {
        reset(nullptr);
        return *this;
    }

    // Retain the new object before releasing the old one, so assigning an
    // object that only the old one kept alive is safe.
    void reset(T* p = nullptr) noexcept {
        if (p) p->retain();
        T* old = p_;
        p_ = p;
        if (old) old->release();
    }
    // Gives up ownership without releasing (used by moves between types).
    T* detach() noexcept {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    operator T*() const noexcept { return p_; }

private:
    T* p_ = nullptr;
};

template <class T, class... Args>
QZRef<T> QZMake(Args&&... args) {
    return QZRef<T>(new T(std::forward<Args>(args)...));
}

// dynamic_cast through references; empty when the object is not a T.
template <class T, class U>
QZRef<T> QZCast(U* p) {
    return QZRef<T>(dynamic_cast<T*>(p));
}
template <class T, class U>
QZRef<T> QZCast(const QZRef<U>& p) {
    return QZRef<T>(dynamic_cast<T*>(p.get()));
}

// Weak reference: does not keep the object alive; reads empty once it is gone.
template <class T>
class QZWeak {
public:
    QZWeak() noexcept = default;
    QZWeak(std::nullptr_t) noexcept {}
    QZWeak(T* p) { assign(p); }
    QZWeak(const QZRef<T>& p) { assign(p.get()); }
    QZWeak(const QZWeak& o) : ctl_(o.ctl_) {
        if (ctl_) ctl_->retain();
    }
    QZWeak& operator=(const QZWeak& o) {
        if (this != &o) {
            if (o.ctl_) o.ctl_->retain();
            drop();
            ctl_ = o.ctl_;
        }
        return *this;
    }
    QZWeak& operator=(T* p) {
        drop();
        assign(p);
        return *this;
    }
    QZWeak& operator=(const QZRef<T>& p) { return *this = p.get(); }
    QZWeak& operator=(std::nullptr_t) {
        drop();
        return *this;
    }
    ~QZWeak() { drop(); }

    // The object, or nullptr once it is gone.
    T* get() const noexcept {
        return ctl_ && ctl_->object && !ctl_->object->isDying() ? static_cast<T*>(ctl_->object) : nullptr;
    }
    QZRef<T> lock() const { return QZRef<T>(get()); }
    T* operator->() const noexcept { return get(); }
    explicit operator bool() const noexcept { return get() != nullptr; }
    operator T*() const noexcept { return get(); }

private:
    void assign(T* p) {
        if (p) {
            ctl_ = static_cast<const QZObject*>(p)->weakControl();
            ctl_->retain();
        }
    }
    void drop() noexcept {
        if (ctl_) ctl_->release();
        ctl_ = nullptr;
    }
    qz_detail::WeakControl* ctl_ = nullptr;
};

// Objects compare by identity.
template <class T, class U>
bool operator==(const QZRef<T>& a, const QZRef<U>& b) noexcept {
    return static_cast<const void*>(a.get()) == static_cast<const void*>(b.get());
}
