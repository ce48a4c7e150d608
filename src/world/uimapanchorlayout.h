// The minimap's layout: anchor groups whose edges may follow the screen rectangle of a map square.
#pragma once

#include "ui/uianchor.h"
#include "ui/uianchorlayout.h"
#include "world/position.h"

// An anchor hooked to a square of the minimap that owns the layout instead of to a widget.
class UIPositionAnchor : public UIAnchor {
public:
    UIPositionAnchor(Fw::AnchorEdge anchoredEdge, const Position& hookedPosition, Fw::AnchorEdge hookedEdge)
        : UIAnchor(anchoredEdge, std::string(), hookedEdge), m_hookedPosition(hookedPosition)
    {
    }

    UIWidgetPtr getHookedWidget(const UIWidgetPtr& widget, const UIWidgetPtr& parentWidget) override;
    int getHookedPoint(const UIWidgetPtr& hookedWidget, const UIWidgetPtr& parentWidget) override;
    const Position& getHookedPosition() const { return m_hookedPosition; }

private:
    Position m_hookedPosition;
};

class UIMapAnchorLayout : public UIAnchorLayout {
public:
    explicit UIMapAnchorLayout(const UIWidgetPtr& parentWidget) : UIAnchorLayout(parentWidget) {}

    void addPositionAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                           const Position& hookedPosition, Fw::AnchorEdge hookedEdge);
    void centerInPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
    void fillPosition(const UIWidgetPtr& anchoredWidget, const Position& hookedPosition);
};

typedef stdext::shared_object_ptr<UIMapAnchorLayout> UIMapAnchorLayoutPtr;
