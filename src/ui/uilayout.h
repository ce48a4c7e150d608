// The base of every layout: the parent widget it places children of, and the update machinery they share.
#pragma once

#include "lua/luaobject.h"
#include "markup/declarations.h"
#include "ui/declarations.h"

class UILayout : public LuaObject {
public:
    explicit UILayout(UIWidgetPtr parentWidget) : m_parentWidget(std::move(parentWidget)) {}

    void update();
    void updateLater();

    virtual void applyStyle(const QVMLNodePtr&) {}
    virtual void addWidget(const UIWidgetPtr&) {}
    virtual void removeWidget(const UIWidgetPtr&) {}

    void disableUpdates() { ++m_updateDisabled; }
    void enableUpdates();
    void setParent(UIWidgetPtr parentWidget) { m_parentWidget = std::move(parentWidget); }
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

private:
    void scheduleUpdate();

    int32_t m_updateDisabled = 0;
    bool m_updating = false;
    bool m_updateScheduled = false;
    UIWidgetPtr m_parentWidget;
};
