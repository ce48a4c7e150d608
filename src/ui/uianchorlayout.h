// The anchor layout: one group of edge ties per anchored child, laid out in dependency order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graphics/stylekeywords.h"
#include "ui/uianchorentryindex.h"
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
    // Puts a prepared anchor into the child's group, made when it has none, and updates.
    void insertAnchor(const UIWidgetPtr& anchoredWidget, const UIAnchorPtr& anchor);
    bool internalUpdate() override;
    // Lays out one anchored child after the anchored widgets it hooks; true when its rect changed.
    virtual bool updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup);

private:
    using Entry = std::pair<UIWidgetPtr, UIAnchorGroupPtr>;
    struct Frame {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        std::size_t nextAnchor;
        bool inCycle;
    };

    bool applyAnchors(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup);
    UIAnchorGroup* findGroup(const UIWidget* widget, UIAnchor& hookingAnchor) const;
    void compact();

    struct WalkGuard {
        explicit WalkGuard(int& walking) : m_walking(walking) { ++m_walking; }
        ~WalkGuard() { --m_walking; }
        WalkGuard(const WalkGuard&) = delete;
        WalkGuard& operator=(const WalkGuard&) = delete;
        int& m_walking;
    };

    // Groups in the order their children were first anchored, so that a pass walks a list built top
    // down in that order and rarely has to go deep; a removed group leaves a hole until holes are most.
    std::vector<Entry> m_entries;
    UIAnchorEntryIndex m_entryIndex;
    std::size_t m_holes = 0;
    std::vector<Frame> m_stack;
    uint32_t m_pass = 0;
    int m_walking = 0;
    bool m_metCycle = false;
};
