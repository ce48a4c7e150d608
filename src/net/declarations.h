// Forward declarations and pointer types of the network transport.
#pragma once

#include "stdext/sharedobject.h"

// Names the transport classes without defining them, so headers can hold pointers to them without
// including one another; code that uses their members needs the full definitions.
class InputMessage;
class OutputMessage;
class Connection;
class Protocol;
class ProtocolHttp;
class Server;

using InputMessagePtr = stdext::shared_object_ptr<InputMessage>;
using OutputMessagePtr = stdext::shared_object_ptr<OutputMessage>;
using ConnectionPtr = stdext::shared_object_ptr<Connection>;
using ProtocolPtr = stdext::shared_object_ptr<Protocol>;
using ProtocolHttpPtr = stdext::shared_object_ptr<ProtocolHttp>;
using ServerPtr = stdext::shared_object_ptr<Server>;
