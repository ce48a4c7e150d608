// The style words for alignments, anchor edges, auto-focus policies and widget states.
#include <gtest/gtest.h>

#include "graphics/stylekeywords.h"

namespace {

// One text with its result in each table. A word that a table does not know gives 0 for alignment,
// anchor edge and auto-focus, but -1 for a state.
struct Case {
    const char* text;
    // Values are sums of bits: topleft is 4 + 1 and bottomright 8 + 2. A single edge is also
    // centred on the other axis, so left is 32 + 1, top is 16 + 4 and center is 32 + 16.
    int alignment;
    int anchorEdge;
    // Auto-focus words and states lose blanks at their ends only, so "la st" is unknown.
    // Alignments and anchor edges drop inner spaces too, though not tabs.
    int autoFocus;
    int state;
};

// Each text through all four translations, so a word of one table never leaks into another.
const Case cases[] = {
    {"", 0, 0, 0, -1},
    {"topleft", 5, 0, 0, -1},
    {"TopLeft", 5, 0, 0, -1},
    {"top left", 5, 0, 0, -1},
    {" topleft", 5, 0, 0, -1},
    {"top\tleft", 0, 0, 0, -1},
    {"topright", 6, 0, 0, -1},
    {"bottomleft", 9, 0, 0, -1},
    {"bottomright", 10, 0, 0, -1},
    {"left", 33, 3, 0, -1},
    {"right", 34, 4, 0, -1},
    {"top", 20, 1, 0, -1},
    {"bottom", 24, 2, 0, -1},
    {"center", 48, 0, 0, -1},
    {"CENTER", 48, 0, 0, -1},
    {"horizontalcenter", 0, 6, 0, -1},
    {"Horizontal Center", 0, 6, 0, -1},
    {"horizontal-center", 0, 0, 0, -1},
    {"verticalcenter", 0, 5, 0, -1},
    {"first", 0, 0, 1, 128},
    {" Last\t", 0, 0, 2, 512},
    {"la st", 0, 0, 0, -1},
    {"active", 0, 0, 0, 1},
    {"focus", 0, 0, 0, 2},
    {"  Hover ", 0, 0, 0, 4},
    {"ho ver", 0, 0, 0, -1},
    {"pressed", 0, 0, 0, 8},
    {"disabled", 0, 0, 0, 16},
    {"checked", 0, 0, 0, 32},
    {"on", 0, 0, 0, 64},
    {"middle", 0, 0, 0, 256},
    {"alternate", 0, 0, 0, 1024},
    {"dragging", 0, 0, 0, 2048},
    {"hidden", 0, 0, 0, 4096},
    {"!hover", 0, 0, 0, -1},
};

} // namespace

TEST(StyleKeywordsTest, EveryWordTranslatesInEachTable)
{
    for(const Case& c : cases) {
        // Names the row in a failure, as all rows share these four checks.
        SCOPED_TRACE(std::string("text '") + c.text + "'");
        EXPECT_EQ(Fw::translateAlignment(c.text), c.alignment);
        EXPECT_EQ(Fw::translateAnchorEdge(c.text), c.anchorEdge);
        EXPECT_EQ(Fw::translateAutoFocusPolicy(c.text), c.autoFocus);
        EXPECT_EQ(Fw::translateState(c.text), c.state);
    }
}

TEST(StyleKeywordsTest, CallerTextIsLeftAlone)
{
    // Needs both its space and its capitals ignored, which must happen on a copy.
    const std::string text = " Top Left";
    EXPECT_EQ(Fw::translateAlignment(text), Fw::AlignTopLeft);
    EXPECT_EQ(text, " Top Left");
}
