// Forward declarations and pointer types of the markup reader and writer.
#pragma once

#include "stdext/sharedobject.h"

#include <vector>

class QVMLNode;
class QVMLDocument;
class QVMLParser;
class QVMLEmitter;
class QVMLException;

typedef stdext::shared_object_ptr<QVMLNode> QVMLNodePtr;
typedef stdext::shared_object_ptr<QVMLDocument> QVMLDocumentPtr;
typedef std::vector<QVMLNodePtr> QVMLNodeList;
