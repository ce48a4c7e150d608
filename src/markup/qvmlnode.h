// A node of a markup tree: tag, raw value, source location and children.
#pragma once

#include "markup/declarations.h"
#include "markup/qvmlexception.h"
#include "stdext/cast.h"
#include "stdext/demangle.h"
#include "stdext/format.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

class QVMLNode : public stdext::shared_object {
public:
    QVMLNode();
    ~QVMLNode() override;

    static QVMLNodePtr create(const std::string& tag = std::string(), bool unique = false);
    // A key-value pair: marked unique.
    static QVMLNodePtr create(const std::string& tag, const std::string& value);
    static QVMLNodePtr create(const std::string& tag, const char* value) { return create(tag, std::string(value)); }

    QVMLNodePtr clone() const;
    void copy(const QVMLNodePtr& other);
    void merge(const QVMLNodePtr& other);

    void addChild(const QVMLNodePtr& node);
    bool removeChild(const QVMLNodePtr& node);

    // Lookups skip null nodes; atIndex and size count them.
    QVMLNodePtr get(std::string_view tag) const;
    QVMLNodePtr at(const std::string& tag) const;
    QVMLNodePtr atIndex(int index) const;
    QVMLNodeList children() const;
    bool hasChildren() const;
    int size() const;

    const std::string& tag() const { return m_tag; }
    // The value as written, quotes and escapes included; value<std::string>() interprets them.
    const std::string& rawValue() const { return m_value; }
    const std::string& source() const;
    bool isUnique() const { return m_unique; }
    bool isNull() const { return m_null; }
    bool hasTag() const { return !m_tag.empty(); }
    bool hasValue() const { return !m_value.empty(); }

    void setTag(const std::string& tag);
    void setValue(const std::string& value) { m_value = value; }
    void setSource(const std::string& source);
    void setUnique(bool unique);
    void setNull(bool null);

    template<typename T = std::string>
    T value() const;
    template<typename T>
    T valueAt(std::string_view tag, const T& def = T()) const;

    virtual std::string emit();

    // The conversions behind value<T>(); false when the text does not fit the type.
    static bool castValue(const std::string& raw, std::string& out);
    static bool castValue(const std::string& raw, int& out);
    static bool castValue(const std::string& raw, float& out);
    static bool castValue(const std::string& raw, double& out);
    static bool castValue(const std::string& raw, bool& out);
    template<typename T>
    static bool castValue(const std::string& raw, T& out)
    {
        return stdext::try_cast(raw, out);
    }

private:
    friend class QVMLParser;
    friend class QVMLEmitter;
    struct TagIndex;

    TagIndex* tagIndex() const;
    // For the parser: starts loading the index entry of a tag about to be added while the
    // child is being made, and hands back the tag's hash for addChild.
    std::uint32_t prepareTag(std::string_view tag) const;
    void addChild(const QVMLNodePtr& node, std::uint32_t hash);
    void replaceChild(std::size_t found, const QVMLNodePtr& node);
    void takeSource(const QVMLNode& other);
    // Closes the slots that replacements emptied; every positional read goes through it.
    const QVMLNodeList& list() const;
    void indexedNodeChanged();

    // The file that parsed nodes come from, shared by all of them: a node's source text is made
    // from it and the node's line only when asked for, so loading allocates nothing for it.
    struct SourceFile : stdext::shared_object {
        explicit SourceFile(const std::string& file) : path(file) {}
        std::string path;
    };

    // The flags first, where they fill the padding of the base.
    bool m_unique = false;
    bool m_null = false;
    // Some parent's tag index has seen this node, so changes to its tag or flags must reach it.
    bool m_indexed = false;
    int m_sourceLine = 0;
    mutable stdext::shared_object_ptr<SourceFile> m_sourceFile;
    // Large nodes empty the slots of replaced children and close them on the next read, so
    // that a run of replacements does not shift the list each time: hence mutable.
    mutable QVMLNodeList m_children;
    // Built once the node has many children; small nodes scan.
    std::unique_ptr<TagIndex> m_index;
    std::string m_tag;
    std::string m_value;
    // Made on the first read of a parsed node's source, or set; most nodes never need one.
    mutable std::unique_ptr<std::string> m_source;
};

template<typename T>
T QVMLNode::value() const
{
    T result{};
    if(!castValue(m_value, result))
        throw QVMLException(
            this, stdext::format("failed to cast node value '%s' to type '%s'", m_value, stdext::demangle_type<T>()));
    return result;
}

template<typename T>
T QVMLNode::valueAt(std::string_view tag, const T& def) const
{
    if(QVMLNodePtr node = get(tag))
        return node->value<T>();
    return def;
}
