// Fuzzes the map-editing XML readers; the first byte picks the houses file, the spawns file, the monster list
// or a creature file, and the rest is the file. What loaded is saved and read again.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "scriptapi/creatureapi.h"
#include "scriptapi/worldobjectsapi.h"
#include "stdext/exception.h"
#include "world/creaturemanager.h"
#include "world/gamefeatures.h"
#include "world/housemanager.h"
#include "world/map.h"
#include "world/thingtypemanager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-worldxml-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    g_features.setClientVersion(1098);
    // A monster list and its one file, for the spawns to name.
    const std::pair<const char*, std::string> files[] = {
        {"rat.xml", "<monster name=\"rat\"><look type=\"21\"/></monster>"},
        {"monsters.xml", "<monsters><monster file=\"rat\"/></monsters>"},
    };
    for(const auto& [name, text] : files) {
        FileStreamPtr file = g_resources.createFile(name);
        file->write(text.data(), static_cast<uint32_t>(text.size()));
        file->close();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if(size < 1)
        return 0;
    try {
        FileStreamPtr out = g_resources.createFile("input.xml");
        out->write(data + 1, static_cast<uint32_t>(size - 1));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    // A Lua state and thing types per input, so that nothing outlives the input.
    g_lua.init();
    // Spawns put creatures on the map, which tell their scripts.
    registerContainerAndThingApi();
    registerCreatureApi();
    registerCreatureSubclassesApi();
    g_things.init();
    // Managers of their own per input: spawns are read once per manager.
    CreatureManager creatures, again;
    try {
        switch(data[0] % 4) {
        case 0:
            g_houses.load("/input.xml");
            g_houses.save("/houses.xml");
            g_houses.clear();
            g_houses.load("/houses.xml");
            break;
        case 1:
            creatures.loadMonsters("/monsters.xml");
            creatures.loadSpawns("/input.xml");
            creatures.saveSpawns("/spawns.xml");
            g_map.clean();
            again.loadMonsters("/monsters.xml");
            again.loadSpawns("/spawns.xml");
            break;
        case 2:
            creatures.loadMonsters("/input.xml");
            break;
        default:
            creatures.loadSingleCreature("/input.xml");
            break;
        }
    } catch(const stdext::exception&) {
    }
    creatures.terminate();
    again.terminate();
    g_houses.clear();
    g_map.clean();
    g_things.terminate();
    g_lua.terminate();
    return 0;
}
