// Script API of the minimap: the g_minimap table.
#include "scriptapi/minimapapi.h"

#include "scriptapi/bindingtable.h"
#include "scriptapi/worldvaluecasts.h"
#include "world/minimap.h"

// Binds the cleaning, loading and saving methods of the single minimap object to the g_minimap
// table, for images and for the qvmm format.
void registerMinimapApi()
{
    bindSingleton<"g_minimap", g_minimap>({
        {"clean", &Minimap::clean},
        {"loadImage", &Minimap::loadImage},
        {"saveImage", &Minimap::saveImage},
        {"loadQvmm", &Minimap::loadQvmm},
        {"saveQvmm", &Minimap::saveQvmm},
    });
}
