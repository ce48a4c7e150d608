// Fuzzes the item node of the map file: read by the item, written, and that output read and written again
// gives the same bytes. The input is one node's payload after its type byte: server id, then attributes,
// child nodes inside it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/binarytree.h"
#include "core/outputbinarytree.h"
#include "core/resourcemanager.h"
#include "itemtypefile.h"
#include "lua/luainterface.h"
#include "stdext/exception.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/thingtypemanager.h"

namespace {

FileStreamPtr memory(const std::string& bytes)
{
    FileStreamPtr stream(new FileStream("memory", nullptr, true));
    stream->cache();
    if(!bytes.empty())
        stream->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream->seek(0);
    return stream;
}

std::string contents(const FileStreamPtr& stream)
{
    std::string out(stream->size(), '\0');
    stream->seek(0);
    stream->read(out.data(), 1, static_cast<uint32_t>(out.size()));
    return out;
}

// The first item node under the root of the bytes, read; null when the bytes hold none.
ItemPtr readItem(const std::string& bytes)
{
    try {
        const FileStreamPtr stream = memory(bytes);
        const BinaryTreeVec children = stream->getBinaryTree()->getChildren();
        if(children.empty() || children[0]->getU8() != Item::NodeType)
            return nullptr;
        const BinaryTreePtr& node = children[0];
        const ItemPtr item = Item::createQvb(node->getU16());
        item->unserializeItem(node);
        return item;
    } catch(const stdext::exception&) {
        return nullptr;
    }
}

std::string writeItem(const ItemPtr& item)
{
    const FileStreamPtr stream = memory(std::string());
    const OutputBinaryTreePtr tree(new OutputBinaryTree(stream));
    item->serializeItem(tree);
    tree->endNode();
    return contents(stream);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-itemnode-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    writeFuzzItemTypes("base.qvb", 105);
    g_features.setClientVersion(1098);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The root node and the item node around the input; its own bytes may start child nodes.
    std::string bytes("\xFE\x00\xFE\x06", 4);
    bytes.append(reinterpret_cast<const char*>(data), size);
    bytes.append("\xFF\xFF");
    // The load events need a Lua state; one per input, so that nothing outlives the input.
    g_lua.init();
    g_things.init();
    g_things.loadQvb("/base.qvb");
    if(!g_things.isQvbLoaded())
        std::abort();
    if(const ItemPtr item = readItem(bytes)) {
        const std::string once = writeItem(item);
        const ItemPtr again = readItem(once);
        if(!again || writeItem(again) != once)
            std::abort();
    }
    g_things.terminate();
    g_lua.terminate();
    return 0;
}
