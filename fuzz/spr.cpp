// Fuzzes the sprite file reader: the first byte picks the count width and alpha, the rest is the file;
// it is loaded and every sprite decoded.
#include <cstdint>
#include <cstdlib>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "image/image.h"
#include "lua/luainterface.h"
#include "stdext/exception.h"
#include "world/gamefeatures.h"
#include "world/spritemanager.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    (void)argc;
    g_resources.init((*argv)[0]);
    char dir[] = "/tmp/qv-fuzz-spr-XXXXXX";
    if(!mkdtemp(dir) || !g_resources.setWriteDir(dir) || !g_resources.addSearchPath(dir))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if(size < 1)
        return 0;
    g_features.setFeature(Qvc::GameLargeSpriteIds, data[0] & 1);
    g_features.setFeature(Qvc::GameSpriteAlpha, data[0] & 2);
    try {
        FileStreamPtr out = g_resources.createFile("input.spr");
        out->write(data + 1, static_cast<uint32_t>(size - 1));
        out->close();
    } catch(const stdext::exception&) {
        return 0;
    }
    // The load's callback needs a Lua state; one per input, so that nothing outlives the input.
    g_lua.init();
    if(g_sprites.loadSpr("/input.spr")) {
        const int count = g_sprites.getSpritesCount();
        for(int id = -1; id <= count + 1; ++id) {
            ImagePtr image = g_sprites.getSpriteImage(id);
            if(image && image->getPixels().size() != 4096)
                std::abort();
        }
    }
    g_sprites.unload();
    g_lua.terminate();
    return 0;
}
