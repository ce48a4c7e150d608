// Fuzzes the node-tree reader with whole files: every node listed and every payload read.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/binarytree.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"

namespace {

void walk(const BinaryTreePtr& node)
{
    try {
        node->getString();
    } catch(const stdext::exception&) {
    }
    try {
        node->getPoint();
        node->getU32();
        node->seek(1);
    } catch(const stdext::exception&) {
    }
    while(node->tell() < node->size())
        node->getU8();
    for(const BinaryTreePtr& child : node->getChildren())
        walk(child);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-binarytree-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        FileStreamPtr out = g_resources.createFile("input.bin");
        out->write(data, static_cast<uint32_t>(size));
        out->close();

        FileStreamPtr in = g_resources.openFile("/input.bin");
        // Mostly through the memory copy, as the loaders read; small inputs also straight from the file.
        if(size > 256 || (size > 0 && data[size - 1] & 1))
            in->cache();
        walk(in->getBinaryTree());
    } catch(const stdext::exception&) {
    }
    return 0;
}
