// The anchor layout: one group of edge ties per anchored child, laid out in dependency order.
#pragma once

#include <string>
#include <unordered_map>

#include "graphics/stylekeywords.h"
#include "ui/uianchorgroup.h"
#include "ui/uilayout.h"

class UIAnchorLayout : public UILayout {
public:
    explicit UIAnchorLayout(const UIWidgetPtr& parentWidget) : UILayout(parentWidget) {}

    void addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge, const std::string& hookedWidgetId,
                   Fw::AnchorEdge hookedEdge);
    void removeAnchors(const UIWidgetPtr& anchoredWidget);
    bool hasAnchorGroup(const UIWidgetPtr& anchoredWidget) const;
    void centerIn(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId);
    void fill(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId);

    void addWidget(const UIWidgetPtr&) override { update(); }
    void removeWidget(const UIWidgetPtr& widget) override { removeAnchors(widget); }
    bool isUIAnchorLayout() const override { return true; }

protected:
    bool internalUpdate() override;
    // Lays out one anchored child after the anchored widgets it hooks; true when its rect changed.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup);

private:
    bool applyAnchors(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup);

    std::unordered_map<UIWidgetPtr, UIAnchorGroupPtr> m_anchorsGroups;
    bool m_metCycle = false;
};
