// Geometry from hostile data files: edge values at the ends of int are clamped when stored, and laying out and
// drawing them never wraps a sum.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "core/eventdispatcher.h"
#include "graphics/painter.h"
#include "graphics/texturemanager.h"
#include "lua/luainterface.h"
#include "markup/qvmldocument.h"
#include "support/graphicsfixture.h"
#include "ui/uimanager.h"
#include "ui/uiwidget.h"

namespace {

// Loads small QVML panels with extreme sizes, margins, paddings, clips and borders, then checks
// the stored values and the rects the layout made of them. Each case of the table pairs a text
// with a check. The loop creates the panel under the root, polls the dispatcher so that queued
// work runs, draws, and only then checks. The limit is held as int64_t so that sums such as 100 -
// 2 * edge are worked out in 64 bits.
constexpr int64_t edge = UIWidget::maxEdge;

class WidgetGeometryTest : public qvtest::TextureFilesTest {
protected:
    void SetUp() override
    {
        qvtest::TextureFilesTest::SetUp();
        // At 4 x 4 the texture is far smaller than the clips and borders the cases ask of it.
        files.write("tex.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), {255, 0, 0, 255})));
        g_textures.init();
        g_lua.init();
        g_lua.registerClass("UIWidget");
        // Panels here come from QVML rather than from new, so the Lua class needs a create
        // function. It returns 1 for the one value it pushed.
        g_lua.registerClassFunction("UIWidget", "create", [](LuaInterface* lua) {
            lua->pushObject(UIWidgetPtr(new UIWidget));
            return 1;
        });
        g_ui.init();
        g_ui.getRootWidget()->setRect(Rect(0, 0, 200, 200));
    }

    void TearDown() override
    {
        g_ui.terminate();
        // Queued events run before Lua ends, since they may still reach widgets.
        g_dispatcher.poll();
        g_lua.terminate();
        g_textures.terminate();
        qvtest::TextureFilesTest::TearDown();
    }
};

// The text's first node becomes the panel. The check runs after layout and drawing, so it also
// sees a value that either of them spoiled.
struct Case {
    const char* name;
    const char* ui;
    // Checks the loaded panel and its first child, if any.
    std::function<void(const UIWidgetPtr& panel, const UIWidgetPtr& child)> check;
};

int64_t width(const Rect& r)
{
    // right() is the last column, hence the + 1. Widening it first makes the whole sum 64-bit, so
    // ends far apart still give the true width.
    return int64_t(r.right()) - r.left() + 1;
}

} // namespace

TEST_F(WidgetGeometryTest, EdgeValuesAtTheEndsOfIntAreClampedAndNeverWrap)
{
    const Case cases[] = {
        {"image border", "UIWidget\n  size: 40 40\n  image-source: /tex.png\n  image-border: 2147483647\n",
         [](const UIWidgetPtr& panel, const UIWidgetPtr&) {
             EXPECT_EQ(panel->getImageBorderTop(), edge);
             EXPECT_EQ(panel->getImageBorderLeft(), edge);
         }},
        {"repeated image with a large clip",
         "UIWidget\n  size: 2100000000 30\n  image-source: /tex.png\n  image-repeated: true\n"
         "  image-clip: 0 0 2147483647 2000000000\n",
         [](const UIWidgetPtr& panel, const UIWidgetPtr&) {
             EXPECT_EQ(width(panel->getRect()), 2100000000);
             // The text gives x, y, width and height: right would be 2147483646 and bottom
             // 1999999999, and both come down to edge.
             EXPECT_EQ(panel->getImageClip(), Rect(Point(0, 0), Point(edge, edge)));
         }},
        {"a large clip that starts inside the texture",
         "UIWidget\n  size: 40 40\n  image-source: /tex.png\n  image-clip: 10 -5 2147483647 2147483647\n",
         [](const UIWidgetPtr& panel, const UIWidgetPtr&) {
             // Here 10 + 2147483647 already passes the end of int. The small left and top values
             // are kept as written.
             EXPECT_EQ(panel->getImageClip(), Rect(Point(10, -5), Point(edge, edge)));
         }},
        {"anchored margins",
         "UIWidget\n  size: 100 100\n  UIWidget\n    size: 10 10\n    margin: 2147483647\n"
         "    anchors.top: parent.top\n    anchors.left: parent.left\n",
         [](const UIWidgetPtr&, const UIWidgetPtr& child) {
             EXPECT_EQ(child->getMarginTop(), edge);
             // The margin alone moves the child, and its size stays 10 x 10.
             EXPECT_EQ(child->getRect(), Rect(edge, edge, 10, 10));
         }},
        {"paddings of a vertical box",
         "UIWidget\n  size: 100 100\n  layout: verticalBox\n  padding: 2147483647\n  UIWidget\n    height: 10\n",
         [](const UIWidgetPtr& panel, const UIWidgetPtr& child) {
             EXPECT_EQ(panel->getPaddingLeft(), edge);
             EXPECT_EQ(child->getRect().top(), edge);
             EXPECT_EQ(child->getRect().left(), edge);
             // Left is edge and right is 99 - edge, so the width is 99 - edge - edge + 1, a
             // negative number that has not wrapped.
             EXPECT_EQ(width(child->getRect()), 100 - 2 * edge) << "the width the paddings leave";
         }},
        {"negative paddings of a grid",
         "UIWidget\n  size: 100 100\n  layout:\n    type: grid\n    cell-size: 10 10\n  padding: -2147483648\n"
         "  UIWidget\n",
         [](const UIWidgetPtr&, const UIWidgetPtr& child) { EXPECT_EQ(child->getRect(), Rect(-edge, -edge, 10, 10)); }},
        {"fill with negative margins",
         "UIWidget\n  size: 100 100\n  UIWidget\n    margin: -2147483648\n    anchors.fill: parent\n",
         [](const UIWidgetPtr&, const UIWidgetPtr& child) {
             // A negative margin pushes each side outward: left is 0 - edge and right is 99 +
             // edge.
             EXPECT_EQ(child->getRect(), Rect(Point(-edge, -edge), Point(99 + edge, 99 + edge)));
             EXPECT_EQ(width(child->getMarginRect()), 100) << "the margins take back what they gave";
         }},
        {"borders",
         "UIWidget\n  size: 100 100\n  border-width: 2147483647\n  background-color: red\n"
         "  UIWidget\n    size: 10 10\n    border-width: -2147483648\n",
         [](const UIWidgetPtr& panel, const UIWidgetPtr& child) {
             EXPECT_EQ(panel->getBorderTopWidth(), edge);
             // The lowest int has no positive counterpart, while -edge can be negated.
             EXPECT_EQ(child->getBorderLeftWidth(), -edge);
         }},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::istringstream in(c.ui);
        const UIWidgetPtr panel =
            g_ui.createWidgetFromQVML(QVMLDocument::parse(in, "/case.qvui")->atIndex(0), g_ui.getRootWidget());
        ASSERT_TRUE(panel);
        // An event may queue another, so a few rounds are run before the rects are read.
        for(int i = 0; i < 3; ++i)
            g_dispatcher.poll();
        g_painter->setClipRect(Rect());
        // No pixel is checked; the draw is there to put the extreme values through the drawing
        // sums.
        g_ui.render(Fw::BothPanes);
        c.check(panel, panel->getFirstChild());
        // Leaves the root empty for the next case.
        panel->destroy();
    }
}
