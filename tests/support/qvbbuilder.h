// QVB item-type files written by tests through the node-tree writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bytewriter.h"
#include "core/outputbinarytree.h"

namespace qvtest {

// Gathers item types in memory and serialises them as a QVB node tree, so a test can shape each
// attribute down to a wrong length. Chained setters append attributes to an item, which keep their
// call order and may repeat. Writing puts out a header, the root's version data, then one child
// node per item in insertion order.
struct QvbItem {
    int category = 1;
    // Attribute code and its data; the length written is the data's unless given.
    struct Attr {
        int code;
        std::string data;
        // Changes the length field alone: two data bytes given length 5 are written as 5 followed
        // by those two bytes.
        int length = -1;
    };
    std::vector<Attr> attrs;

    QvbItem& serverId(unsigned id) { return add(16, ByteWriter().u16(id).bytes); }
    QvbItem& clientId(unsigned id) { return add(17, ByteWriter().u16(id).bytes); }
    QvbItem& name(const std::string& text) { return add(18, text); }
    QvbItem& writable() { return add(29, std::string()); }
    QvbItem& add(int code, const std::string& data, int length = -1)
    {
        attrs.push_back({code, data, length});
        return *this;
    }
};

struct QvbBuilder {
    uint32_t major = 3, minor = 57;
    bool versionAttr = true;
    // Matches the data written after it: three u32 values and 128 zero bytes, 12 + 128 = 140.
    // Another value changes just the stated size.
    int versionSize = 140;
    std::vector<QvbItem> items;

    // The reference points into the items vector, so finish using it before the next call, which
    // may reallocate.
    QvbItem& item(unsigned server, unsigned client, const std::string& name = std::string())
    {
        items.emplace_back();
        QvbItem& it = items.back();
        it.serverId(server).clientId(client);
        if(!name.empty())
            it.name(name);
        return it;
    }

    // Writes into the stream (a memory stream or a file of the write directory).
    void writeTo(const FileStreamPtr& stream) const
    {
        stream->addU32(0);
        OutputBinaryTreePtr tree(new OutputBinaryTree(stream));
        tree->addU32(0);
        if(versionAttr) {
            tree->addU8(1);
            tree->addU16(uint16_t(versionSize));
            tree->addU32(major);
            tree->addU32(minor);
            tree->addU32(0);
            for(int i = 0; i < 128; ++i)
                tree->addU8(0);
        } else
            tree->addU8(0);
        for(const QvbItem& item : items) {
            tree->startNode(uint8_t(item.category));
            tree->addU32(0);
            for(const QvbItem::Attr& attr : item.attrs) {
                tree->addU8(uint8_t(attr.code));
                tree->addU16(uint16_t(attr.length < 0 ? attr.data.size() : size_t(attr.length)));
                for(char c : attr.data)
                    tree->addU8(uint8_t(c));
            }
            tree->endNode();
        }
        // Closes the root, which has no startNode here.
        tree->endNode();
    }

    std::string bytes() const
    {
        FileStreamPtr stream = memoryStream();
        writeTo(stream);
        return streamBytes(stream);
    }
};

} // namespace qvtest
