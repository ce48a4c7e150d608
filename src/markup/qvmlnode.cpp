// Tree operations of markup nodes and the typed reading of their values.
#include "markup/qvmlnode.h"
#include "markup/qvmlemitter.h"

#include <charconv>

QVMLNodePtr QVMLNode::create(const std::string& tag, bool unique)
{
    QVMLNodePtr node(new QVMLNode);
    node->m_tag = tag;
    node->m_unique = unique;
    return node;
}

QVMLNodePtr QVMLNode::create(const std::string& tag, const std::string& value)
{
    QVMLNodePtr node(new QVMLNode);
    node->m_tag = tag;
    node->m_value = value;
    node->m_unique = true;
    return node;
}

QVMLNodePtr QVMLNode::clone() const
{
    QVMLNodePtr node(new QVMLNode);
    node->m_tag = m_tag;
    node->m_value = m_value;
    node->m_source = m_source;
    node->m_unique = m_unique;
    node->m_null = m_null;
    node->m_children.reserve(m_children.size());
    for(const QVMLNodePtr& child : m_children)
        node->addChild(child->clone());
    return node;
}

namespace {

// Cloned up front: the node they go into may be one of them, or lie below them.
QVMLNodeList cloneChildren(const QVMLNodeList& children)
{
    QVMLNodeList clones;
    clones.reserve(children.size());
    for(const QVMLNodePtr& child : children)
        clones.push_back(child->clone());
    return clones;
}

} // namespace

void QVMLNode::copy(const QVMLNodePtr& other)
{
    if(!other || other.get() == this)
        return;
    // other may live below this node: take what we need before dropping our children
    QVMLNodePtr keep = other;
    QVMLNodeList clones = cloneChildren(keep->m_children);
    m_tag = keep->m_tag;
    m_value = keep->m_value;
    m_source = keep->m_source;
    m_unique = keep->m_unique;
    m_null = keep->m_null;
    m_children.clear();
    for(const QVMLNodePtr& child : clones)
        addChild(child);
}

void QVMLNode::merge(const QVMLNodePtr& other)
{
    if(!other)
        return;
    QVMLNodePtr keep = other;
    for(const QVMLNodePtr& child : cloneChildren(keep->m_children))
        addChild(child);
    m_tag = keep->m_tag;
    m_source = keep->m_source;
}

void QVMLNode::addChild(const QVMLNodePtr& newNode)
{
    if(!newNode)
        return;
    QVMLNodePtr node = newNode;

    if(node->hasTag()) {
        const std::size_t count = m_children.size();
        std::size_t found = count;
        for(std::size_t i = 0; i < count; ++i) {
            const QVMLNode* e = m_children[i].get();
            if((e->m_unique || node->m_unique) && e->m_tag == node->m_tag) {
                found = i;
                break;
            }
        }

        if(found != count) {
            QVMLNodePtr existing = m_children[found];
            node->m_unique = true;
            if(existing->hasChildren() && node->hasChildren()) {
                QVMLNodePtr combined = existing->clone();
                combined->merge(node);
                node->copy(combined);
            }
            m_children[found] = node;
            std::erase_if(m_children, [&](const QVMLNodePtr& child) {
                return child.get() != node.get() && child->m_tag == node->m_tag;
            });
            return;
        }
    }

    m_children.push_back(std::move(node));
}

bool QVMLNode::removeChild(const QVMLNodePtr& node)
{
    for(auto it = m_children.begin(); it != m_children.end(); ++it) {
        if(it->get() == node.get()) {
            m_children.erase(it);
            return true;
        }
    }
    return false;
}

QVMLNodePtr QVMLNode::get(std::string_view tag) const
{
    for(const QVMLNodePtr& child : m_children) {
        if(!child->m_null && child->m_tag == tag)
            return child;
    }
    return nullptr;
}

QVMLNodePtr QVMLNode::at(const std::string& tag) const
{
    QVMLNodePtr node = get(tag);
    if(!node)
        throw QVMLException(this, stdext::format("child node with tag '%s' not found", tag));
    return node;
}

QVMLNodePtr QVMLNode::atIndex(int index) const
{
    if(index < 0 || index >= size())
        throw QVMLException(this, stdext::format("child node with index '%d' not found", index));
    return m_children[index];
}

QVMLNodeList QVMLNode::children() const
{
    QVMLNodeList list;
    list.reserve(m_children.size());
    for(const QVMLNodePtr& child : m_children) {
        if(!child->m_null)
            list.push_back(child);
    }
    return list;
}

bool QVMLNode::hasChildren() const
{
    for(const QVMLNodePtr& child : m_children) {
        if(!child->m_null)
            return true;
    }
    return false;
}

std::string QVMLNode::emit()
{
    return QVMLEmitter::emitNode(this, 0);
}

bool QVMLNode::castValue(const std::string& raw, std::string& out)
{
    if(raw.empty() || raw.front() != '"' || raw.back() != '"') {
        out = raw;
        return true;
    }

    // Each escape is read once, left to right, so an escaped backslash never starts another escape.
    const std::size_t end = raw.size() > 1 ? raw.size() - 1 : 1;
    out.clear();
    out.reserve(end);
    for(std::size_t i = 1; i < end; ++i) {
        char c = raw[i];
        if(c == '\\' && i + 1 < end) {
            switch(raw[i + 1]) {
            case '\\':
                c = '\\';
                ++i;
                break;
            case '"':
                c = '"';
                ++i;
                break;
            case 't':
                c = '\t';
                ++i;
                break;
            case 'n':
                c = '\n';
                ++i;
                break;
            case '\'':
                c = '\'';
                ++i;
                break;
            default:
                break;
            }
        }
        out.push_back(c);
    }
    return true;
}

namespace {

// Digits with an optional leading minus; with allowPoint, at most one point that is neither first nor last.
bool isDecimalText(const std::string& raw, bool allowPoint)
{
    int points = 0;
    for(std::size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        if(c == '-') {
            if(i != 0)
                return false;
        } else if(c == '.') {
            if(!allowPoint || ++points > 1 || i == 0 || i + 1 == raw.size())
                return false;
        } else if(c < '0' || c > '9')
            return false;
    }
    return true;
}

template<typename T>
bool readNumber(const std::string& raw, T& out)
{
    const char* first = raw.data();
    const char* last = first + raw.size();
    T result{};
    auto [ptr, ec] = std::from_chars(first, last, result);
    if(ec != std::errc() || ptr != last)
        return false;
    out = result;
    return true;
}

} // namespace

bool QVMLNode::castValue(const std::string& raw, int& out)
{
    if(!isDecimalText(raw, false))
        return false;
    if(raw.empty() || raw == "-") {
        out = 0;
        return true;
    }
    // out of range fails rather than wrapping
    return readNumber(raw, out);
}

bool QVMLNode::castValue(const std::string& raw, float& out)
{
    return isDecimalText(raw, true) && readNumber(raw, out);
}

bool QVMLNode::castValue(const std::string& raw, double& out)
{
    return isDecimalText(raw, true) && readNumber(raw, out);
}

bool QVMLNode::castValue(const std::string& raw, bool& out)
{
    if(raw == "true")
        out = true;
    else if(raw == "false")
        out = false;
    else
        return false;
    return true;
}
