// Fuzzes one object-type entry: the first bytes pick the client version, the features and the category;
// an entry that reads is composed into its phase pictures and written back.
#include <cstdint>
#include <cstdlib>

#include "core/filestream.h"
#include "stdext/exception.h"
#include "world/gamefeatures.h"
#include "world/thingtype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if(size < 4)
        return 0;
    const int version = 740 + (data[0] | data[1] << 8) % 360;
    g_features.setClientVersion(version);
    g_features.setFeature(Qvc::GameLargeSpriteIds, data[2] & 1);
    g_features.setFeature(Qvc::GameAnimationTiming, data[2] & 2);
    g_features.setFeature(Qvc::GameFrameGroups, data[2] & 4);
    const auto category = static_cast<ThingCategory>(data[3] % ThingLastCategory);

    FileStreamPtr in(new FileStream("entry", nullptr, true));
    in->cache();
    in->write(data + 4, static_cast<uint32_t>(size - 4));
    in->seek(0);
    ThingTypePtr type(new ThingType);
    try {
        type->unserialize(100, category, in);
    } catch(const stdext::exception&) {
        return 0;
    }

    // Without a sprite file every cell is empty; the layout and the trim scan still run. The first
    // and the last phase stand for the rest.
    for(int phase : {0, type->getAnimationPhases() - 1}) {
        const ThingType::PhasePicture picture = type->composePhase(phase);
        if(picture.image && picture.frameRects.size() != picture.originRects.size())
            std::abort();
    }

    FileStreamPtr out(new FileStream("written", nullptr, true));
    out->cache();
    type->serialize(out);
    return 0;
}
