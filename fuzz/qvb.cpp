// Fuzzes the item-type readers: the first byte picks the QVB reader over the rest, or the items XML
// reader over the rest with a small QVB file loaded first.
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
#include "world/thingtypemanager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-qvb-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    writeFuzzItemTypes("base.qvb");
    g_features.setClientVersion(1098);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if(size < 1)
        return 0;
    const bool xml = data[0] & 1;
    g_features.setClientVersion(data[0] & 2 ? 1098 : 860);
    try {
        FileStreamPtr out = g_resources.createFile("input");
        out->write(data + 1, static_cast<uint32_t>(size - 1));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    // The load events need a Lua state; one per input, so that nothing outlives the input.
    g_lua.init();
    g_things.init();
    if(xml) {
        g_things.loadQvb("/base.qvb");
        if(!g_things.isQvbLoaded())
            std::abort();
        g_things.loadXml("/input");
    } else
        g_things.loadQvb("/input");
    for(const ItemTypePtr& itemType : g_things.getItemTypes())
        if(!itemType)
            std::abort();
    if(!g_things.getNullItemType()->getName().empty())
        std::abort();
    g_things.terminate();
    g_lua.terminate();
    return 0;
}
