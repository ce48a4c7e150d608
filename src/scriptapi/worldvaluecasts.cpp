// The script forms of the world's value types.
#include "scriptapi/worldvaluecasts.h"

#include "world/gamefeatures.h"

namespace {

// Turns positions, lights, market data and outfits into script tables, and reads positions and
// outfits back. Each push leaves one value on the Lua stack and returns 1, the two setters filling
// the new table while it stays on top. Each read first checks for a table, then fetches the fields
// one at a time; a fetched field is popped again before the next, so a relative index keeps
// pointing at the same table.
int tableInteger(int index, std::string_view field)
{
    g_lua.getField(field, index);
    return g_lua.popInteger();
}

// A new table has no metatable, so its fields are stored raw.
void setIntegerField(std::string_view field, int value)
{
    // With key and value pushed, the table lies third from the top, hence -3; the raw set pops
    // both and leaves the table on top for the next field.
    g_lua.pushString(field);
    g_lua.pushInteger(value);
    g_lua.rawSet(-3);
}

void setStringField(std::string_view field, const std::string& value)
{
    g_lua.pushString(field);
    g_lua.pushString(value);
    g_lua.rawSet(-3);
}

} // namespace

int pushLuaValue(const Position& position)
{
    if(!position.isValid()) {
        g_lua.pushNil();
        return 1;
    }
    g_lua.createTable(0, 3);
    setIntegerField("x", position.x);
    setIntegerField("y", position.y);
    setIntegerField("z", position.z);
    return 1;
}

// A value that is no table returns false before anything is written, so the caller's position
// keeps its old coordinates.
bool castLuaValue(int index, Position& position)
{
    if(!g_lua.isTable(index))
        return false;
    position.x = tableInteger(index, "x");
    position.y = tableInteger(index, "y");
    // The cast narrows to 16 bits: 65543, which is 65536 + 7, reads as 7.
    position.z = static_cast<int16_t>(tableInteger(index, "z"));
    return true;
}

int pushLuaValue(const Light& light)
{
    g_lua.createTable(0, 2);
    setIntegerField("intensity", light.intensity);
    setIntegerField("color", light.color);
    return 1;
}

int pushLuaValue(const MarketData& market)
{
    g_lua.createTable(0, 6);
    setIntegerField("category", market.category);
    setStringField("name", market.name);
    setIntegerField("requiredLevel", market.requiredLevel);
    setIntegerField("restrictVocation", market.restrictVocation);
    setIntegerField("showAs", market.showAs);
    setIntegerField("tradeAs", market.tradeAs);
    return 1;
}

int pushLuaValue(const Outfit& outfit)
{
    // Eight is the number of fields with both features on; with one off, its key is absent from
    // the table.
    g_lua.createTable(0, 8);
    setIntegerField("type", outfit.getId());
    setIntegerField("auxType", outfit.getAuxId());
    if(g_features.getFeature(Qvc::GameAddons))
        setIntegerField("addons", outfit.getAddons());
    setIntegerField("head", outfit.getHead());
    setIntegerField("body", outfit.getBody());
    setIntegerField("legs", outfit.getLegs());
    setIntegerField("feet", outfit.getFeet());
    if(g_features.getFeature(Qvc::GameMounts))
        setIntegerField("mount", outfit.getMount());
    return 1;
}

bool castLuaValue(int index, Outfit& outfit)
{
    if(!g_lua.isTable(index))
        return false;
    outfit.setId(tableInteger(index, "type"));
    outfit.setAuxId(tableInteger(index, "auxType"));
    if(g_features.getFeature(Qvc::GameAddons))
        outfit.setAddons(tableInteger(index, "addons"));
    outfit.setHead(tableInteger(index, "head"));
    outfit.setBody(tableInteger(index, "body"));
    outfit.setLegs(tableInteger(index, "legs"));
    outfit.setFeet(tableInteger(index, "feet"));
    if(g_features.getFeature(Qvc::GameMounts))
        outfit.setMount(tableInteger(index, "mount"));
    return true;
}
