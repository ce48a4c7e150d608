// The process-wide objects, defined in one translation unit so that they are built in this order.
// Each line is added by the subsystem that owns the object, in its slot.

// 1-9: world and protocol objects (houses, map, null tile, minimap, message modes, shaders,
//      sprites, thing types, towns)
// 1: g_houses
#include "world/housemanager.h"
HouseManager g_houses;
// 2: g_map
#include "world/map.h"
Map g_map;
// 3: the null tile
const TilePtr g_nullTile;
// 4: g_minimap
#include "world/minimap.h"
Minimap g_minimap;
// 5: message modes
#include "game/messagemodetable.h"
MessageModeTable g_messageModes;
// 6: g_shaders
#include "world/shadermanager.h"
ShaderManager g_shaders;
// 7: g_sprites
#include "world/spritemanager.h"
SpriteManager g_sprites;
// 8: g_things
#include "world/thingtypemanager.h"
ThingTypeManager g_things;
// 9: g_towns
#include "world/townmanager.h"
TownManager g_towns;
// 10: worker-thread dispatcher
#include "core/asyncdispatcher.h"
AsyncDispatcher g_asyncDispatcher;
// 11: g_configs
#include "core/configmanager.h"
ConfigManager g_configs;
// 12: g_dispatcher
#include "core/eventdispatcher.h"
EventDispatcher g_dispatcher;
// 13: g_app
#include "app/graphicalapplication.h"
GraphicalApplication g_app;
// 14: g_logger
#include "core/logger.h"
Logger g_logger;
// 15: g_modules
#include "core/modulemanager.h"
ModuleManager g_modules;
// 16: g_resources
#include "core/resourcemanager.h"
ResourceManager g_resources;
// 17: g_fonts
#include "graphics/fontmanager.h"
FontManager g_fonts;
// 18: frame buffer pool
#include "graphics/framebufferpool.h"
FrameBufferPool g_framebuffers;
// 19: g_particles
#include "graphics/particlemanager.h"
ParticleManager g_particles;
// 20: g_textures
#include "graphics/texturemanager.h"
TextureManager g_textures;
// 21: g_mouse
#include "platform/mouse.h"
Mouse g_mouse;
// 22: network I/O context (building it initialises the socket library)
#include "net/connection.h"
boost::asio::io_context g_ioContext;
// 23: the connections' pool of output buffers
std::deque<Connection::OutputBufferPtr> Connection::s_outputPool;
// 24: g_window
#include "platform/x11window.h"
X11Window g_x11Window;
PlatformWindow& g_window = g_x11Window;
// 25: g_sounds
#include "sound/soundmanager.h"
SoundManager g_sounds;
// 26: process start time of the time utilities
#include "stdext/time.h"
const std::chrono::steady_clock::time_point stdext::g_process_start = std::chrono::steady_clock::now();
// 27: g_ui
#include "ui/uimanager.h"
UIManager g_ui;
// 28: g_crypt
#include "core/crypt.h"
Crypt g_crypt;
// after 28: the game session (its start time comes from slot 26), the creature manager
// The versions and features the session forwards to, named after the OS of g_app (slot 13).
#include "world/gamefeatures.h"
GameFeatures g_features(g_app.getOs());
#include "game/game.h"
Game g_game;
#include "world/creaturemanager.h"
CreatureManager g_creatures;
// zero-initialised: g_clock, g_lua
#include "core/clock.h"
Clock g_clock;
#include "lua/luainterface.h"
LuaInterface g_lua;
#include "os/platform.h"
Platform g_platform;
// The graphics device holds constants only until its init, and the painter pointer starts null.
#include "graphics/graphics.h"
Graphics g_graphics;
#include "graphics/painter.h"
Painter* g_painter = nullptr;

// The Lua engine sits below the logger and the resource manager: they are handed to it here,
// and it answers them with the script traceback and the running script's directory.
namespace {

LuaServices luaServices()
{
    LuaServices services;
    services.logError = [](const std::string& message) { g_logger.error(message); };
    services.logFatal = [](const std::string& message) { g_logger.fatal(message); };
    services.guessFilePath = [](const std::string& fileName, const std::string& type) {
        return g_resources.guessFilePath(fileName, type);
    };
    services.readFileContents = [](const std::string& fileName) { return g_resources.readFileContents(fileName); };
    services.listDirectoryFiles = [](const std::string& directory) {
        return g_resources.listDirectoryFiles(directory);
    };
    services.directoryExists = [](const std::string& directory) { return g_resources.directoryExists(directory); };
    services.isFileType = [](const std::string& fileName, const std::string& type) {
        return g_resources.isFileType(fileName, type);
    };
    return services;
}

const bool luaWired = [] {
    g_lua.setServices(luaServices());
    g_logger.setScriptTraceback(
        [] { return g_lua.getNativeCallDepth() > 0 ? g_lua.traceback(std::string(), 1) : std::string(); });
    g_resources.setScriptDirSource([] { return g_lua.getCurrentSourcePath(0); });
    return true;
}();

} // namespace
