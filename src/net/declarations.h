// Forward declarations and pointer types of the network transport.
#pragma once

#include "stdext/sharedobject.h"

class InputMessage;
class OutputMessage;
class Connection;

using InputMessagePtr = stdext::shared_object_ptr<InputMessage>;
using OutputMessagePtr = stdext::shared_object_ptr<OutputMessage>;
using ConnectionPtr = stdext::shared_object_ptr<Connection>;
