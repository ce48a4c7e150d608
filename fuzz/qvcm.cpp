// Fuzzes the QVCM client map reader: the input is loaded, and whatever loaded must save, load and save again to
// the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "world/map.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-qvcm-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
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
    return 0;
}
