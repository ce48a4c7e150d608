// The widget's icon: textures found from style paths, and the clip rect that a new icon fills in.
#include <sstream>

#include "core/logger.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "lua/luavaluecasts.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlnode.h"
#include "support/graphicsfixture.h"
#include "ui/uiwidget.h"

namespace {

// Feeds short style texts to a single widget and checks which texture and clip come out. apply()
// parses the lines as if they stood in a file under /icons/, which decides where a relative path
// leads. The steps of a test share the widget, so each starts from the texture and clip the one
// before left behind. Lua must be up before the widget is made, and the widget is destroyed and
// released before Lua ends.
class WidgetIconTest : public qvtest::TextureFilesTest {
protected:
    void SetUp() override
    {
        qvtest::TextureFilesTest::SetUp();
        g_lua.init();
        g_lua.registerClass("UIWidget");
        // The sides differ, so a swapped width and height would show.
        files.write("icons/star.png", qvtest::pngBytes(qvtest::solidImage(Size(8, 6), {255, 0, 0, 255})));
        widget = UIWidgetPtr(new UIWidget);
    }
    void TearDown() override
    {
        widget->destroy();
        widget = nullptr;
        g_lua.terminate();
        qvtest::TextureFilesTest::TearDown();
    }

    // A style read from "/icons/button.qvui", so that relative paths are taken from "/icons/".
    void apply(const std::string& lines)
    {
        // The header makes the lines children of one node, so they must come indented by two
        // spaces.
        std::istringstream in("Button\n" + lines);
        widget->parseBaseStyle(QVMLDocument::parse(in, "/icons/button.qvui")->atIndex(0));
    }

    static std::string str(const Rect& r)
    {
        // Prints corners, not a size: the last column and row are included, so 8 x 6 at the origin
        // reads "0 0 7 5".
        return stdext::format("%d %d %d %d", r.left(), r.top(), r.right(), r.bottom());
    }

    UIWidgetPtr widget;
};

} // namespace

TEST_F(WidgetIconTest, StylePathsAreTakenFromTheStyleFileAndTheClipCoversTheTexture)
{
    apply("  icon: star.png\n");
    ASSERT_TRUE(widget->getIcon());
    EXPECT_EQ(widget->getIcon(), g_textures.getTexture("/icons/star.png")) << "relative to the style file";
    EXPECT_EQ(widget->getIcon()->getSize(), Size(8, 6));
    EXPECT_EQ(str(widget->getIconClip()), "0 0 7 5") << "an invalid clip becomes the whole texture";

    apply("  icon:\n");
    EXPECT_FALSE(widget->getIcon()) << "an empty path drops the icon";
    EXPECT_EQ(str(widget->getIconClip()), "0 0 7 5") << "the clip stays";

    // Without this the clip filled in by the first icon would still be valid and would stay.
    widget->setIconClip(Rect());
    // The clip stands before the source, so it is already valid when the texture arrives.
    apply("  icon-clip: 1 1 2 2\n  icon-source: /icons/star.png\n");
    EXPECT_EQ(widget->getIcon(), g_textures.getTexture("/icons/star.png")) << "an absolute path is kept";
    EXPECT_EQ(str(widget->getIconClip()), "1 1 2 2") << "a valid clip set before is kept";

    widget->setIcon("");
    EXPECT_FALSE(widget->getIcon());
    // No width but a height of 5: not the null rect, yet still invalid.
    widget->setIconClip(Rect(0, 0, 0, 5));
    widget->setIcon("/icons/star.png");
    EXPECT_EQ(str(widget->getIconClip()), "0 0 7 5") << "a clip of no width is invalid too";
}

// The image takes an empty path as the icon does: from a file and from a script table (a node without a source)
// alike, the image goes, nothing is logged, and the style goes on after it.
TEST_F(WidgetIconTest, AnEmptyImageSourceDropsTheImageAndTheStyleGoesOn)
{
    const auto styleFromTable = [] {
        g_lua.evaluateExpression("{ ['image-source'] = '' }");
        QVMLNodePtr node;
        EXPECT_TRUE(castLuaValue(-1, node));
        g_lua.pop();
        // Added after the cast because a Lua table has no fixed order of keys, and the colour must
        // follow the empty source for the test to mean anything.
        node->addChild(QVMLNode::create("image-color", "red"));
        return node;
    };
    const auto styleFromFile = [] {
        std::istringstream in("Button\n  image-source:\n  image-color: red\n");
        return QVMLDocument::parse(in, "/icons/button.qvui")->atIndex(0);
    };
    // The plus turns each lambda, which captures nothing, into a plain function pointer, so both
    // have one type and fit in one list.
    for(const auto& makeStyle : {+styleFromFile, +styleFromTable}) {
        widget->setImageSource("/icons/star.png");
        // Back to white, so the red of the round before cannot pass for this one's.
        widget->setImageColor(Color::white);
        ASSERT_TRUE(widget->getImageTexture());
        std::vector<std::string> logged;
        g_logger.setOnLog([&](Fw::LogLevel, const std::string& message, int64_t) { logged.push_back(message); });
        widget->applyStyle(makeStyle());
        // The callback holds a reference to logged, which dies at the end of this round.
        g_logger.setOnLog(nullptr);
        EXPECT_FALSE(widget->getImageTexture());
        EXPECT_EQ(widget->getImageColor(), Color::red) << "the property after it applies";
        // The message is only evaluated on failure, when there is a first entry to show.
        EXPECT_TRUE(logged.empty()) << logged.front();
    }
}
