// The map widget through the application's whole frame, in both of its modes, read back from the window and
// from the cached foreground: the black frame, the map behind the hole, no hole when both panes draw at once.
#include "app/client.h"
#include "app/graphicalapplication.h"

#include "core/resourcemanager.h"
#include "graphics/paintershaderprogram.h"
#include "graphics/paintershadersources.h"
#include "graphics/texture.h"
#include "platform/x11window.h"
#include "support/datbuilder.h"
#include "support/manualtime.h"
#include "support/sprbuilder.h"
#include "support/tempdir.h"
#include "support/xserver.h"
#include "ui/uimanager.h"
#include "world/gamefeatures.h"
#include "world/item.h"
#include "world/map.h"
#include "world/shadermanager.h"
#include "world/spritemanager.h"
#include "world/thingtypemanager.h"
#include "world/uimap.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

testing::Environment* const xserver = testing::AddGlobalTestEnvironment(new qvtest::XServerEnvironment);

struct Rgb {
    int r, g, b;
};
constexpr Rgb kGround{40, 160, 80}, kPanel{48, 80, 160}, kBlack{0, 0, 0};

// One ground type whose sprite is a solid colour.
void writeWorldFiles(const std::filesystem::path& dir)
{
    qvtest::SprBuilder spr(0x5A17C0DE, true, false);
    qvtest::SprPicture picture(4096, 255);
    for(size_t i = 0; i < picture.size(); i += 4) {
        picture[i] = uint8_t(kGround.r);
        picture[i + 1] = uint8_t(kGround.g);
        picture[i + 2] = uint8_t(kGround.b);
    }
    spr.add(picture);
    qvtest::DatBuilder dat;
    dat.items.resize(1);
    dat.items[0].attr(0, qvtest::u16Bytes(100));
    dat.items[0].group().sprites = {1};
    std::ofstream(dir / "world.spr", std::ios::binary) << spr.bytes();
    std::ofstream(dir / "world.dat", std::ios::binary) << dat.bytes();
}

class MapFrameTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        std::vector<std::string> args{"/proc/self/exe"};
        g_app.start(args);
        Client::init(args);
        time = std::make_unique<qvtest::ManualTime>();
        files = std::make_unique<qvtest::TempDir>();
        writeWorldFiles(files->path);
        ASSERT_TRUE(g_resources.addSearchPath(files->path.string()));
        g_features.setClientVersion(1098);
        ASSERT_TRUE(g_sprites.loadSpr("/world"));
        ASSERT_TRUE(g_things.loadDat("/world"));
        for(int dy = -8; dy <= 8; ++dy)
            for(int dx = -10; dx <= 10; ++dx)
                g_map.addThing(Item::create(100), Position(uint16_t(100 + dx), uint16_t(100 + dy), 7));

        panel = UIWidgetPtr(new UIWidget);
        panel->setRect(Rect(0, 0, 420, 320));
        panel->setBackgroundColor(Color(uint8_t(kPanel.r), uint8_t(kPanel.g), uint8_t(kPanel.b)));
        g_ui.getRootWidget()->addChild(panel);
        map = UIMapPtr(new UIMap);
        panel->addChild(map);
        map->setRect(Rect(40, 30, 302, 226));
        map->setCameraPosition(Position(100, 100, 7));

        g_window.show();
        ASSERT_TRUE(qvtest::stepUntil([] { g_app.poll(); }, [] { return g_window.isVisible(); }));
    }
    static void TearDownTestSuite()
    {
        map = nullptr;
        if(panel)
            panel->destroy();
        panel = nullptr;
        g_app.stopScripts();
        Client::terminate();
        g_app.release();
        files.reset();
        time.reset();
    }
    void TearDown() override { map->setMapShader(g_shaders.getDefaultMapShader(), 0, 0); }

    // Runs the frame loop for a few drawn frames in one mode and keeps what the window shows at the end.
    void runFrames(bool cached)
    {
        g_app.setForegroundPaneMaxFps(cached ? 2 : 0);
        g_app.setBackgroundPaneMaxFps(0);
        g_app.repaint();
        int frames = 0;
        g_app.setPaneRenderer([&](Fw::DrawPane pane) {
            if(!(pane & Fw::BackgroundPane))
                return;
            time->advanceMillis(20);
            if(++frames == 4)
                g_app.exit();
        });
        g_app.run();
        g_app.setPaneRenderer(nullptr);
        ASSERT_EQ(g_app.isForegroundCached(), cached);
        shot =
            qvtest::readWindow(driver.display(), static_cast<X11Window&>(g_window).windowId(), kShotWidth, kShotHeight);
        ASSERT_FALSE(shot.empty());
    }

    void expectPixel(int x, int y, const Rgb& want, const std::string& what)
    {
        const unsigned long p = shot[y * kShotWidth + x];
        const Rgb got{int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)};
        EXPECT_TRUE(std::abs(got.r - want.r) <= 1 && std::abs(got.g - want.g) <= 1 && std::abs(got.b - want.b) <= 1)
            << what << " at (" << x << ", " << y << "): got (" << got.r << ", " << got.g << ", " << got.b << "), want ("
            << want.r << ", " << want.g << ", " << want.b << ")";
    }

    // The map rectangle's inside: its corners and centre.
    void expectInside(const Rgb& want, const std::string& what)
    {
        const Rect r = map->getMapRect();
        for(const Point& p : {r.topLeft(), r.bottomRight(), r.topRight(), r.bottomLeft(), r.center()})
            expectPixel(p.x, p.y, want, what);
    }

    // The frame one pixel around the map rectangle, and the panel beyond it.
    void expectFrame()
    {
        const Rect r = map->getMapRect();
        expectPixel(r.left() - 1, r.top() - 1, kBlack, "the frame's corner");
        expectPixel(r.center().x, r.top() - 1, kBlack, "the frame's top");
        expectPixel(r.right() + 1, r.center().y, kBlack, "the frame's right side");
        expectPixel(r.center().x, r.bottom() + 1, kBlack, "the frame's bottom");
        expectPixel(r.left() - 1, r.bottom() + 1, kBlack, "the frame's last corner");
        expectPixel(r.left() - 2, r.center().y, kPanel, "the panel left of the frame");
        expectPixel(r.center().x, r.bottom() + 2, kPanel, "the panel below the frame");
    }

    // The cached foreground's alpha at a screen point (the texture holds the screen bottom up).
    static int foregroundAlpha(const Point& p)
    {
        const TexturePtr& texture = g_app.getForegroundTexture();
        const Size size = texture->getSize();
        std::vector<uint8_t> texels(size_t(size.area()) * 4);
        glBindTexture(GL_TEXTURE_2D, texture->getId());
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        return texels[(size_t(size.height() - 1 - p.y) * size.width() + p.x) * 4 + 3];
    }

    static constexpr int kShotWidth = 420, kShotHeight = 320;
    static inline std::unique_ptr<qvtest::ManualTime> time;
    static inline std::unique_ptr<qvtest::TempDir> files;
    static inline UIWidgetPtr panel;
    static inline UIMapPtr map;
    qvtest::XDriver driver;
    std::vector<unsigned long> shot;
};

TEST_F(MapFrameTest, TheMapShowsInItsFrameInBothModes)
{
    // 300 x 224 available: 15 x 11 fits as 300 x 220, centred in the padding rectangle.
    ASSERT_EQ(map->getMapRect(), Rect(41, 33, 300, 220));
    for(const bool cached : {false, true}) {
        SCOPED_TRACE(cached ? "cached foreground" : "one pass");
        runFrames(cached);
        expectFrame();
        expectInside(kGround, "the map");
    }
}

TEST_F(MapFrameTest, TheCachedForegroundIsClearOnlyInsideTheFrame)
{
    runFrames(true);
    const Rect r = map->getMapRect();
    for(const Point& p : {r.topLeft(), r.bottomRight(), r.center()})
        EXPECT_EQ(foregroundAlpha(p), 0) << "inside at " << p.x << ", " << p.y;
    EXPECT_EQ(foregroundAlpha(Point(r.left() - 1, r.top() - 1)), 255) << "the frame";
    EXPECT_EQ(foregroundAlpha(Point(r.left() - 2, r.center().y)), 255) << "the panel";
}

// A map shader that draws nothing shows what lies under the map: in one pass the panel, since both panes at once
// punch no hole; over the cached foreground's hole, the black the frame starts from.
TEST_F(MapFrameTest, BothPanesAtOncePunchNoHole)
{
    const PainterShaderProgramPtr nothing = g_shaders.createFragmentShaderFromCode(
        "nothing", std::string(fragmentMainSource) + "lowp vec4 calculatePixel() { discard; return vec4(0.0); }\n");
    ASSERT_TRUE(nothing);
    map->setMapShader(nothing, 0, 0);
    ASSERT_EQ(map->getMapShader(), nothing);
    const struct {
        bool cached;
        Rgb inside;
    } modes[] = {{false, kPanel}, {true, kBlack}};
    for(const auto& mode : modes) {
        SCOPED_TRACE(mode.cached ? "cached foreground" : "one pass");
        runFrames(mode.cached);
        expectFrame();
        expectInside(mode.inside, "under the map");
    }
}

} // namespace
