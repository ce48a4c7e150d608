// Forward declarations and pointer types of the game session and its protocol.
#pragma once

#include "stdext/sharedobject.h"

class ProtocolGame;

using ProtocolGamePtr = stdext::shared_object_ptr<ProtocolGame>;
