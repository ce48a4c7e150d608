// The anchor layout: groups of edge ties per child, resolved so that a hooked widget is placed before its user.
#include "ui/uianchorlayout.h"

#include <vector>

#include "core/logger.h"
#include "stdext/format.h"
#include "ui/uiwidget.h"

void UIAnchorLayout::addAnchor(const UIWidgetPtr& anchoredWidget, Fw::AnchorEdge anchoredEdge,
                               const std::string& hookedWidgetId, Fw::AnchorEdge hookedEdge)
{
    if(!anchoredWidget)
        return;
    UIAnchorGroupPtr& group = m_anchorsGroups[anchoredWidget];
    if(!group)
        group = UIAnchorGroupPtr(new UIAnchorGroup);
    group->addAnchor(UIAnchorPtr(new UIAnchor(anchoredEdge, hookedWidgetId, hookedEdge)));
    update();
}

void UIAnchorLayout::removeAnchors(const UIWidgetPtr& anchoredWidget)
{
    m_anchorsGroups.erase(anchoredWidget);
    update();
}

bool UIAnchorLayout::hasAnchorGroup(const UIWidgetPtr& anchoredWidget) const
{
    return m_anchorsGroups.find(anchoredWidget) != m_anchorsGroups.end();
}

void UIAnchorLayout::centerIn(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorHorizontalCenter, hookedWidgetId, Fw::AnchorHorizontalCenter);
    addAnchor(anchoredWidget, Fw::AnchorVerticalCenter, hookedWidgetId, Fw::AnchorVerticalCenter);
}

void UIAnchorLayout::fill(const UIWidgetPtr& anchoredWidget, const std::string& hookedWidgetId)
{
    addAnchor(anchoredWidget, Fw::AnchorLeft, hookedWidgetId, Fw::AnchorLeft);
    addAnchor(anchoredWidget, Fw::AnchorRight, hookedWidgetId, Fw::AnchorRight);
    addAnchor(anchoredWidget, Fw::AnchorTop, hookedWidgetId, Fw::AnchorTop);
    addAnchor(anchoredWidget, Fw::AnchorBottom, hookedWidgetId, Fw::AnchorBottom);
}

bool UIAnchorLayout::internalUpdate()
{
    // setRect runs scripts that may edit the table, so the pass walks a copy.
    std::vector<std::pair<UIWidgetPtr, UIAnchorGroupPtr>> entries(m_anchorsGroups.begin(), m_anchorsGroups.end());
    for(const auto& entry : entries) {
        entry.second->setUpdated(false);
        entry.second->setInProgress(false);
    }
    bool changed = false;
    for(const auto& [widget, group] : entries) {
        if(!group->isUpdated() && updateWidget(widget, group))
            changed = true;
    }
    return changed;
}

bool UIAnchorLayout::updateWidget(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if(!parentWidget)
        return false;

    // Depth first over the hooked widgets with a stack of our own: a list of a thousand widgets each
    // anchored to the one before must not take a thousand native frames.
    struct Frame {
        UIWidgetPtr widget;
        UIAnchorGroupPtr group;
        std::size_t nextAnchor;
    };
    std::vector<Frame> stack;
    stack.push_back({widget, anchorGroup, 0});
    anchorGroup->setInProgress(true);
    bool changed = false;
    while(!stack.empty()) {
        Frame& frame = stack.back();
        const std::vector<UIAnchorPtr>& anchors = frame.group->getAnchors();
        if(frame.nextAnchor < anchors.size()) {
            const UIAnchorPtr anchor = anchors[frame.nextAnchor++];
            if(anchor->getHookedEdge() == Fw::AnchorNone)
                continue;
            const UIWidgetPtr hooked = anchor->getHookedWidget(frame.widget, parentWidget);
            if(!hooked || hooked == parentWidget)
                continue;
            const auto it = m_anchorsGroups.find(hooked);
            if(it == m_anchorsGroups.end() || it->second->isUpdated())
                continue;
            const UIAnchorGroupPtr hookedGroup = it->second;
            if(hookedGroup->isInProgress()) {
                // Met again before it was placed: a cycle. Its members keep the rects they have now.
                g_logger.error(stdext::format(
                    "child '%s' of parent widget '%s' is recursively anchored to itself, please fix this",
                    hooked->getId(), parentWidget->getId()));
                continue;
            }
            hookedGroup->setInProgress(true);
            stack.push_back({hooked, hookedGroup, 0});
            continue;
        }
        const Frame done = frame;
        stack.pop_back();
        const bool moved = applyAnchors(done.widget, done.group);
        done.group->setInProgress(false);
        done.group->setUpdated(true);
        if(stack.empty())
            changed = moved;
    }
    return changed;
}

bool UIAnchorLayout::applyAnchors(const UIWidgetPtr& widget, const UIAnchorGroupPtr& anchorGroup)
{
    const UIWidgetPtr parentWidget = getParentWidget();
    if(!parentWidget)
        return false;
    Rect rect = widget->getRect();
    bool verticalMoved = false;
    bool horizontalMoved = false;
    for(const UIAnchorPtr& anchor : anchorGroup->getAnchors()) {
        if(anchor->getHookedEdge() == Fw::AnchorNone)
            continue;
        const UIWidgetPtr hooked = anchor->getHookedWidget(widget, parentWidget);
        if(!hooked)
            continue;
        const int point = anchor->getHookedPoint(hooked, parentWidget);
        switch(anchor->getAnchoredEdge()) {
        case Fw::AnchorTop:
            if(!verticalMoved) {
                rect.moveTop(point + widget->getMarginTop());
                verticalMoved = true;
            } else {
                rect.setTop(point + widget->getMarginTop());
            }
            break;
        case Fw::AnchorBottom:
            if(!verticalMoved) {
                rect.moveBottom(point - widget->getMarginBottom());
                verticalMoved = true;
            } else {
                rect.setBottom(point - widget->getMarginBottom());
            }
            break;
        case Fw::AnchorLeft:
            if(!horizontalMoved) {
                rect.moveLeft(point + widget->getMarginLeft());
                horizontalMoved = true;
            } else {
                rect.setLeft(point + widget->getMarginLeft());
            }
            break;
        case Fw::AnchorRight:
            if(!horizontalMoved) {
                rect.moveRight(point - widget->getMarginRight());
                horizontalMoved = true;
            } else {
                rect.setRight(point - widget->getMarginRight());
            }
            break;
        case Fw::AnchorVerticalCenter: {
            const int height = rect.bottom() - rect.top();
            rect.setTop(point + widget->getMarginTop() - widget->getMarginBottom() - height / 2);
            rect.setBottom(rect.top() + height);
            verticalMoved = true;
            break;
        }
        case Fw::AnchorHorizontalCenter: {
            const int width = rect.right() - rect.left();
            rect.setLeft(point + widget->getMarginLeft() - widget->getMarginRight() - width / 2);
            rect.setRight(rect.left() + width);
            horizontalMoved = true;
            break;
        }
        default:
            break;
        }
    }
    return widget->setRect(rect);
}
