// Node trees written and read through real files, checked against an independent reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/binarytree.h"
#include "core/outputbinarytree.h"
#include "core/resourcemanager.h"
#include "support/failure.h"
#include "support/vfsfixture.h"

namespace {

using qvtest::failure;

using Bytes = std::vector<uint8_t>;

// A node as the format defines it, parsed without the engine's code.
struct Node {
    // Unescaped bytes, the node type first if the node has one. Bytes before, between and after
    // the children are joined, so two trees that differ only in where a child sits among the
    // payload compare equal.
    Bytes payload;
    std::vector<Node> children;
    bool operator==(const Node&) const = default;
};

// Independent reader: recursive descent over the escaped bytes, starting after a node's 0xFE.
bool parseNode(const Bytes& bytes, size_t& i, Node& node)
{
    // The index is shared by the whole recursion: each call leaves it just past the 0xFF that
    // closed its node, and the caller goes on from there with its own bytes.
    while(i < bytes.size()) {
        uint8_t b = bytes[i++];
        if(b == 0xFF)
            return true;
        if(b == 0xFE) {
            node.children.emplace_back();
            // The child is added first and filled in place. The recursion only grows that child's
            // own vectors, so the reference stays valid.
            if(!parseNode(bytes, i, node.children.back()))
                return false;
        } else if(b == 0xFD) {
            // The byte behind 0xFD is taken as data whatever it is: FD FE gives the payload byte
            // FE, not a child. With nothing behind it the file is damaged.
            if(i == bytes.size())
                return false;
            node.payload.push_back(bytes[i++]);
        } else {
            node.payload.push_back(b);
        }
    }
    // The bytes ran out before the closing 0xFF.
    return false;
}

Node parseFile(const Bytes& bytes)
{
    Node root;
    // Skips the root's 0xFE, since parseNode expects to start behind it. The marker itself is
    // checked two lines below.
    size_t i = 1;
    // These are EXPECT and not ASSERT because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 0xFE);
    EXPECT_TRUE(parseNode(bytes, i, root));
    // The root's end must be the last byte of the file, so bytes left over after the tree count as
    // an error too.
    EXPECT_EQ(i, bytes.size());
    return root;
}

// The same tree as the engine reads it: payload through the byte reader, children listed.
Node readNode(const BinaryTreePtr& tree)
{
    Node node;
    // The size counts payload bytes without escapes and child nodes, so exactly that many getU8
    // calls drain the node.
    uint32_t size = tree->size();
    for(uint32_t i = 0; i < size; ++i)
        node.payload.push_back(tree->getU8());
    // Children are listed after the payload has been consumed; readChildrenFirst does the same in
    // the opposite order.
    for(const BinaryTreePtr& child : tree->getChildren())
        node.children.push_back(readNode(child));
    return node;
}

// The tests share one file, t.bin. put stores raw bytes, write goes through the engine's writer,
// and bytesOnDisk and openTree read the result back, so writer and reader can each be tested
// without the other.
class BinaryTreeTest : public qvtest::VfsFixture {
protected:
    // The base class has to be named because the write below hides its overload. The bytes go to
    // disk as given, which lets a test store damaged trees.
    void put(const Bytes& bytes) { VfsFixture::write("t.bin", {bytes.begin(), bytes.end()}); }
    Bytes bytesOnDisk()
    {
        const std::string bytes = read("t.bin");
        return {bytes.begin(), bytes.end()};
    }
    // Each call opens the file anew and returns a tree at the start of its root payload. With
    // cached false the tree reads from a stream on which cache() was not called; both ways must
    // give the same nodes.
    BinaryTreePtr openTree(bool cached = true)
    {
        FileStreamPtr in = g_resources.openFile("t.bin");
        if(cached)
            in->cache();
        return in->getBinaryTree();
    }
    void write(const std::function<void(OutputBinaryTree&)>& body)
    {
        FileStreamPtr out = g_resources.createFile("t.bin");
        out->cache();
        // Creating the tree already starts the root with type 0, so the body must finish with one
        // endNode more than it has startNode calls.
        OutputBinaryTree tree(out);
        body(tree);
        out->flush();
        out->close();
    }
};

// The values put 0xFD, 0xFE and 0xFF into node types, numbers, a string, a position and a point,
// so each kind of write has to escape them.
TEST_F(BinaryTreeTest, MarkerBytesInPayloadsRoundTrip)
{
    write([](OutputBinaryTree& t) {
        t.addU8(0xFD);
        t.addU16(0xFEFF);
        t.startNode(0xFF);
        t.addString(std::string("a\xFE\xFD", 3));
        t.startNode(0xFE);
        t.addU32(0xFFFEFD00);
        t.endNode();
        // Written after the grandchild has ended, so these bytes join the child's payload behind
        // the string: FD 01, FF FE, FF, low byte first.
        t.addPos(0x01FD, 0xFEFF, 0xFF);
        t.endNode();
        t.addPoint(Point(0xFE, 7));
        t.startNode(3);
        t.endNode();
        t.addU8(0x42);
        // Closes the root that the writer's constructor opened.
        t.endNode();
    });

    Bytes disk = bytesOnDisk();
    // The leading 0x00 is the root's type. The string shows as its length 3, 0 and then its bytes,
    // and 0xFFFEFD00 as 00 FD FE FF.
    const Node expected{{0x00, 0xFD, 0xFF, 0xFE, 0xFE, 7, 0x42},
                        {
                            Node{{0xFF, 3, 0, 'a', 0xFE, 0xFD, 0xFD, 0x01, 0xFF, 0xFE, 0xFF},
                                 {Node{{0xFE, 0x00, 0xFD, 0xFE, 0xFF}, {}}}},
                            Node{{3}, {}},
                        }};
    EXPECT_EQ(parseFile(disk), expected);
    // Every marker-valued data byte is escaped, the node type included.
    EXPECT_EQ(Bytes(disk.begin(), disk.begin() + 10),
              (Bytes{0xFE, 0x00, 0xFD, 0xFD, 0xFD, 0xFF, 0xFD, 0xFE, 0xFE, 0xFD}));

    for(bool cached : {true, false}) {
        SCOPED_TRACE(cached ? "cached" : "direct");
        BinaryTreePtr root = openTree(cached);
        EXPECT_EQ(readNode(root), expected);

        // The walk above used up the root's payload, so the typed reads need a fresh tree.
        root = openTree(cached);
        EXPECT_EQ(root->getU8(), 0);
        EXPECT_EQ(root->getU8(), 0xFD);
        EXPECT_EQ(root->getU16(), 0xFEFF);
        EXPECT_EQ(root->getPoint(), Point(0xFE, 7));
        BinaryTreeVec children = root->getChildren();
        ASSERT_EQ(children.size(), 2u);
        EXPECT_EQ(children[0]->getU8(), 0xFF);
        EXPECT_EQ(children[0]->getString(), std::string("a\xFE\xFD", 3));
        // The position comes back as two 16-bit numbers and one byte, the layout that addPos
        // wrote.
        EXPECT_EQ(children[0]->getU16(), 0x01FD);
        EXPECT_EQ(children[0]->getU16(), 0xFEFF);
        EXPECT_EQ(children[0]->getU8(), 0xFF);
        BinaryTreeVec grandchildren = children[0]->getChildren();
        ASSERT_EQ(grandchildren.size(), 1u);
        EXPECT_EQ(grandchildren[0]->getU8(), 0xFE);
        EXPECT_EQ(grandchildren[0]->getU32(), 0xFFFEFD00u);
        EXPECT_TRUE(grandchildren[0]->getChildren().empty());
        // The root's own position is untouched by listing and reading its children: its last byte
        // is still next.
        EXPECT_EQ(root->getU8(), 0x42);
    }
}

TEST_F(BinaryTreeTest, ReadsPastThePayloadFailAndKeepThePosition)
{
    // Root payload: type 0, then 01 02 03.
    put({0xFE, 0x00, 0x01, 0x02, 0x03, 0xFF});
    struct Case {
        std::function<void(BinaryTree&)> read;
        std::string expected;
    };
    // Each case starts behind the type byte with 01 02 03 left. getU32 and getString(4) need four
    // bytes; getString() takes 01 02 as the length 0x0201, which is 513, with one byte left;
    // seek(4) asks for the position equal to the size.
    const std::vector<Case> cases = {
        {[](BinaryTree& t) { t.getU32(); }, "BinaryTree: getU32 failed"},
        {[](BinaryTree& t) { t.getString(4); }, "BinaryTree: getString failed: string length exceeded buffer size."},
        {[](BinaryTree& t) { t.getString(); }, "BinaryTree: getString failed: string length exceeded buffer size."},
        {[](BinaryTree& t) { t.seek(4); }, "BinaryTree: seek failed"},
        {[](BinaryTree& t) {
             t.getU8();
             t.getU16();
             t.getU16();
         },
         "BinaryTree: getU16 failed"},
        {[](BinaryTree& t) {
             t.getU16();
             t.getU8();
             t.getU8();
         },
         "BinaryTree: getU8 failed"},
        {[](BinaryTree& t) {
             // All three bytes are used before getPoint, which fails with the text of getU8
             // because it reads its coordinates through it.
             t.getU16();
             t.getU8();
             t.getPoint();
         },
         "BinaryTree: getU8 failed"},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // A new tree for each case, so the reads of one case do not shift the next.
        BinaryTreePtr root = openTree();
        EXPECT_EQ(root->getU8(), 0);
        uint32_t before = root->tell();
        EXPECT_EQ(failure([&] { c.read(*root); }), c.expected);
        // A failing getString() must also give back the two length bytes it had read. Cases made
        // of several reads are left out, since their earlier reads succeed and move the position.
        if(c.expected.find("getString") != std::string::npos || c.expected.find("seek") != std::string::npos) {
            EXPECT_EQ(root->tell(), before);
        }
    }

    BinaryTreePtr root = openTree();
    EXPECT_EQ(root->size(), 4u);
    root->seek(0);
    // Positions count from the type byte at 0, so 1 is the byte 01.
    root->seek(1);
    EXPECT_EQ(root->getString(3), "\x01\x02\x03");
    // Reading may end exactly at the size, although a seek to it is refused. From there a seek
    // back to 0 must still work.
    EXPECT_EQ(root->tell(), root->size());
    root->seek(0);
}

TEST_F(BinaryTreeTest, PayloadJoinsTheBytesAroundChildren)
{
    // The root has type 5 and the letters a, b and c around two children. The second child, type
    // 7, holds one of type 8.
    put({0xFE, 0x05, 'a', 0xFE, 0x06, 'x', 0xFF, 'b', 0xFE, 0x07, 0xFE, 0x08, 0xFF, 0xFF, 'c', 0xFF});
    BinaryTreePtr root = openTree(false);
    // With an explicit length no length prefix is read, so the type byte comes out as part of the
    // string. The literal is split because a, b and c are hex digits and would be drawn into the
    // \x05 escape.
    EXPECT_EQ(root->getString(4), "\x05"
                                  "abc");
    BinaryTreeVec children = root->getChildren();
    ASSERT_EQ(children.size(), 2u);
    // The second child is read before the first: each one finds its own payload, whatever the
    // order.
    EXPECT_EQ(children[1]->getU8(), 7);
    EXPECT_EQ(children[1]->getChildren().size(), 1u);
    EXPECT_EQ(children[0]->getString(2), "\x06x");

    // Listed before the payload is read, the same children come out.
    BinaryTreePtr fresh = openTree();
    BinaryTreeVec listed = fresh->getChildren();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(readNode(listed[1]), (Node{{7}, {Node{{8}, {}}}}));
    EXPECT_EQ(fresh->getString(4), "\x05"
                                   "abc");
}

// The same tree read children first: listing before the payload must give the same nodes.
Node readChildrenFirst(const BinaryTreePtr& tree)
{
    Node node;
    // The children are walked to their ends before this node's size is asked for, so size() and
    // getU8() must still find the payload afterwards.
    for(const BinaryTreePtr& child : tree->getChildren())
        node.children.push_back(readChildrenFirst(child));
    uint32_t size = tree->size();
    for(uint32_t i = 0; i < size; ++i)
        node.payload.push_back(tree->getU8());
    return node;
}

// Random trees, marker-valued payload bytes included, some with payload after their
// children: every walk order over cached and direct streams sees what the reader sees.
TEST_F(BinaryTreeTest, RandomTreesReadAsTheIndependentReaderReadsThem)
{
    // A fixed seed gives the same trees on every run, so a failing round can be repeated.
    uint32_t seed = 7;
    auto next = [&](uint32_t bound) {
        seed = seed * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods.
        return (seed >> 16) % bound;
    };
    // The bytes are made by hand and not by OutputBinaryTree, so a writer mistake cannot hide a
    // reader mistake.
    std::function<void(Bytes&, int)> node = [&](Bytes& out, int depth) {
        out.push_back(0xFE);
        auto payload = [&](uint32_t n) {
            for(uint32_t i = 0; i < n; ++i) {
                // One byte in eight is forced into FD to FF; plain chance would give only about
                // one in 85.
                uint8_t b = next(8) == 0 ? static_cast<uint8_t>(0xFD + next(3)) : static_cast<uint8_t>(next(256));
                if(b >= 0xFD)
                    out.push_back(0xFD);
                out.push_back(b);
            }
        };
        payload(next(40));
        // Nodes at depth 4 get no children, which bounds the tree at five levels.
        const uint32_t children = depth < 4 ? next(4) : 0;
        for(uint32_t c = 0; c < children; ++c) {
            node(out, depth + 1);
            // About a quarter of the children are followed by up to four more bytes of the
            // parent's payload.
            if(next(4) == 0)
                payload(next(5));
        }
        out.push_back(0xFF);
    };
    for(int round = 0; round < 20; ++round) {
        Bytes bytes;
        node(bytes, 0);
        put(bytes);
        const Node expected = parseFile(bytes);
        for(bool cached : {true, false}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (cached ? " cached" : " direct"));
            EXPECT_EQ(readNode(openTree(cached)), expected);
            EXPECT_EQ(readChildrenFirst(openTree(cached)), expected);
        }
    }
}

TEST_F(BinaryTreeTest, DamagedFilesFailWithTheirErrors)
{
    // A node without its end: the stream's own read failure.
    put({0xFE, 0x01, 0x02, 0xFE, 0x03});
    // The first payload byte is there, yet reading it fails: the missing end is noticed before any
    // byte is handed out.
    EXPECT_EQ(failure([&] { openTree()->getU8(); }), "in file '/t.bin': read failed");
    EXPECT_EQ(failure([&] { openTree()->getChildren(); }), "in file '/t.bin': read failed");
    // An escape as the last byte.
    put({0xFE, 0x01, 0xFD});
    EXPECT_EQ(failure([&] { openTree()->getU8(); }), "in file '/t.bin': read failed");
}

// The depth limit must be reported as an error by both ways into a tree, reading the payload and
// listing the children.
TEST_F(BinaryTreeTest, NestingIsBoundedWithoutRecursion)
{
    auto nested = [](int depth) {
        // A depth of 2 gives FE FE FE FF FF FF: the root and two levels below it, all without
        // payload.
        Bytes bytes(depth + 1, 0xFE);
        bytes.insert(bytes.end(), depth + 1, 0xFF);
        return bytes;
    };

    // Exactly as deep as allowed: readable down to the last node.
    put(nested(BinaryTree::MaxDepth));
    BinaryTreePtr node = openTree();
    EXPECT_EQ(node->size(), 0u);
    // MaxDepth counts the levels below the root, so that many steps lead to the innermost node.
    for(int depth = 0; depth < BinaryTree::MaxDepth; ++depth) {
        BinaryTreeVec children = node->getChildren();
        ASSERT_EQ(children.size(), 1u);
        node = children[0];
    }
    EXPECT_TRUE(node->getChildren().empty());

    // One level deeper, and a hostile million levels: an error, not a stack overflow.
    for(int depth : {BinaryTree::MaxDepth + 1, 1000000}) {
        SCOPED_TRACE(depth);
        put(nested(depth));
        const std::string expected = "BinaryTree: nodes nested too deep";
        EXPECT_EQ(failure([&] { openTree()->getU8(); }), expected);
        EXPECT_EQ(failure([&] { openTree()->getChildren(); }), expected);
    }
}

TEST_F(BinaryTreeTest, WriterRejectsTooLongStrings)
{
    write([](OutputBinaryTree& t) {
        t.addString(std::string(0xFFFF, 'q'));
        // The length is stored in two bytes, so 0xFFFF is the longest that fits and 0x10000 is
        // refused.
        EXPECT_EQ(failure([&] { t.addString(std::string(0x10000, 'q')); }), "too long string");
        t.endNode();
    });
    BinaryTreePtr root = openTree();
    EXPECT_EQ(root->getU8(), 0);
    EXPECT_EQ(root->getString().size(), 0xFFFFu);
    // The type and the accepted string fill the whole payload: the refused string left nothing
    // behind, not even its length.
    EXPECT_EQ(root->tell(), root->size());
}

} // namespace
