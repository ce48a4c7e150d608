// Fuzzes the QVBM map reader: the input is loaded over small item types, and whatever loaded is saved and the
// save loaded again.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "itemtypefile.h"
#include "lua/luainterface.h"
#include "stdext/exception.h"
#include "world/creaturemanager.h"
#include "world/gamefeatures.h"
#include "world/housemanager.h"
#include "world/map.h"
#include "world/thingtypemanager.h"
#include "world/townmanager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-qvbm-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    g_features.setClientVersion(1098);
    writeFuzzItemTypes("/items.qvb", 103);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        FileStreamPtr out = g_resources.createFile("input.qvbm");
        out->write(data, static_cast<uint32_t>(size));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    // A Lua state and item types per input, so that nothing outlives the input.
    g_lua.init();
    g_things.init();
    g_things.loadQvb("/items.qvb");
    if(!g_things.isQvbLoaded())
        std::abort();
    g_map.clean();
    g_map.loadQvbm("/input.qvbm");
    g_map.saveQvbm("/first.qvbm");
    g_map.clean();
    g_map.loadQvbm("/first.qvbm");
    g_map.saveQvbm("/second.qvbm");
    g_map.clean();
    g_houses.clear();
    g_towns.clear();
    g_things.terminate();
    g_lua.terminate();
    return 0;
}
