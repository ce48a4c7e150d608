// Forward declarations and pointer types of the world model.
#pragma once

#include "stdext/sharedobject.h"

class Animator;
class ThingType;
class ItemType;
class ThingTypeManager;
class LightView;

using AnimatorPtr = stdext::shared_object_ptr<Animator>;
using ThingTypePtr = stdext::shared_object_ptr<ThingType>;
using ItemTypePtr = stdext::shared_object_ptr<ItemType>;
