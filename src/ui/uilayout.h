// The base of every layout: the parent widget it places children of, and the update machinery they share.
#pragma once

#include "lua/luaobject.h"
#include "markup/declarations.h"
#include "ui/declarations.h"

class UILayout : public LuaObject {
public:
    explicit UILayout(const UIWidgetPtr& parentWidget);
    ~UILayout() override;

    void update();
    void updateLater();

    virtual void applyStyle(const QVMLNodePtr&) {}
    virtual void addWidget(const UIWidgetPtr&) {}
    virtual void removeWidget(const UIWidgetPtr&) {}

    void disableUpdates() { ++m_updateDisabled; }
    void enableUpdates();
    void setParent(const UIWidgetPtr& parentWidget);
    const UIWidgetPtr& getParentWidget() const { return m_parentWidget; }
    bool isUpdateDisabled() const { return m_updateDisabled > 0; }
    bool isUpdating() const { return m_updating; }

    virtual bool isUIAnchorLayout() const { return false; }
    virtual bool isUIBoxLayout() const { return false; }
    virtual bool isUIHorizontalLayout() const { return false; }
    virtual bool isUIVerticalLayout() const { return false; }
    virtual bool isUIGridLayout() const { return false; }

protected:
    // True when some child's rect changed.
    virtual bool internalUpdate() { return false; }

    // Coordinates are worked out in 64 bits and clamped when they become a rect.
    // A fit-children resize of the parent waits for the dispatcher, never inside a pass; many requests
    // before it runs make one event, which applies the latest size.
    // A pass asked for and not run yet is not run.
    void cancelScheduledUpdate();
    void requestParentWidth(int64_t width) { requestParentSize(true, width); }
    void requestParentHeight(int64_t height) { requestParentSize(false, height); }

private:
    void scheduleUpdate();
    void requestParentSize(bool horizontal, int64_t size);

    int32_t m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    uint32_t m_updateGeneration = 0;
    bool m_fitScheduled = false;
    bool m_fitHorizontal = false;
    int m_fitSize = 0;
    UIWidgetPtr m_parentWidget;
};
