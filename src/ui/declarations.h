// Forward declarations and pointer types of the widget toolkit.
#pragma once

#include <deque>

#include "stdext/sharedobject.h"

class UIWidget;

typedef stdext::shared_object_ptr<UIWidget> UIWidgetPtr;
typedef std::deque<UIWidgetPtr> UIWidgetList;
