// One node of a binary node-tree file, its payload read on first use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/filestream.h"
#include "stdext/endian.h"
#include "stdext/point.h"

using BinaryTreeVec = std::vector<BinaryTreePtr>;

class BinaryTree : public stdext::shared_object {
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
        // An unread node's position, -1, reads as past any size here.
        if(static_cast<uint32_t>(m_position) < m_payload.size())
            return m_payload[m_position++];
        return getU8Slow();
    }
    uint16_t getU16()
    {
        if(static_cast<uint32_t>(m_position) + 2 <= m_payload.size()) {
            const uint8_t* p = m_payload.data() + m_position;
            m_position += 2;
            return stdext::readULE16(p);
        }
        return getU16Slow();
    }
    uint32_t getU32()
    {
        if(static_cast<uint32_t>(m_position) + 4 <= m_payload.size()) {
            const uint8_t* p = m_payload.data() + m_position;
            m_position += 4;
            return stdext::readULE32(p);
        }
        return getU32Slow();
    }
    std::string getString(uint16_t length = 0);
    Point getPoint();
    BinaryTreeVec getChildren();

    // So that readers of attribute lists can stop where the payload ends.
    uint32_t tell();
    uint32_t size();

private:
    class Scanner;
    struct NodeEnds;
    using NodeEndsPtr = stdext::shared_object_ptr<NodeEnds>;

    BinaryTree(const FileStreamPtr& stream, int depth, uint32_t start, const NodeEndsPtr& ends, int32_t entry);
    void readPayload()
    {
        if(m_position < 0)
            unserialize();
    }
    void unserialize();
    bool takeCaptured();
    // Both give the node's entry in the ends (-1 when it has none).
    static int32_t skipNode(Scanner& scanner, int depth, NodeEnds& ends);
    // Past the node that starts at the scanner: a jump when the entry at cursor is that node's,
    // else a scan; the cursor moves to the entry of the next sibling.
    static int32_t passNode(Scanner& scanner, int depth, NodeEnds& ends, int32_t& cursor);
    uint8_t getU8Slow();
    uint16_t getU16Slow();
    uint32_t getU32Slow();
    [[noreturn]] static void failDepth();

    // The payload's bytes: the node's own, or captured for the whole tree by the first scan.
    class PayloadView {
    public:
        const uint8_t* data() const { return m_data; }
        size_t size() const { return m_size; }
        uint8_t operator[](size_t i) const { return m_data[i]; }
        void assign(const uint8_t* data, size_t size)
        {
            m_data = data;
            m_size = size;
        }

    private:
        const uint8_t* m_data = nullptr;
        size_t m_size = 0;
    };

    FileStreamPtr m_stream;
    // Shared by the nodes of one tree.
    NodeEndsPtr m_ends;
    PayloadView m_payload;
    std::vector<uint8_t> m_ownPayload;
    // Found while reading the payload, so that listing the children then needs no second scan.
    struct Child {
        uint32_t start;
        int32_t entry;
    };
    std::vector<Child> m_children;
    uint32_t m_end = 0;
    int32_t m_position = -1;
    int32_t m_entry;
    uint32_t m_start;
    int m_depth;
};
