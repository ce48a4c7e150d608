// Binary node trees: lazy payload reads and child listing without recursion.
#include "core/binarytree.h"

#include "stdext/exception.h"

#include <algorithm>
#include <memory>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Reads a node's bytes: straight from the memory copy of a cached stream, else one by one
// from the file. The stream's position follows the scanner.
class BinaryTree::Scanner {
public:
    explicit Scanner(FileStream& stream) : m_stream(stream), m_memory(stream.m_caching)
    {
        if(m_memory) {
            m_data = stream.m_data.get();
            m_p = m_data + stream.m_position;
            m_end = m_data + stream.m_size;
        }
    }
    ~Scanner()
    {
        if(m_memory)
            m_stream.m_position = static_cast<uint32_t>(m_p - m_data);
    }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    // The data bytes ahead up to the next marker or escape; none for an uncached stream.
    const uint8_t* skipPlain()
    {
        const uint8_t* begin = m_p;
#ifdef __SSE2__
        // Sixteen bytes at a time: a byte is plain when max(byte, 0xFC) is 0xFC.
        const __m128i plain = _mm_set1_epi8(static_cast<char>(NodeEscape - 1));
        while(m_end - m_p >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_p));
            int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, plain), plain));
            if(mask != 0xFFFF) {
                m_p += __builtin_ctz(~mask);
                return begin;
            }
            m_p += 16;
        }
#endif
        while(m_p < m_end && *m_p < NodeEscape)
            ++m_p;
        return begin;
    }
    const uint8_t* position() const
    {
        return m_p;
    }

    // Copies the data bytes ahead to out, stopping before a marker or escape or where out
    // ends; sixteen at a time while out has room for a whole store.
    uint8_t* copyPlain(uint8_t* out, const uint8_t* outEnd)
    {
#ifdef __SSE2__
        const __m128i plain = _mm_set1_epi8(static_cast<char>(NodeEscape - 1));
        while(m_end - m_p >= 16 && outEnd - out >= 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_p));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
            int mask = _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, plain), plain));
            if(mask != 0xFFFF) {
                int n = __builtin_ctz(~mask);
                m_p += n;
                return out + n;
            }
            m_p += 16;
            out += 16;
        }
#endif
        while(m_p < m_end && *m_p < NodeEscape && out < outEnd)
            *out++ = *m_p++;
        return out;
    }

    uint8_t next()
    {
        if(!m_memory)
            return m_stream.getU8();
        if(m_p < m_end)
            return *m_p++;
        // At the end: the stream raises its own read failure.
        m_stream.m_position = static_cast<uint32_t>(m_p - m_data);
        return m_stream.getU8();
    }
    uint32_t tell()
    {
        return m_memory ? static_cast<uint32_t>(m_p - m_data) : m_stream.tell();
    }
    bool inMemory() const
    {
        return m_memory;
    }
    size_t remaining() const
    {
        return static_cast<size_t>(m_end - m_p);
    }
    void jumpTo(uint32_t position)
    {
        if(m_memory)
            m_p = m_data + position;
        else
            m_stream.seek(position);
    }

private:
    FileStream& m_stream;
    bool m_memory;
    const uint8_t* m_data = nullptr;
    const uint8_t* m_p = nullptr;
    const uint8_t* m_end = nullptr;
};

// Where the nested nodes of a tree end, in file order, as the first scan over them found:
// reading a node then jumps over its children instead of scanning them once per ancestor. A
// scan of a cached stream also keeps each node's payload, unescaped, when it lies before the
// node's children (the usual layout), so that reading the node needs no second scan at all.
struct BinaryTree::NodeEnds : stdext::shared_object {
    struct Entry {
        uint32_t start;
        // Past the node's end byte; 0 while the scan is inside the node.
        uint32_t end;
        // The entry after the node's own nested ones: its next sibling's, when it has one.
        int32_t next;
        bool captured;
        uint32_t payloadOffset;
        uint32_t payloadSize;
    };
    struct OpenNode {
        int32_t entry;
        bool hadChild;
    };
    std::vector<Entry> entries;
    // The open nodes of a scan; kept to spare an allocation per scan.
    std::vector<OpenNode> open;
    // Captured payloads, back to back; never reallocated, since nodes point into it.
    std::unique_ptr<uint8_t[]> arena;
    size_t arenaSize = 0;
    size_t arenaCapacity = 0;

    // Entries stay in file order: a node behind the last one noted is never noted.
    int32_t note(uint32_t start, bool capture)
    {
        if(!entries.empty() && start <= entries.back().start)
            return -1;
        entries.push_back({start, 0, -1, capture && arenaSize < arenaCapacity, static_cast<uint32_t>(arenaSize), 0});
        return static_cast<int32_t>(entries.size() - 1);
    }
};

BinaryTree::BinaryTree(const FileStreamPtr& stream, int depth)
    : BinaryTree(stream, depth, stream->tell(), NodeEndsPtr(new NodeEnds), -1)
{
}

BinaryTree::BinaryTree(const FileStreamPtr& stream, int depth, uint32_t start, const NodeEndsPtr& ends, int32_t entry)
    : m_stream(stream), m_ends(ends), m_entry(entry), m_start(start), m_depth(depth)
{
    if(depth > MaxDepth)
        failDepth();
}

void BinaryTree::failDepth()
{
    stdext::throw_exception("BinaryTree: nodes nested too deep");
}

// Skips the rest of a node whose start byte was just read, nested nodes included, and notes
// where each of them ends, with its payload when it can.
int32_t BinaryTree::skipNode(Scanner& scanner, int depth, NodeEnds& ends)
{
    const bool capture = scanner.inMemory();
    if(capture && !ends.arena) {
        // No payload is longer than what is left of the stream.
        ends.arenaCapacity = scanner.remaining();
        ends.arena.reset(new uint8_t[ends.arenaCapacity]);
    }
    std::vector<NodeEnds::OpenNode>& open = ends.open;
    open.clear();
    const int32_t entry = ends.note(scanner.tell(), capture);
    open.push_back({entry, false});
    for(;;) {
        const size_t level = open.size() - 1;
        NodeEnds::Entry* node = open[level].entry >= 0 ? &ends.entries[open[level].entry] : nullptr;
        if(node && node->captured && !open[level].hadChild) {
            uint8_t* out = ends.arena.get() + ends.arenaSize;
            ends.arenaSize += scanner.copyPlain(out, ends.arena.get() + ends.arenaCapacity) - out;
        } else if(scanner.skipPlain() != scanner.position() && node) {
            // Payload after a nested node: this one is read by scanning it.
            node->captured = false;
        }
        uint8_t byte = scanner.next();
        if(byte == NodeEnd) {
            if(node) {
                node->end = scanner.tell();
                node->next = static_cast<int32_t>(ends.entries.size());
                if(!open[level].hadChild)
                    node->payloadSize = static_cast<uint32_t>(ends.arenaSize - node->payloadOffset);
            }
            open.pop_back();
            if(open.empty())
                break;
        } else if(byte == NodeStart) {
            if(depth + static_cast<int>(open.size()) > MaxDepth)
                failDepth();
            // The payload ends where the first nested node begins.
            if(node && !open[level].hadChild)
                node->payloadSize = static_cast<uint32_t>(ends.arenaSize - node->payloadOffset);
            open[level].hadChild = true;
            open.push_back({ends.note(scanner.tell(), capture), false});
        } else {
            if(byte == NodeEscape)
                byte = scanner.next();
            if(node && node->captured) {
                if(open[level].hadChild || ends.arenaSize == ends.arenaCapacity)
                    node->captured = false;
                else
                    ends.arena[ends.arenaSize++] = byte;
            }
        }
    }
    return entry;
}

int32_t BinaryTree::passNode(Scanner& scanner, int depth, NodeEnds& ends, int32_t& cursor)
{
    const uint32_t start = scanner.tell();
    if(cursor >= 0 && static_cast<size_t>(cursor) < ends.entries.size()) {
        const NodeEnds::Entry& known = ends.entries[cursor];
        if(known.start == start && known.end != 0) {
            const int32_t entry = cursor;
            scanner.jumpTo(known.end);
            cursor = known.next;
            return entry;
        }
    }
    const int32_t entry = skipNode(scanner, depth, ends);
    cursor = entry >= 0 ? ends.entries[entry].next : -1;
    return entry;
}

// A node whose first scan kept its payload: the payload and the children come from the ends.
bool BinaryTree::takeCaptured()
{
    const std::vector<NodeEnds::Entry>& entries = m_ends->entries;
    const NodeEnds::Entry& self = entries[m_entry];
    if(self.end == 0 || !self.captured)
        return false;
    std::vector<Child> children;
    for(int32_t c = m_entry + 1; c < self.next; c = entries[c].next) {
        if(entries[c].end == 0 || entries[c].next <= c)
            return false;
        children.push_back({entries[c].start, c});
    }
    m_payload.assign(m_ends->arena.get() + self.payloadOffset, self.payloadSize);
    m_children = std::move(children);
    m_end = self.end;
    m_stream->seek(m_end);
    m_position = 0;
    return true;
}

void BinaryTree::unserialize()
{
    if(m_entry >= 0 && takeCaptured())
        return;
    // Read by scanning: the root, a node with payload after its children, an uncached stream.
    m_stream->seek(m_start);
    // Filled aside, so that a failed read leaves the node unread rather than half read.
    std::vector<uint8_t> payload;
    std::vector<Child> children;
    int32_t cursor = m_entry >= 0 ? m_entry + 1 : -1;
    Scanner scanner(*m_stream);
    for(;;) {
        const uint8_t* plain = scanner.skipPlain();
        payload.insert(payload.end(), plain, scanner.position());
        uint8_t byte = scanner.next();
        if(byte == NodeEnd)
            break;
        if(byte == NodeStart) {
            if(m_depth >= MaxDepth)
                failDepth();
            const uint32_t start = scanner.tell();
            children.push_back({start, passNode(scanner, m_depth + 1, *m_ends, cursor)});
            continue;
        }
        if(byte == NodeEscape)
            byte = scanner.next();
        payload.push_back(byte);
    }
    m_end = scanner.tell();
    m_ownPayload = std::move(payload);
    m_payload.assign(m_ownPayload.data(), m_ownPayload.size());
    m_children = std::move(children);
    m_position = 0;
}

BinaryTreeVec BinaryTree::getChildren()
{
    // Reading the payload lists the children on the way, mostly by jumps over known ends.
    readPayload();
    BinaryTreeVec children;
    children.reserve(m_children.size());
    for(const Child& child : m_children)
        children.emplace_back(new BinaryTree(m_stream, m_depth + 1, child.start, m_ends, child.entry));
    m_stream->seek(m_end);
    return children;
}

void BinaryTree::seek(uint32_t n)
{
    readPayload();
    if(n > m_payload.size() - m_position)
        stdext::throw_exception("BinaryTree: seek failed");
    m_position += n;
}

uint8_t BinaryTree::getU8Slow()
{
    readPayload();
    if(m_payload.size() - m_position < 1)
        stdext::throw_exception("BinaryTree: getU8 failed");
    return getU8();
}

uint16_t BinaryTree::getU16Slow()
{
    readPayload();
    if(m_payload.size() - m_position < 2)
        stdext::throw_exception("BinaryTree: getU16 failed");
    return getU16();
}

uint32_t BinaryTree::getU32Slow()
{
    readPayload();
    if(m_payload.size() - m_position < 4)
        stdext::throw_exception("BinaryTree: getU32 failed");
    return getU32();
}

std::string BinaryTree::getString(uint16_t length)
{
    readPayload();
    int32_t start = m_position;
    if(length == 0)
        length = getU16();
    if(m_payload.size() - m_position < length) {
        m_position = start;
        stdext::throw_exception("BinaryTree: getString failed: string length exceeded buffer size.");
    }
    std::string s(reinterpret_cast<const char*>(m_payload.data()) + m_position, length);
    m_position += length;
    return s;
}

Point BinaryTree::getPoint()
{
    readPayload();
    if(m_payload.size() - m_position < 2)
        stdext::throw_exception("BinaryTree: getU8 failed");
    int x = m_payload[m_position++];
    return Point(x, m_payload[m_position++]);
}

uint32_t BinaryTree::tell()
{
    readPayload();
    return static_cast<uint32_t>(m_position);
}

uint32_t BinaryTree::size()
{
    readPayload();
    return static_cast<uint32_t>(m_payload.size());
}
