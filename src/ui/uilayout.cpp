// Layout updates: refused while disabled, deferred to the dispatcher while one is running.
#include "ui/uilayout.h"

#include <algorithm>
#include <limits>

#include "core/event.h"
#include "core/eventdispatcher.h"
#include "stdext/math.h"
#include "ui/uiwidget.h"

// Runs a layout's passes one at a time on behalf of its subclasses. update() calls
// internalUpdate() and then tells the parent; a call that arrives during the pass becomes one
// dispatcher event, which calls update() again later. Resizing the parent goes through a separate
// event with its own flag.
UILayout::UILayout(const UIWidgetPtr& parentWidget) : m_parentWidget(parentWidget) {}

UILayout::~UILayout() = default;

void UILayout::enableUpdates()
{
    // Disabling nests; enabling runs no pass, even on reaching zero.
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
    const uint32_t generation = m_updateGeneration;
    // Cancelling raises the generation instead of removing the event. One queued at generation 0
    // and cancelled finds 1 when it runs and returns, leaving the flag to a newer request.
    g_dispatcher.addEvent([self, generation] {
        if(generation != self->m_updateGeneration)
            return;
        self->m_updateScheduled = false;
        self->update();
    });
    m_updateScheduled = true;
}

void UILayout::cancelScheduledUpdate()
{
    if(!m_updateScheduled)
        return;
    m_updateScheduled = false;
    ++m_updateGeneration;
}

void UILayout::requestParentSize(bool horizontal, int64_t size)
{
    // Overwritten even while an event waits: widths of 100 and then 140 give a single
    // setWidth(140).
    m_fitHorizontal = horizontal;
    m_fitSize = stdext::clamp_to_int(size);
    if(m_fitScheduled)
        return;
    m_fitScheduled = true;
    const UILayoutPtr self(this);
    g_dispatcher.addEvent([self] {
        self->m_fitScheduled = false;
        if(const UIWidgetPtr parent = self->m_parentWidget) {
            if(self->m_fitHorizontal)
                parent->setWidth(self->m_fitSize);
            else
                parent->setHeight(self->m_fitSize);
        }
    });
}

void UILayout::setParent(const UIWidgetPtr& parentWidget)
{
    m_parentWidget = parentWidget;
}
