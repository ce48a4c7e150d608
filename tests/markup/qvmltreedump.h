// Writes a markup tree as one line, so that tests can compare whole trees.
#pragma once

#include "markup/qvmlnode.h"

#include <string>

namespace qvmltest {

inline std::string escaped(const std::string& s)
{
    std::string out;
    for(char c : s) {
        if(c == '\n')
            out += "\\n";
        else if(c == '\r')
            out += "\\r";
        else if(c == '\t')
            out += "\\t";
        else
            out += c;
    }
    return out;
}

// tag (or "-" when tagless), ":" when unique, "~" when null, "=" and the value, "{...}" children.
// raw: the value as stored; otherwise the text the value reads as.
inline std::string dump(const QVMLNode* node, bool raw = true, bool taglessUnique = true)
{
    std::string out;
    for(int i = 0; i < node->size(); ++i) {
        const QVMLNodePtr child = node->atIndex(i);
        if(i > 0)
            out += ' ';
        out += child->hasTag() ? child->tag() : "-";
        if(child->isUnique() && (child->hasTag() || taglessUnique))
            out += ':';
        if(child->isNull())
            out += '~';
        const std::string value = raw ? child->rawValue() : child->value<std::string>();
        if(!value.empty())
            out += "=" + escaped(value);
        if(child->size() > 0)
            out += "{" + dump(child.get(), raw, taglessUnique) + "}";
    }
    return out;
}

inline std::string dump(const QVMLNodePtr& node, bool raw = true, bool taglessUnique = true)
{
    return dump(node.get(), raw, taglessUnique);
}

} // namespace qvmltest
