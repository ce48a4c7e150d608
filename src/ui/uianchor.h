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

    // The anchor layout's group of the hooked widget, remembered under the layout's group stamp.
    UIAnchorGroup* rememberedGroup(const UIWidget* hooked, uint64_t groupStamp) const
    {
        return m_groupStamp == groupStamp && m_groupOf == hooked ? m_group : nullptr;
    }
    void rememberGroup(const UIWidget* hooked, UIAnchorGroup* group, uint64_t groupStamp)
    {
        m_groupOf = hooked;
        m_group = group;
        m_groupStamp = groupStamp;
    }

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
    // A sibling found by id, kept while the parent's id index keeps its stamp; the stamps are never
    // reused, so neither a changed index nor another parent at the same address can match.
    const UIWidget* m_siblingParent = nullptr;
    UIWidget* m_sibling = nullptr;
    uint64_t m_siblingStamp = 0;
    const UIWidget* m_groupOf = nullptr;
    UIAnchorGroup* m_group = nullptr;
    uint64_t m_groupStamp = 0;
};
