// Node-tree writer: markers as they are, data bytes escaped.
#include "core/outputbinarytree.h"

#include "core/binarytree.h"
#include "stdext/endian.h"
#include "stdext/exception.h"

// Structure and data share one byte stream: node markers go to it unchanged, while node types and
// values pass through write, which escapes bytes that could be taken for markers. Numbers are laid
// out in little-endian order first and escaped byte by byte afterwards.
OutputBinaryTree::OutputBinaryTree(const FileStreamPtr& stream) : m_stream(stream)
{
    m_stream->addU8(BinaryTree::NodeStart);
    m_stream->addU8(0);
}

void OutputBinaryTree::startNode(uint8_t type)
{
    m_stream->addU8(BinaryTree::NodeStart);
    addU8(type);
}

void OutputBinaryTree::endNode()
{
    m_stream->addU8(BinaryTree::NodeEnd);
}

void OutputBinaryTree::write(const uint8_t* data, size_t size)
{
    FileStream& stream = *m_stream;
    for(size_t i = 0; i < size; ++i) {
        // Covers the start and end markers as well, provided that neither has a value below
        // NodeEscape.
        if(data[i] >= BinaryTree::NodeEscape)
            stream.addU8(BinaryTree::NodeEscape);
        stream.addU8(data[i]);
    }
}

void OutputBinaryTree::addU16(uint16_t v)
{
    uint8_t b[2];
    stdext::writeULE16(b, v);
    write(b, 2);
}

void OutputBinaryTree::addU32(uint32_t v)
{
    uint8_t b[4];
    stdext::writeULE32(b, v);
    write(b, 4);
}

void OutputBinaryTree::addString(const std::string& v)
{
    // The length prefix has 16 bits and counts bytes before escaping. The check comes first, so a
    // string that is too long writes nothing.
    if(v.size() > 0xFFFF)
        stdext::throw_exception("too long string");
    addU16(static_cast<uint16_t>(v.size()));
    write(reinterpret_cast<const uint8_t*>(v.data()), v.size());
}

void OutputBinaryTree::addPos(uint16_t x, uint16_t y, uint8_t z)
{
    addU16(x);
    addU16(y);
    addU8(z);
}

void OutputBinaryTree::addPoint(const Point& point)
{
    // Coordinates must lie in 0..255 to survive the cast; 300 would be stored as 44.
    addU8(static_cast<uint8_t>(point.x));
    addU8(static_cast<uint8_t>(point.y));
}
