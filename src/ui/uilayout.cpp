// Layout updates: refused while disabled, deferred to the dispatcher while one is running.
#include "ui/uilayout.h"

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "ui/uiwidget.h"

void UILayout::enableUpdates()
{
    if(m_updateDisabled > 0)
        --m_updateDisabled;
}

void UILayout::update()
{
    if(!m_parentWidget || m_updateDisabled != 0)
        return;
    if(m_updating) {
        if(!m_updateScheduled)
            scheduleUpdate();
        return;
    }
    // The pass may run scripts that drop the parent's last reference.
    const UIWidgetPtr parent = m_parentWidget;
    m_updating = true;
    internalUpdate();
    parent->onLayoutUpdate();
    m_updating = false;
}

void UILayout::updateLater()
{
    if(m_updateDisabled != 0 || m_updateScheduled || !m_parentWidget)
        return;
    scheduleUpdate();
}

void UILayout::scheduleUpdate()
{
    const UILayoutPtr self(this);
    g_dispatcher.addEvent([self] {
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}
