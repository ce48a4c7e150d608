// One edge tie: the anchored edge of a child follows an edge of the parent, a sibling, or a neighbour in the list.
#pragma once

#include <cstdint>
#include <string>

#include "graphics/stylekeywords.h"
#include "ui/declarations.h"

class UIAnchor : public stdext::shared_object {
public:
    UIAnchor(Fw::AnchorEdge anchoredEdge, std::string hookedWidgetId, Fw::AnchorEdge hookedEdge)
        : m_anchoredEdge(anchoredEdge), m_hookedEdge(hookedEdge), m_hookedWidgetId(std::move(hookedWidgetId)),
          m_hook(m_hookedWidgetId == "parent" ? Hook::Parent
                 : m_hookedWidgetId == "next" ? Hook::Next
                 : m_hookedWidgetId == "prev" ? Hook::Prev
                                              : Hook::Sibling)
    {
    }
    ~UIAnchor() override = default;

    Fw::AnchorEdge getAnchoredEdge() const { return m_anchoredEdge; }
    Fw::AnchorEdge getHookedEdge() const { return m_hookedEdge; }
    const std::string& getHookedWidgetId() const { return m_hookedWidgetId; }

    virtual UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget);
    virtual int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget);

private:
    enum class Hook : uint8_t {
        Parent,
        Next,
        Prev,
        Sibling
    };

    Fw::AnchorEdge m_anchoredEdge;
    Fw::AnchorEdge m_hookedEdge;
    std::string m_hookedWidgetId;
    Hook m_hook;
};
