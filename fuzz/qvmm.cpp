// Fuzzes the minimap file reader: the input is loaded, and whatever loaded must save, load and save again to the
// same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "world/minimap.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-qvmm-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        FileStreamPtr out = g_resources.createFile("input");
        out->write(data, static_cast<uint32_t>(size));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    g_minimap.clean();
    g_minimap.loadQvmm("/input");
    g_minimap.saveQvmm("/first");
    g_minimap.clean();
    if(!g_minimap.loadQvmm("/first"))
        std::abort();
    g_minimap.saveQvmm("/second");
    if(g_resources.readFileContents("/first") != g_resources.readFileContents("/second"))
        std::abort();
    g_minimap.clean();
    return 0;
}
