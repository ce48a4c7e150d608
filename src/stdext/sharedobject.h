// Intrusive reference counting: the base of every shared object and its smart pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace stdext {

// The count is plain: shared objects are touched by one thread at a time.
class shared_object {
public:
    // The count starts at zero; the first smart pointer raises it to one. An object that was never
    // counted is not deleted by this class.
    shared_object() = default;
    // A copied object is a new object: it starts unowned.
    shared_object(const shared_object&) noexcept {}
    // Keeps the target's own count, because the pointers that hold it are the same before and
    // after its contents are replaced.
    shared_object& operator=(const shared_object&) noexcept { return *this; }
    // Virtual because dec_ref deletes through this base class and the derived destructor must run.
    virtual ~shared_object() = default;

    void add_ref() noexcept { ++m_refs; }
    void dec_ref() noexcept
    {
        // Needs a matching add_ref before it and an object made with new. After the last release
        // the object is gone, so a caller must not touch it again.
        if(--m_refs == 0)
            delete this;
    }
    int32_t ref_count() const noexcept { return m_refs; }

private:
    int32_t m_refs = 0;
};

template<class T>
class shared_object_ptr {
public:
    using element_type = T;

    shared_object_ptr() noexcept = default;
    shared_object_ptr(std::nullptr_t) noexcept {}
    // The count lives in the object, so wrapping the same raw pointer twice is allowed: both share
    // it and it reads 2.
    shared_object_ptr(T* p) noexcept : m_px(p)
    {
        if(m_px)
            add(m_px);
    }
    shared_object_ptr(const shared_object_ptr& o) noexcept : m_px(o.m_px)
    {
        if(m_px)
            add(m_px);
    }
    // The reference changes hands and the count stays the same.
    shared_object_ptr(shared_object_ptr&& o) noexcept : m_px(o.m_px) { o.m_px = nullptr; }
    // Accepts a pointer to a derived class where the raw pointers convert. It goes through get()
    // because another instantiation's m_px is private.
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_object_ptr(const shared_object_ptr<U>& o) noexcept : m_px(o.get())
    {
        if(m_px)
            add(m_px);
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_object_ptr(shared_object_ptr<U>&& o) noexcept : m_px(o.detach())
    {
    }
    ~shared_object_ptr()
    {
        if(m_px)
            release(m_px);
    }

    // Count the new object before letting go of the old one, so self-assignment is safe.
    shared_object_ptr& operator=(const shared_object_ptr& o) noexcept
    {
        assign(o.m_px);
        return *this;
    }
    shared_object_ptr& operator=(T* p) noexcept
    {
        assign(p);
        return *this;
    }
    shared_object_ptr& operator=(std::nullptr_t) noexcept
    {
        reset();
        return *this;
    }
    // The source's reference moves over; ours is released even when both held the same object.
    shared_object_ptr& operator=(shared_object_ptr&& o) noexcept
    {
        if(&o != this)
            take(o.detach());
        return *this;
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_object_ptr& operator=(const shared_object_ptr<U>& o) noexcept
    {
        assign(o.get());
        return *this;
    }
    template<class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    shared_object_ptr& operator=(shared_object_ptr<U>&& o) noexcept
    {
        // The source ends up null and its reference is now ours, so nothing is added.
        take(o.detach());
        return *this;
    }

    void reset() noexcept
    {
        // Cleared before the release, because that may run a destructor whose code reaches this
        // pointer again; it then finds null and not a dying object.
        T* old = m_px;
        m_px = nullptr;
        if(old)
            release(old);
    }
    void reset(T* p) noexcept { assign(p); }
    void swap(shared_object_ptr& o) noexcept { std::swap(m_px, o.m_px); }

    // Hands the raw pointer out together with its reference.
    T* detach() noexcept
    {
        // Whoever receives the pointer owes one dec_ref. Wrapping it in a new smart pointer adds a
        // second reference and does not take over this one.
        T* p = m_px;
        m_px = nullptr;
        return p;
    }

    T* get() const noexcept { return m_px; }
    // Not checked: the pointer must not be null here or in operator->.
    T& operator*() const noexcept { return *m_px; }
    T* operator->() const noexcept { return m_px; }
    explicit operator bool() const noexcept { return m_px != nullptr; }
    bool operator!() const noexcept { return m_px == nullptr; }

    int32_t use_count() const noexcept { return m_px ? static_cast<const shared_object*>(m_px)->ref_count() : 0; }

private:
    void assign(T* p) noexcept
    {
        // With the sole reference to p already held here, the count goes 1, 2, 1; releasing first
        // would reach 0 and delete the object.
        if(p)
            add(p);
        take(p);
    }
    // Stores a pointer whose reference is already counted.
    void take(T* p) noexcept
    {
        // The new pointer is in place before the old object is released, so a destructor that
        // looks here sees the new state.
        T* old = m_px;
        m_px = p;
        if(old)
            release(old);
    }
    // The cast needs T to be a complete type derived from shared_object where this is
    // instantiated; a forward declaration is enough until then.
    static void add(T* p) noexcept { static_cast<shared_object*>(p)->add_ref(); }
    static void release(T* p) noexcept { static_cast<shared_object*>(p)->dec_ref(); }

    T* m_px = nullptr;
};

// Compares addresses, not the contents of the objects.
template<class T, class U>
bool operator==(const shared_object_ptr<T>& a, const shared_object_ptr<U>& b) noexcept
{
    return a.get() == b.get();
}
template<class T, class U>
bool operator!=(const shared_object_ptr<T>& a, const shared_object_ptr<U>& b) noexcept
{
    return a.get() != b.get();
}
template<class T, class U>
bool operator==(const shared_object_ptr<T>& a, const U* b) noexcept
{
    return a.get() == b;
}
template<class T, class U>
bool operator!=(const shared_object_ptr<T>& a, const U* b) noexcept
{
    return a.get() != b;
}
template<class T>
bool operator==(const shared_object_ptr<T>& a, std::nullptr_t) noexcept
{
    return !a.get();
}
template<class T>
bool operator!=(const shared_object_ptr<T>& a, std::nullptr_t) noexcept
{
    return a.get() != nullptr;
}
template<class T, class U>
bool operator<(const shared_object_ptr<T>& a, const shared_object_ptr<U>& b) noexcept
{
    // std::less gives a total order even for unrelated objects, which the built-in < on pointers
    // does not promise. The order follows addresses, so it can differ between runs.
    return std::less<const void*>()(a.get(), b.get());
}

template<class T, class... Args>
shared_object_ptr<T> make_shared_object(Args&&... args)
{
    // The new object starts at 0 and the returned pointer makes it 1.
    return shared_object_ptr<T>(new T(std::forward<Args>(args)...));
}

template<class T, class U>
shared_object_ptr<T> static_pointer_cast(const shared_object_ptr<U>& p) noexcept
{
    // The cast is unchecked, so the object must really be a T. The result adds its own reference
    // to the same count and p keeps its one.
    return shared_object_ptr<T>(static_cast<T*>(p.get()));
}
template<class T, class U>
shared_object_ptr<T> const_pointer_cast(const shared_object_ptr<U>& p) noexcept
{
    return shared_object_ptr<T>(const_cast<T*>(p.get()));
}
template<class T, class U>
shared_object_ptr<T> dynamic_pointer_cast(const shared_object_ptr<U>& p) noexcept
{
    // An object of another type gives a null pointer, and the count is left alone.
    return shared_object_ptr<T>(dynamic_cast<T*>(p.get()));
}

} // namespace stdext

template<class T>
struct std::hash<stdext::shared_object_ptr<T>> {
    // Hashes the address, in line with ==, so pointers to one object are the same key in a hash
    // container.
    std::size_t operator()(const stdext::shared_object_ptr<T>& p) const noexcept { return std::hash<T*>()(p.get()); }
};
