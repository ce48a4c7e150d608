// Text messages with their floating numbers and says through the game protocol, against the same calls
// from a plain array.
#include "benchfiles.h"
#include "benchlua.h"
#include "benchmessages.h"
#include "benchwindow.h"
#include "core/eventdispatcher.h"
#include "game/game.h"
#include "game/messagemodetable.h"
#include "game/protocolgame.h"
#include "graphics/fontmanager.h"
#include "image/image.h"
#include "image/pngencoder.h"
#include "lua/luainterface.h"
#include "net/inputmessage.h"
#include "scriptapi/networkapi.h"
#include "scriptapi/protocolgameapi.h"
#include "world/animatedtext.h"
#include "world/gamefeatures.h"
#include "world/map.h"

#include "../tests/support/bytewriter.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr int kMessages = 10000;
constexpr int kPositions = 100;

// What one message carries, for the plain side.
struct Entry {
    bool text;
    Position position;
    uint32_t value;
    int color;
    std::string name, words;
    int level;
};

Position positionOf(int i)
{
    return Position(90 + i % kPositions / 10, 95 + i % 10, 7);
}

std::vector<Entry> entries()
{
    std::vector<Entry> out;
    for(int i = 0; i < kMessages; ++i) {
        if(i % 2 == 0)
            out.push_back({true, positionOf(i), uint32_t(i + 1), i % 216, "", "You lose " + std::to_string(i), 0});
        else
            out.push_back({false, positionOf(i), 0, 0, "Rat", "squeak " + std::to_string(i), i % 300});
    }
    return out;
}

// The same entries at 1098: 0xB4 in mode 21 with one value, 0xAA says with statement id and level.
std::vector<std::string> messages(const std::vector<Entry>& list)
{
    const unsigned damage = Qvc::messageModeToServer(static_cast<Qvc::MessageMode>(21));
    const unsigned say = Qvc::messageModeToServer(Qvc::MessageSay);
    std::vector<std::string> out(1);
    for(const Entry& e : list) {
        qvtest::ByteWriter b;
        if(e.text) {
            b.u8(0xB4), b.u8(damage), b.u16(e.position.x), b.u16(e.position.y), b.u8(e.position.z);
            b.u32(e.value), b.u8(e.color), b.u32(0), b.u8(0), b.str(e.words);
        } else {
            b.u8(0xAA), b.u32(1), b.str(e.name), b.u16(e.level), b.u8(say);
            b.u16(e.position.x), b.u16(e.position.y), b.u8(e.position.z), b.str(e.words);
        }
        if(out.back().size() + b.bytes.size() > 60000)
            out.emplace_back();
        out.back() += b.bytes;
    }
    return out;
}

// The animated texts' font, as the client has it loaded: a plain sheet of 8 x 10 glyphs under its name, so
// that neither side spends its time logging a missing font. Imported for every scene: the drawing benchmarks
// import fonts of their own under that name, and both sides must meet this one whatever ran between them.
void loadTextFont()
{
    if(!graphicsUp())
        return;
    const BenchFiles files("qvbench-talk");
    const ImagePtr sheet(new Image(Size(16 * 8, 14 * 10), 4));
    files.write("text.png", [&] {
        std::ostringstream png;
        encodePng(png, sheet->getWidth(), sheet->getHeight(), 4, sheet->getPixelData());
        return png.str();
    }());
    files.write("text.qvfont", "Font\n  name: verdana-11px-rounded\n  texture: text.png\n"
                               "  glyph-size: 8 10\n  height: 10\n  spacing: 1 0\n  space-width: 4\n");
    g_fonts.importFont("/text");
}

class Scene {
public:
    Scene()
    {
        loadTextFont();
        benchLuaUp();
        if(!benchDeclared("ProtocolGame")) {
            registerNetworkClasses();
            registerProtocolGameApi();
        }
        g_features.setClientVersion(0);
        g_features.setClientVersion(1098);
        g_features.setProtocolVersion(1098);
        Qvc::buildMessageModeTable(1098);
        g_map.init();
        g_map.setCentralPosition(Position(95, 100, 7));
    }
    ~Scene()
    {
        clean();
        g_map.setCentralPosition(Position());
    }
    static void clean()
    {
        g_map.clean();
        g_dispatcher.poll();
    }
};

void BM_TextMessages_Ours(benchmark::State& state)
{
    Scene scene;
    const ProtocolGamePtr protocol(new ProtocolGame);
    const ParsedMessages parsed(messages(entries()));
    for(auto _ : state) {
        parsed.parseAll(protocol);
        state.PauseTiming();
        Scene::clean();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void BM_TextMessages_Raw(benchmark::State& state)
{
    Scene scene;
    const std::vector<Entry> list = entries();
    const auto damage = static_cast<Qvc::MessageMode>(21);
    for(auto _ : state) {
        for(const Entry& e : list) {
            if(e.text) {
                const AnimatedTextPtr text(new AnimatedText);
                text->setColor(e.color);
                text->setText(std::to_string(e.value));
                g_map.addThing(text, e.position, -1);
                g_game.processTextMessage(damage, e.words);
            } else {
                g_game.processTalk(e.name, e.level, Qvc::MessageSay, e.words, 0, e.position);
            }
        }
        state.PauseTiming();
        Scene::clean();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

} // namespace

BENCHMARK(BM_TextMessages_Ours)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextMessages_Raw)->Unit(benchmark::kMicrosecond);
