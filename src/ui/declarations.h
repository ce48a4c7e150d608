// Forward declarations and pointer types of the widget toolkit.
#pragma once

#include <deque>

#include "stdext/sharedobject.h"

// Names the widget and layout classes ahead of their definitions, so that headers can declare
// shared pointers and lists of them without needing the full classes.
class UIWidget;
class UILayout;
class UIAnchor;
class UIAnchorGroup;
class UIAnchorLayout;

typedef stdext::shared_object_ptr<UIWidget> UIWidgetPtr;
typedef stdext::shared_object_ptr<UILayout> UILayoutPtr;
typedef stdext::shared_object_ptr<UIAnchor> UIAnchorPtr;
typedef stdext::shared_object_ptr<UIAnchorGroup> UIAnchorGroupPtr;
typedef stdext::shared_object_ptr<UIAnchorLayout> UIAnchorLayoutPtr;
typedef std::deque<UIWidgetPtr> UIWidgetList;
