// Forward declarations, pointer types and callable types of the kernel's events.
#pragma once

#include <functional>

#include "stdext/sharedobject.h"

class Event;
class ScheduledEvent;

using EventPtr = stdext::shared_object_ptr<Event>;
using ScheduledEventPtr = stdext::shared_object_ptr<ScheduledEvent>;
using EventCallback = std::function<void()>;
