// A widget's ordered children, whose list storage comes with the first child: an empty list type still allocates.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

#include "ui/declarations.h"

class UIChildList {
public:
    using const_iterator = UIWidgetList::const_iterator;
    using const_reverse_iterator = UIWidgetList::const_reverse_iterator;

    // Reads see an empty list until a child comes.
    const UIWidgetList& list() const { return m_list ? *m_list : noChildren(); }
    operator const UIWidgetList&() const { return list(); }
    // For edits that take positions: the positions must come from the list returned here.
    UIWidgetList& edit()
    {
        if(!m_list)
            m_list = std::make_unique<UIWidgetList>();
        return *m_list;
    }
    // Hands the children over and leaves this empty.
    UIWidgetList take()
    {
        UIWidgetList taken;
        if(m_list)
            taken.swap(*m_list);
        return taken;
    }

    const_iterator begin() const { return list().begin(); }
    const_iterator end() const { return list().end(); }
    const_reverse_iterator rbegin() const { return list().rbegin(); }
    const_reverse_iterator rend() const { return list().rend(); }
    std::size_t size() const { return m_list ? m_list->size() : 0; }
    bool empty() const { return !m_list || m_list->empty(); }
    const UIWidgetPtr& front() const { return m_list->front(); }
    const UIWidgetPtr& back() const { return m_list->back(); }
    const UIWidgetPtr& operator[](std::size_t i) const { return (*m_list)[i]; }
    void push_back(const UIWidgetPtr& child) { edit().push_back(child); }
    void push_front(const UIWidgetPtr& child) { edit().push_front(child); }
    void pop_front() { m_list->pop_front(); }

private:
    static const UIWidgetList& noChildren()
    {
        static const UIWidgetList none;
        return none;
    }

    std::unique_ptr<UIWidgetList> m_list;
};
