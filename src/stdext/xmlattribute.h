// Typed reading and writing of XML attributes.
// Used by the world model for its XML files (items, houses, spawns), with the nesting guard they share.
#pragma once

#include <cctype>
#include <sstream>
#include <string>
#include <string_view>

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

// TinyXML parses elements recursively: deeper text is refused before it reaches the parser.
inline constexpr int MaxXmlDepth = 64;

// Empty when no element of the text lies deeper than MaxXmlDepth, else the error to report in
// place of the parser's. Comments, declarations, CDATA and quoted attribute values are skipped.
inline std::string xmlNestingError(std::string_view text)
{
    int depth = 0;
    const size_t n = text.size();
    size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        const size_t at = text.find(end, i);
        i = at == std::string_view::npos ? n : at + end.size();
    };
    while(i < n) {
        if(text[i] != '<') {
            ++i;
            continue;
        }
        if(text.compare(i, 4, "<!--") == 0) {
            i += 4;
            skipPast("-->");
        } else if(text.compare(i, 9, "<![CDATA[") == 0) {
            i += 9;
            skipPast("]]>");
        } else if(text.compare(i, 2, "<?") == 0 || text.compare(i, 2, "<!") == 0) {
            i += 2;
            skipPast(">");
        } else if(text.compare(i, 2, "</") == 0) {
            i += 2;
            skipPast(">");
            if(depth > 0)
                --depth;
        } else {
            // An opening tag: walk to its end outside quotes, noting a self-closing one.
            ++i;
            char quote = 0;
            char last = 0;
            while(i < n) {
                const char c = text[i++];
                if(quote) {
                    if(c == quote)
                        quote = 0;
                } else if(c == '"' || c == '\'')
                    quote = c;
                else if(c == '>')
                    break;
                else if(!std::isspace(static_cast<unsigned char>(c)))
                    last = c;
            }
            if(last != '/' && ++depth > MaxXmlDepth)
                return "XML nested deeper than 64 elements";
        }
    }
    return std::string();
}
