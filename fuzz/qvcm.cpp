// Fuzzes the QVCM client map reader: the input is loaded, and whatever loaded must save, load and save again to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "stdext/exception.h"
#include "world/gamefeatures.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

#include "../tests/support/datbuilder.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-qvcm-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    // Client ids 100 to 109 are items.
    g_features.setClientVersion(1098);
    qvtest::DatBuilder dat;
    dat.items.resize(10);
    const std::string bytes = dat.bytes();
    FileStreamPtr out = g_resources.createFile("items.dat");
    out->write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    out->close();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        FileStreamPtr out = g_resources.createFile("input.qvcm");
        out->write(data, static_cast<uint32_t>(size));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    // A Lua state and thing types per input, so that nothing outlives the input.
    g_lua.init();
    g_things.init();
    if(!g_things.loadDat("/items.dat"))
        std::abort();
    g_map.clean();
    g_map.loadQvcm("/input.qvcm");
    g_map.saveQvcm("/first.qvcm");
    g_map.clean();
    if(!g_map.loadQvcm("/first.qvcm"))
        std::abort();
    g_map.saveQvcm("/second.qvcm");
    if(g_resources.readFileContents("/first.qvcm") != g_resources.readFileContents("/second.qvcm"))
        std::abort();
    g_map.clean();
    g_things.terminate();
    g_lua.terminate();
    return 0;
}
