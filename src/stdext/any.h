// A type-erased value that keeps every value in a heap holder.
#pragma once

#include <cassert>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace stdext {

// Holds a copy of one value behind a pointer to a heap object whose virtual functions know its
// type; a null pointer means empty. Copying clones the held value, moving takes the pointer and
// leaves the source empty. Assignments build a temporary and swap it in, so the old value dies
// with the temporary and survives if the copy throws.
class any {
public:
    class placeholder {
    public:
        virtual ~placeholder() = default;
        virtual const std::type_info& type() const = 0;
        virtual placeholder* clone() const = 0;
    };

    template<class T>
    class holder : public placeholder {
    public:
        explicit holder(const T& v) : held(v) {}
        const std::type_info& type() const override { return typeid(T); }
        placeholder* clone() const override { return new holder(held); }
        T held;
    };

    any() noexcept = default;
    template<class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
    any(const T& v) : m_content(new holder<std::decay_t<T>>(v))
    {
    }
    any(const any& o) : m_content(o.m_content ? o.m_content->clone() : nullptr) {}
    any(any&& o) noexcept : m_content(o.m_content) { o.m_content = nullptr; }
    ~any() { delete m_content; }

    any& operator=(const any& o)
    {
        if(this != &o)
            any(o).swap(*this);
        return *this;
    }
    any& operator=(any&& o) noexcept
    {
        // Moving an object onto itself keeps its value: the temporary takes the pointer and the
        // swap hands it back.
        any(std::move(o)).swap(*this);
        return *this;
    }
    template<class T, class = std::enable_if_t<!std::is_same_v<std::decay_t<T>, any>>>
    any& operator=(const T& v)
    {
        any(v).swap(*this);
        return *this;
    }

    void swap(any& o) noexcept { std::swap(m_content, o.m_content); }
    void reset() noexcept
    {
        delete m_content;
        m_content = nullptr;
    }
    bool empty() const noexcept { return m_content == nullptr; }
    const std::type_info& type() const { return m_content ? m_content->type() : typeid(void); }

    // Unchecked: every user of a slot stores and reads one type.
    template<class T>
    const T& get() const
    {
        // The caller must name the exact stored type: a stored int cannot be read as long. The
        // assert checks this only in builds without NDEBUG.
        assert(m_content && m_content->type() == typeid(T));
        return static_cast<const holder<T>*>(m_content)->held;
    }

private:
    placeholder* m_content = nullptr;
};

template<class T>
T any_cast(const any& a)
{
    return a.get<T>();
}

} // namespace stdext
