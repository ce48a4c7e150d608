// A benchmark scene kept for the whole binary while the loaded thing types are the ones it was made over.
#pragma once

#include "world/thingtypemanager.h"

#include <cstdint>

// Another benchmark that loads data files of its own replaces the types a scene draws with; the scene is
// then let go and made again. Scene has a bool `up`, false when it could not be made.
template<class Scene, class Make>
Scene& keptWhileTypesStay(Make&& make)
{
    static Scene scene;
    static uint32_t madeFor = 0;
    if(scene.up && madeFor == g_things.getTypesStamp())
        return scene;
    scene = Scene();
    scene = make();
    madeFor = g_things.getTypesStamp();
    return scene;
}
