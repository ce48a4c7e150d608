// Items XML and markup override files written by tests.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qvtest {

// One <item> element (or another tag): its attributes in order, and its <attribute key= value=/> children.
struct XmlItem {
    std::string element = "item";
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::pair<std::string, std::string>> keys;

    XmlItem& attr(const std::string& name, const std::string& value)
    {
        attributes.emplace_back(name, value);
        return *this;
    }
    XmlItem& key(const std::string& key, const std::string& value = std::string())
    {
        keys.emplace_back(key, value);
        return *this;
    }
};

inline std::string itemsXml(const std::vector<XmlItem>& items, const std::string& root = "items")
{
    std::string out = "<?xml version=\"1.0\"?>\n<" + root + ">\n";
    for(const XmlItem& item : items) {
        out += "  <" + item.element;
        for(const auto& [name, value] : item.attributes)
            out += " " + name + "=\"" + value + "\"";
        out += ">";
        for(const auto& [key, value] : item.keys)
            out += "<attribute key=\"" + key + "\" value=\"" + value + "\"/>";
        out += "</" + item.element + ">\n";
    }
    return out + "</" + root + ">\n";
}

// Markup overrides: per category tag, per id (any text), the tags and values of its children.
struct QvmlOverride {
    std::string category;
    std::string id;
    std::vector<std::pair<std::string, std::string>> values;
};

inline std::string overridesQvml(const std::vector<QvmlOverride>& overrides)
{
    std::string out, category;
    for(const QvmlOverride& o : overrides) {
        if(o.category != category) {
            out += o.category + "\n";
            category = o.category;
        }
        out += "  " + o.id + "\n";
        for(const auto& [tag, value] : o.values)
            out += "    " + tag + ": " + value + "\n";
    }
    return out;
}

} // namespace qvtest
