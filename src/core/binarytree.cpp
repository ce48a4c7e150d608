// Binary node trees: lazy payload reads and child listing without recursion.
#include "core/binarytree.h"

#include "stdext/exception.h"

BinaryTree::BinaryTree(const FileStreamPtr& stream, int depth) : m_stream(stream), m_depth(depth)
{
    if(depth > MaxDepth)
        failDepth();
    m_start = m_stream->tell();
}

void BinaryTree::failDepth()
{
    stdext::throw_exception("BinaryTree: nodes nested too deep");
}

// Skips the rest of a node whose start byte was just read, nested nodes included.
void BinaryTree::skipNode(int depth)
{
    FileStream& stream = *m_stream;
    int level = 1;
    while(level > 0) {
        uint8_t byte = stream.getU8();
        if(byte == NodeEnd) {
            --level;
        } else if(byte == NodeStart) {
            if(depth + level > MaxDepth)
                failDepth();
            ++level;
        } else if(byte == NodeEscape) {
            stream.getU8();
        }
    }
}

void BinaryTree::unserialize()
{
    FileStream& stream = *m_stream;
    stream.seek(m_start);
    // Filled aside, so that a failed read leaves the node unread rather than half read.
    std::vector<uint8_t> payload;
    payload.reserve(64);
    for(;;) {
        uint8_t byte = stream.getU8();
        if(byte == NodeEnd)
            break;
        if(byte == NodeStart) {
            if(m_depth >= MaxDepth)
                failDepth();
            skipNode(m_depth + 1);
            continue;
        }
        if(byte == NodeEscape)
            byte = stream.getU8();
        payload.push_back(byte);
    }
    m_payload = std::move(payload);
    m_position = 0;
}

BinaryTreeVec BinaryTree::getChildren()
{
    FileStream& stream = *m_stream;
    BinaryTreeVec children;
    stream.seek(m_start);
    for(;;) {
        uint8_t byte = stream.getU8();
        if(byte == NodeEnd)
            break;
        if(byte == NodeStart) {
            children.emplace_back(new BinaryTree(m_stream, m_depth + 1));
            skipNode(m_depth + 1);
        } else if(byte == NodeEscape) {
            stream.getU8();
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

uint8_t BinaryTree::getU8()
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
