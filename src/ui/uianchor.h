// One edge tie: the anchored edge of a child follows an edge of the parent, a sibling, or a neighbour in the list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/stylekeywords.h"
#include "ui/declarations.h"
#include "ui/uichildindex.h"

class UIAnchor : public stdext::shared_object {
public:
    UIAnchor(Fw::AnchorEdge anchoredEdge, std::string hookedWidgetId, Fw::AnchorEdge hookedEdge)
        : m_anchoredEdge(anchoredEdge), m_hookedEdge(hookedEdge), m_hook(hookOf(hookedWidgetId)),
          m_hookedWidgetId(std::move(hookedWidgetId))
    {
    }
    ~UIAnchor() override = default;

    // Anchors of this class come from a pool, so that the anchors of one layout sit together; derived ones
    // of another size from the heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    Fw::AnchorEdge getAnchoredEdge() const { return m_anchoredEdge; }
    Fw::AnchorEdge getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }

    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget);
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget);

    // Where the layout last found the hooked widget's group in its list; the layout checks it before use.
    std::size_t getHookedGroupHint() const { return m_hookedGroupHint; }
    void setHookedGroupHint(std::size_t position) { m_hookedGroupHint = position; }

private:
    enum class Hook : uint8_t {
        Parent,
        Next,
        Prev,
        Sibling
    };
    static Hook hookOf(const std::string& id)
    {
        return id == "parent" ? Hook::Parent : id == "next" ? Hook::Next : id == "prev" ? Hook::Prev : Hook::Sibling;
    }

    // What a layout pass reads comes first; the id only when a kept answer is stale.
    Fw::AnchorEdge m_anchoredEdge;
    Fw::AnchorEdge m_hookedEdge;
    Hook m_hook;
    // A sibling found by id, kept while the parent's children by id stay as they were: every pass asks.
    UIChildIndex::KeptAnswer m_keptSibling;
    std::size_t m_hookedGroupHint = 0;
    std::string m_hookedWidgetId;
};
