// Forward declarations and pointer types of the image layer.
#pragma once

#include "stdext/sharedobject.h"

class Image;

using ImagePtr = stdext::shared_object_ptr<Image>;
