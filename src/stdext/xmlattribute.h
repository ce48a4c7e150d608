// Typed reading and writing of XML attributes.
// Used by the world model for its XML files (items, houses, spawns).
#pragma once

#include <sstream>
#include <string>

#include <tinyxml.h>

#include "stdext/cast.h"

// 0 when the attribute is missing or does not start with a readable T; trailing text is ignored.
template<class T>
T readXmlAttribute(const TiXmlElement* element, const char* name)
{
    T value{};
    const char* text = element ? element->Attribute(name) : nullptr;
    if(!text)
        return value;
    std::istringstream ss(text);
    if(!(ss >> value))
        return T{};
    return value;
}

template<class T>
void writeXmlAttribute(TiXmlElement* element, const char* name, const T& value)
{
    element->SetAttribute(name, stdext::cast_or_default<std::string>(value));
}
