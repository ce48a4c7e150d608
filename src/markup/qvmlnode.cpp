// Tree operations of markup nodes and the typed reading of their values.
#include "markup/qvmlnode.h"
#include "markup/qvmlemitter.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <functional>

namespace {

// Below this many children a scan costs less than hashing the tag.
constexpr std::size_t indexThreshold = 32;
constexpr std::uint32_t none = 0xffffffff;

// A node does not know its parents (it may have several), so a change to the tag or flags of a
// node that some index has seen bumps this, and every index rebuilds before its next use.
std::atomic<std::uint64_t> g_indexEpoch{1};

std::uint32_t tagHash(std::string_view tag)
{
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(tag));
}

} // namespace

// Per tag among the children: the first child, the first unique and the first non-null one, and a
// chain through all of them, so that neither addChild nor get has to scan.
struct QVMLNode::TagIndex {
    struct Group {
        std::uint32_t hash;
        std::uint32_t first;
        std::uint32_t last;
        std::uint32_t firstUnique;
        std::uint32_t firstNonNull;
    };

    // Open addressing over a power of two, at most half full. A new tag, the common case while
    // loading, reads only the control bytes, which stay in cache even for large files.
    std::vector<std::uint8_t> control = std::vector<std::uint8_t>(64); // 0 free, else 0x80 | 7 hash bits
    std::vector<std::uint32_t> slots = std::vector<std::uint32_t>(64); // the group of each used slot
    // Groups go only when the index is rebuilt.
    std::vector<Group> groups;
    // Per child slot: the next slot with the same tag.
    std::vector<std::uint32_t> next;
    // Slots emptied by replacements, not yet closed.
    std::uint32_t holes = 0;
    // 0: rebuild before use.
    std::uint64_t epoch = 0;

    static std::uint8_t mark(std::uint32_t hash) { return static_cast<std::uint8_t>(0x80 | (hash >> 25)); }

    Group* find(const QVMLNodeList& children, std::string_view tag, std::uint32_t hash)
    {
        const std::size_t mask = control.size() - 1;
        const std::uint8_t m = mark(hash);
        for(std::size_t i = hash & mask; control[i]; i = (i + 1) & mask) {
            if(control[i] != m)
                continue;
            Group& g = groups[slots[i]];
            if(g.hash == hash && children[g.first]->m_tag == tag)
                return &g;
        }
        return nullptr;
    }

    void place(std::uint32_t hash, std::uint32_t group)
    {
        const std::size_t mask = control.size() - 1;
        std::size_t i = hash & mask;
        while(control[i])
            i = (i + 1) & mask;
        control[i] = mark(hash);
        slots[i] = group;
    }

    void grow()
    {
        // Past the caches every rehash is a pass of random writes: large tables grow faster.
        const std::size_t size = control.size() * (control.size() >= 4096 ? 4 : 2);
        control.assign(size, 0);
        slots.resize(size);
        for(std::uint32_t g = 0; g < groups.size(); ++g)
            place(groups[g].hash, g);
    }

    // The child in slot pos has just been appended (or is being re-read by a rebuild); g is its
    // group when the caller has looked it up already.
    void add(const QVMLNodeList& children, std::uint32_t pos, std::uint32_t hash, Group* g)
    {
        QVMLNode* node = children[pos].get();
        node->m_indexed = true;
        next[pos] = none;
        if(node->m_tag.empty())
            return;
        if(g) {
            next[g->last] = pos;
            g->last = pos;
        } else {
            if((groups.size() + 1) * 2 > control.size())
                grow();
            place(hash, static_cast<std::uint32_t>(groups.size()));
            g = &groups.emplace_back(Group{hash, pos, pos, none, none});
        }
        if(g->firstUnique == none && node->m_unique)
            g->firstUnique = pos;
        if(g->firstNonNull == none && !node->m_null)
            g->firstNonNull = pos;
    }

    void add(const QVMLNodeList& children, std::uint32_t pos)
    {
        const std::string& tag = children[pos]->m_tag;
        const std::uint32_t hash = tag.empty() ? 0 : tagHash(tag);
        add(children, pos, hash, tag.empty() ? nullptr : find(children, tag, hash));
    }

    void rebuild(const QVMLNodeList& children)
    {
        std::fill(control.begin(), control.end(), 0);
        groups.clear();
        holes = 0;
        next.assign(children.size(), none);
        for(std::uint32_t pos = 0; pos < children.size(); ++pos) {
            if(children[pos])
                add(children, pos);
            else
                ++holes;
        }
        epoch = g_indexEpoch.load(std::memory_order_relaxed);
    }
};

QVMLNode::QVMLNode() = default;
QVMLNode::~QVMLNode() = default;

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

const std::string& QVMLNode::source() const
{
    static const std::string noSource;
    if(m_sourceFile) {
        m_source = std::make_unique<std::string>(m_sourceFile->path + ":" + std::to_string(m_sourceLine));
        m_sourceFile = nullptr;
    }
    return m_source ? *m_source : noSource;
}

void QVMLNode::setSource(const std::string& source)
{
    m_sourceFile = nullptr;
    if(source.empty())
        m_source.reset();
    else
        m_source = std::make_unique<std::string>(source);
}

void QVMLNode::takeSource(const QVMLNode& other)
{
    if(this == &other)
        return;
    m_sourceFile = other.m_sourceFile;
    m_sourceLine = other.m_sourceLine;
    m_source = other.m_source ? std::make_unique<std::string>(*other.m_source) : nullptr;
}

void QVMLNode::indexedNodeChanged()
{
    g_indexEpoch.fetch_add(1, std::memory_order_relaxed);
}

void QVMLNode::setTag(const std::string& tag)
{
    if(m_indexed && tag != m_tag)
        indexedNodeChanged();
    m_tag = tag;
}

void QVMLNode::setUnique(bool unique)
{
    if(m_indexed && unique != m_unique)
        indexedNodeChanged();
    m_unique = unique;
}

void QVMLNode::setNull(bool null)
{
    if(m_indexed && null != m_null)
        indexedNodeChanged();
    m_null = null;
}

QVMLNode::TagIndex* QVMLNode::tagIndex() const
{
    TagIndex* index = m_index.get();
    if(index && index->epoch != g_indexEpoch.load(std::memory_order_relaxed))
        index->rebuild(m_children);
    return index;
}

const QVMLNodeList& QVMLNode::list() const
{
    if(m_index && m_index->holes) {
        std::erase_if(m_children, [](const QVMLNodePtr& child) { return !child; });
        m_index->holes = 0;
        m_index->epoch = 0;
    }
    return m_children;
}

int QVMLNode::size() const
{
    return static_cast<int>(m_children.size() - (m_index ? m_index->holes : 0));
}

QVMLNodePtr QVMLNode::clone() const
{
    QVMLNodePtr node(new QVMLNode);
    node->m_tag = m_tag;
    node->m_value = m_value;
    node->takeSource(*this);
    node->m_unique = m_unique;
    node->m_null = m_null;
    node->m_children.reserve(size());
    for(const QVMLNodePtr& child : list())
        node->addChild(child->clone());
    return node;
}

namespace {

// Cloned up front: the node they go into may be one of them, or lie below them.
QVMLNodeList cloneChildren(const QVMLNodePtr& node)
{
    QVMLNodeList clones;
    clones.reserve(node->size());
    for(int i = 0; i < node->size(); ++i)
        clones.push_back(node->atIndex(i)->clone());
    return clones;
}

} // namespace

void QVMLNode::copy(const QVMLNodePtr& other)
{
    if(!other || other.get() == this)
        return;
    // other may live below this node: take what we need before dropping our children
    QVMLNodePtr keep = other;
    QVMLNodeList clones = cloneChildren(keep);
    setTag(keep->m_tag);
    m_value = keep->m_value;
    takeSource(*keep);
    setUnique(keep->m_unique);
    setNull(keep->m_null);
    m_children.clear();
    m_index.reset();
    for(const QVMLNodePtr& child : clones)
        addChild(child);
}

void QVMLNode::merge(const QVMLNodePtr& other)
{
    if(!other)
        return;
    QVMLNodePtr keep = other;
    for(const QVMLNodePtr& child : cloneChildren(keep))
        addChild(child);
    setTag(keep->m_tag);
    takeSource(*keep);
}

std::uint32_t QVMLNode::prepareTag(std::string_view tag) const
{
    const TagIndex* index = m_index.get();
    if(!index || tag.empty())
        return 0;
    // a large index lies outside the caches: its probe would stall the parse otherwise
    const std::uint32_t hash = tagHash(tag);
    const std::size_t i = hash & (index->control.size() - 1);
    __builtin_prefetch(index->control.data() + i);
    __builtin_prefetch(index->slots.data() + i);
    return hash;
}

void QVMLNode::addChild(const QVMLNodePtr& newNode)
{
    if(newNode)
        addChild(newNode, 0);
}

void QVMLNode::addChild(const QVMLNodePtr& newNode, std::uint32_t knownHash)
{
    QVMLNodePtr node = newNode;

    if(!m_index && m_children.size() >= indexThreshold)
        m_index = std::make_unique<TagIndex>();

    std::uint32_t hash = 0;
    TagIndex::Group* group = nullptr;
    if(node->hasTag()) {
        // the first same-tag child where either side is unique
        std::size_t found = none;
        if(TagIndex* index = tagIndex()) {
            // 0: not worked out yet
            hash = knownHash ? knownHash : tagHash(node->m_tag);
            if((group = index->find(m_children, node->m_tag, hash)))
                found = node->m_unique ? group->first : group->firstUnique;
        } else {
            for(std::size_t i = 0; i < m_children.size(); ++i) {
                const QVMLNode* e = m_children[i].get();
                if((e->m_unique || node->m_unique) && e->m_tag == node->m_tag) {
                    found = i;
                    break;
                }
            }
        }
        if(found != none) {
            replaceChild(found, node);
            return;
        }
    }

    m_children.push_back(std::move(node));
    // a stale index is rebuilt whole when next needed
    TagIndex* index = m_index.get();
    if(index && index->epoch == g_indexEpoch.load(std::memory_order_relaxed)) {
        index->next.push_back(none);
        index->add(m_children, static_cast<std::uint32_t>(m_children.size() - 1), hash, group);
    }
}

void QVMLNode::replaceChild(std::size_t found, const QVMLNodePtr& node)
{
    QVMLNodePtr existing = m_children[found];
    node->setUnique(true);
    if(existing->hasChildren() && node->hasChildren()) {
        QVMLNodePtr combined = existing->clone();
        combined->merge(node);
        node->copy(combined);
    }
    m_children[found] = node;

    // The others of that tag go. A large node empties their slots and closes them on the next
    // read, so that many replacements in a row do not shift the list each time.
    TagIndex* index = tagIndex();
    TagIndex::Group* g = index ? index->find(m_children, node->m_tag, tagHash(node->m_tag)) : nullptr;
    if(!g) {
        list();
        std::erase_if(m_children, [&](const QVMLNodePtr& child) {
            return child.get() != node.get() && child->m_tag == node->m_tag;
        });
        if(index)
            index->epoch = 0;
        return;
    }

    bool alone = true;
    for(std::uint32_t pos = g->first; pos != none; pos = index->next[pos]) {
        if(pos == found)
            continue;
        if(m_children[pos].get() == node.get()) {
            // added again while already a child: it stays twice
            alone = false;
            continue;
        }
        m_children[pos] = nullptr;
        ++index->holes;
    }
    node->m_indexed = true;
    if(alone) {
        const std::uint32_t pos = static_cast<std::uint32_t>(found);
        // a merge leaves the newcomer with the flags of the child it replaced
        *g = TagIndex::Group{g->hash, pos, pos, node->m_unique ? pos : none, node->m_null ? none : pos};
        index->next[pos] = none;
    } else
        index->epoch = 0;
    if(index->holes > m_children.size() / 2)
        list();
}

bool QVMLNode::removeChild(const QVMLNodePtr& node)
{
    const QVMLNodeList& children = list();
    for(auto it = children.begin(); it != children.end(); ++it) {
        if(it->get() == node.get()) {
            m_children.erase(it);
            if(m_index)
                m_index->epoch = 0;
            return true;
        }
    }
    return false;
}

QVMLNodePtr QVMLNode::get(std::string_view tag) const
{
    // tagless children are not indexed
    if(TagIndex* index = tag.empty() ? nullptr : tagIndex()) {
        const TagIndex::Group* g = index->find(m_children, tag, tagHash(tag));
        return g && g->firstNonNull != none ? m_children[g->firstNonNull] : nullptr;
    }
    for(const QVMLNodePtr& child : list()) {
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
    return list()[index];
}

QVMLNodeList QVMLNode::children() const
{
    QVMLNodeList result;
    result.reserve(m_children.size());
    for(const QVMLNodePtr& child : list()) {
        if(!child->m_null)
            result.push_back(child);
    }
    return result;
}

bool QVMLNode::hasChildren() const
{
    for(const QVMLNodePtr& child : m_children) {
        if(child && !child->m_null)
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
