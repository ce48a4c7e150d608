// A compact type-erased value: small trivially copyable values inline, others in a heap holder.
#pragma once

#include "stdext/any.h"

#include <cassert>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace stdext {

// Storage is raw bytes read and written with memcpy, so the value has no alignment
// and packs without padding into attribute map entries.
class packed_any {
public:
    // Values that do not fit inline are held on the heap as any holds them.
    using placeholder = any::placeholder;
    template<class T>
    using holder = any::holder<T>;

    // The choice depends on the type alone, so construct and get agree on the form for the same T.
    // An int or float goes inline; a double goes to a holder.
    template<class T>
    static constexpr bool is_inline = std::is_trivially_copyable_v<T> && sizeof(T) <= 4;

    packed_any() noexcept { set_holder(nullptr); }
    template<class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, packed_any>>>
    packed_any(const T& v)
    {
        construct(v);
    }
    packed_any(const packed_any& o)
    {
        std::memcpy(m_storage, o.m_storage, sizeof(m_storage));
        m_inline = o.m_inline;
        // Until it is replaced, the copied pointer is still the source's holder. If clone throws,
        // this object's destructor does not run, so that holder is not deleted twice.
        if(!m_inline) {
            placeholder* h = o.content();
            set_holder(h ? h->clone() : nullptr);
        }
    }
    packed_any(packed_any&& o) noexcept
    {
        std::memcpy(m_storage, o.m_storage, sizeof(m_storage));
        m_inline = o.m_inline;
        // Leaves the source empty, so its destructor does not delete the holder that moved here.
        o.set_holder(nullptr);
    }
    ~packed_any()
    {
        if(!m_inline)
            delete content();
    }

    packed_any& operator=(const packed_any& o)
    {
        // The copy is made before anything changes: if it throws, this value stays as it was. The
        // temporary then destroys the old value.
        if(this != &o)
            packed_any(o).swap(*this);
        return *this;
    }
    packed_any& operator=(packed_any&& o) noexcept
    {
        packed_any(std::move(o)).swap(*this);
        return *this;
    }
    template<class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, packed_any>>>
    packed_any& operator=(const T& v)
    {
        packed_any(v).swap(*this);
        return *this;
    }

    void swap(packed_any& o) noexcept
    {
        unsigned char tmp[sizeof(m_storage)];
        std::memcpy(tmp, m_storage, sizeof(tmp));
        std::memcpy(m_storage, o.m_storage, sizeof(tmp));
        std::memcpy(o.m_storage, tmp, sizeof(tmp));
        std::swap(m_inline, o.m_inline);
    }

    void reset() noexcept { packed_any().swap(*this); }
    // The flag is tested first because inline bytes are no pointer. A stored 0 is therefore not
    // empty.
    bool empty() const noexcept { return !m_inline && !content(); }
    bool is_inline_value() const noexcept { return m_inline != 0; }

    // Unchecked: every user of a key stores and reads one type.
    template<class T>
    T get() const
    {
        // Inline storage keeps no type, so the assertion checks only the form: an int read as a
        // float passes it. A held value can be checked by its typeid.
        if constexpr(is_inline<T>) {
            assert(m_inline);
            T v;
            std::memcpy(&v, m_storage, sizeof(T));
            return v;
        } else {
            assert(!m_inline && content() && content()->type() == typeid(T));
            return static_cast<const holder<T>*>(content())->held;
        }
    }

private:
    template<class T>
    void construct(const T& v)
    {
        using D = std::decay_t<T>;
        if constexpr(is_inline<D>) {
            // A bool fills one byte; the rest are zeroed so that copies and swaps move defined
            // bytes.
            std::memset(m_storage, 0, sizeof(m_storage));
            std::memcpy(m_storage, &v, sizeof(D));
            m_inline = 1;
        } else {
            set_holder(new holder<D>(v));
        }
    }
    placeholder* content() const noexcept
    {
        placeholder* h;
        std::memcpy(&h, m_storage, sizeof(h));
        return h;
    }
    // Overwrites the storage without deleting, so an old holder must already have another owner.
    void set_holder(placeholder* h) noexcept
    {
        std::memcpy(m_storage, &h, sizeof(h));
        m_inline = 0;
    }

    unsigned char m_storage[sizeof(void*)];
    uint8_t m_inline;
};

// Alignment 1 lets a one-byte key sit directly before the value: with 8-byte pointers, 1 + 9 = 10
// bytes per map entry.
static_assert(sizeof(packed_any) == sizeof(void*) + 1 && alignof(packed_any) == 1);

template<class T>
T packed_any_cast(const packed_any& a)
{
    return a.get<T>();
}

} // namespace stdext
