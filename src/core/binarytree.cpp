// Binary node trees: lazy payload reads and child listing without recursion.
#include "core/binarytree.h"

#include "stdext/exception.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

// Reads a node's bytes: straight from the memory copy of a cached stream, else one by one
// from the file. The stream's position follows the scanner.
class BinaryTree::Scanner
{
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
    const uint8_t* position() const { return m_p; }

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
    uint32_t tell() { return m_memory ? static_cast<uint32_t>(m_p - m_data) : m_stream.tell(); }

private:
    FileStream& m_stream;
    bool m_memory;
    const uint8_t* m_data = nullptr;
    const uint8_t* m_p = nullptr;
    const uint8_t* m_end = nullptr;
};

BinaryTree::BinaryTree(const FileStreamPtr& stream, int depth) : BinaryTree(stream, depth, stream->tell())
{
}

BinaryTree::BinaryTree(const FileStreamPtr& stream, int depth, uint32_t start)
    : m_stream(stream), m_start(start), m_depth(depth)
{
    if(depth > MaxDepth)
        failDepth();
}

void BinaryTree::failDepth()
{
    stdext::throw_exception("BinaryTree: nodes nested too deep");
}

// Skips the rest of a node whose start byte was just read, nested nodes included.
void BinaryTree::skipNode(Scanner& scanner, int depth)
{
    int level = 1;
    while(level > 0) {
        scanner.skipPlain();
        uint8_t byte = scanner.next();
        if(byte == NodeEnd) {
            --level;
        } else if(byte == NodeStart) {
            if(depth + level > MaxDepth)
                failDepth();
            ++level;
        } else if(byte == NodeEscape) {
            scanner.next();
        }
    }
}

void BinaryTree::unserialize()
{
    m_stream->seek(m_start);
    // Filled aside, so that a failed read leaves the node unread rather than half read.
    std::vector<uint8_t> payload;
    std::vector<uint32_t> childStarts;
    payload.reserve(64);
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
            childStarts.push_back(scanner.tell());
            skipNode(scanner, m_depth + 1);
            continue;
        }
        if(byte == NodeEscape)
            byte = scanner.next();
        payload.push_back(byte);
    }
    m_end = scanner.tell();
    m_payload = std::move(payload);
    m_childStarts = std::move(childStarts);
    m_position = 0;
}

BinaryTreeVec BinaryTree::getChildren()
{
    BinaryTreeVec children;
    if(m_position >= 0) {
        children.reserve(m_childStarts.size());
        for(uint32_t start : m_childStarts)
            children.emplace_back(new BinaryTree(m_stream, m_depth + 1, start));
        m_stream->seek(m_end);
        return children;
    }

    m_stream->seek(m_start);
    Scanner scanner(*m_stream);
    for(;;) {
        scanner.skipPlain();
        uint8_t byte = scanner.next();
        if(byte == NodeEnd)
            break;
        if(byte == NodeStart) {
            children.emplace_back(new BinaryTree(m_stream, m_depth + 1, scanner.tell()));
            skipNode(scanner, m_depth + 1);
        } else if(byte == NodeEscape) {
            scanner.next();
        }
    }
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
    return m_payload[m_position++];
}

uint16_t BinaryTree::getU16()
{
    readPayload();
    if(m_payload.size() - m_position < 2)
        stdext::throw_exception("BinaryTree: getU16 failed");
    const uint8_t* p = m_payload.data() + m_position;
    m_position += 2;
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

uint32_t BinaryTree::getU32()
{
    readPayload();
    if(m_payload.size() - m_position < 4)
        stdext::throw_exception("BinaryTree: getU32 failed");
    const uint8_t* p = m_payload.data() + m_position;
    m_position += 4;
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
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
