// One node of a binary node-tree file, its payload read on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "stdext/point.h"

using BinaryTreeVec = std::vector<BinaryTreePtr>;

class BinaryTree : public stdext::shared_object
{
public:
    enum : uint8_t {
        NodeEscape = 0xFD,
        NodeStart = 0xFE,
        NodeEnd = 0xFF
    };
    // Deeper files are damaged or hostile; the bound also keeps recursive walkers off the stack's end.
    static constexpr int MaxDepth = 1024;

    explicit BinaryTree(const FileStreamPtr& stream, int depth = 0);

    void seek(uint32_t n);
    uint8_t getU8()
    {
        // Payload walks read byte by byte; keep that inline.
        if(m_position >= 0 && static_cast<size_t>(m_position) < m_payload.size())
            return m_payload[m_position++];
        return getU8Slow();
    }
    uint16_t getU16();
    uint32_t getU32();
    std::string getString(uint16_t length = 0);
    Point getPoint();
    BinaryTreeVec getChildren();

    // So that readers of attribute lists can stop where the payload ends.
    uint32_t tell();
    uint32_t size();

private:
    class Scanner;

    BinaryTree(const FileStreamPtr& stream, int depth, uint32_t start);
    void readPayload()
    {
        if(m_position < 0)
            unserialize();
    }
    void unserialize();
    static void skipNode(Scanner& scanner, int depth);
    uint8_t getU8Slow();
    [[noreturn]] static void failDepth();

    FileStreamPtr m_stream;
    std::vector<uint8_t> m_payload;
    // Found while reading the payload, so that listing the children then needs no second scan.
    std::vector<uint32_t> m_childStarts;
    uint32_t m_end = 0;
    int32_t m_position = -1;
    uint32_t m_start;
    int m_depth;
};
