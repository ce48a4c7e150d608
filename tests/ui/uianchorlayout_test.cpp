// Anchor layouts: edge ties resolved in dependency order, margins, paddings, scrolling, cycles and long chains.
#include "ui/uianchorlayout.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/eventdispatcher.h"
#include "support/widgetfixture.h"
#include "ui/uilayout.h"

namespace {

using AnchorLayoutTest = qvtest::WidgetTest;

// The tail of the layout's cycle message. One test puts the child's and parent's names in front of
// it to match a full line; the others search for the tail alone, so they do not depend on which
// member of the cycle gets named.
const std::string cycleText = "is recursively anchored to itself, please fix this";

// A layout of no kind in particular, so that anchoring under it is refused.
class PlainLayout : public UILayout {
public:
    using UILayout::UILayout;
};

// Runs fn on a thread with a small stack, so that recursion as deep as a long chain would overflow it.
void runOnSmallStack(const std::function<void()>& fn)
{
    // The stack is 512 KiB. For the 5000-link chain run through here that leaves about 104 bytes
    // per link, too little for a call frame or more per widget.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    // pthread_create takes a plain function pointer, so the lambda captures nothing and gets fn
    // through its void* argument. The const_cast at the call only gets the address through that
    // parameter; the body casts it back to const.
    auto body = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
    // The join keeps fn, passed by address, alive while the thread uses it. It also keeps the
    // calling thread out of the widgets meanwhile, so the layout is never touched by two threads
    // at once.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

// Each case gets a fresh 100 x 100 parent and an 11 x 11 child at 30,30, ties them through its own
// lambda, and compares the child's whole rect. An axis without a working anchor must therefore
// still show the starting 30 to 40.
TEST_F(AnchorLayoutTest, EdgesPlaceAndStretchAsTied)
{
    struct Case {
        const char* name;
        std::function<void(const UIWidgetPtr& parent, const UIWidgetPtr& child)> tie;
        Rect expected;
    };
    const std::vector<Case> cases = {
        {"fill with paddings 5 and margins 2",
         [](const UIWidgetPtr& p, const UIWidgetPtr& c) {
             // The parent covers 0 to 99, as corners are inclusive. Padding 5 and margin 2 add up
             // on every side: 0 + 5 + 2 = 7 and 99 - 5 - 2 = 92.
             p->setPadding(5);
             c->setMargin(2);
             c->fill("parent");
         },
         Rect(Point(7, 7), Point(92, 92))},
        {"second anchor on an axis stretches",
         [](const UIWidgetPtr&, const UIWidgetPtr& c) {
             // The left edge lands on 0 + 10 and the right edge on 99, so the width grows from 11
             // to 90 instead of the child being moved. Top and bottom have no anchor and stay at
             // 30 and 40.
             c->setMarginLeft(10);
             c->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
             c->addAnchor(Fw::AnchorRight, "parent", Fw::AnchorRight);
         },
         Rect(Point(10, 30), Point(99, 40))},
        {"centre of width 11 in 0..100",
         [](const UIWidgetPtr& p, const UIWidgetPtr& c) {
             // An odd size gives the parent an exact middle pixel: the centre of 0 to 100 is 50,
             // and a child of 11 has 5 pixels on either side of it, so it covers 45 to 55 without
             // rounding.
             p->setRect(Rect(0, 0, 101, 101));
             c->centerIn("parent");
         },
         Rect(45, 45, 11, 11)},
        {"a scrolled parent puts the child above its padding top",
         [](const UIWidgetPtr& p, const UIWidgetPtr& c) {
             // The offset is subtracted and the margin added: 0 - 40 + 3 = -37. The left edge has
             // no anchor and keeps its 30.
             p->setVirtualOffset(Point(0, 40));
             c->setMarginTop(3);
             c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
         },
         Rect(30, -37, 11, 11)},
        {"prev of the first child is skipped",
         [](const UIWidgetPtr&, const UIWidgetPtr& c) { c->addAnchor(Fw::AnchorLeft, "prev", Fw::AnchorRight); },
         Rect(30, 30, 11, 11)},
        {"a removed anchor no longer places",
         [](const UIWidgetPtr&, const UIWidgetPtr& c) {
             // The anchor may already have moved the child to the parent's top, so the rect is put
             // back before the layout is asked to run again. A leftover anchor would then pull the
             // top from 30 to 0.
             c->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
             c->removeAnchor(Fw::AnchorTop);
             c->setRect(Rect(30, 30, 11, 11));
             c->getParent()->updateLayout();
         },
         Rect(30, 30, 11, 11)},
    };
    for(const Case& test : cases) {
        const UIWidgetPtr parent = make("parent");
        parent->setRect(Rect(0, 0, 100, 100));
        const UIWidgetPtr child = make("child", parent);
        child->setRect(Rect(30, 30, 11, 11));
        test.tie(parent, child);
        EXPECT_EQ(child->getRect(), test.expected) << test.name;
        // This holds for the last two cases as well: a child whose hook finds no widget, or whose
        // last anchor was removed, still counts as anchored. Placement and being anchored are
        // separate questions.
        EXPECT_TRUE(child->isAnchored()) << test.name;
        parent->destroy();
    }
}

TEST_F(AnchorLayoutTest, HookedSiblingsArePlacedFirstWhateverTheTableOrder)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 200, 200));
    // The users are added before the widgets they hook, so a plain walk of the table would read stale rects.
    const UIWidgetPtr c = make("c", parent);
    const UIWidgetPtr b = make("b", parent);
    const UIWidgetPtr a = make("a", parent);
    for(const UIWidgetPtr& w : {a, b, c})
        w->setRect(Rect(0, 0, 10, 10));
    // The ties go in from the far end, c to b to a, so the first two are made while the widget
    // they lead to has not reached its final place. Anchoring a last has to carry the change
    // through to b and c.
    c->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom);
    b->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
    a->setMarginTop(50);
    a->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    EXPECT_EQ(a->getRect().top(), 50);
    // Bottom is the last row inside a rect, so neighbours share a row: a covers 50 to 59, b starts
    // on 59 and ends on 68, and c starts on 68.
    EXPECT_EQ(b->getRect().top(), 59);
    EXPECT_EQ(c->getRect().top(), 68);
    EXPECT_EQ(c->getRect().left(), 0) << "the other axis is left alone";
    EXPECT_TRUE(logged().empty());
}

// A pass finds each hooked sibling again after any change of ids, of who holds an id, or of the groups.
TEST_F(AnchorLayoutTest, HookedSiblingsAreFoundAfreshAfterIdsAndGroupsChange)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 200, 200));
    const UIWidgetPtr a = make("a", parent);
    const UIWidgetPtr other = make("other", parent);
    const UIWidgetPtr user = make("user", parent);
    a->setRect(Rect(0, 10, 10, 10));
    other->setRect(Rect(0, 40, 10, 10));
    user->setRect(Rect(0, 0, 10, 10));
    user->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
    // Runs a pass directly instead of waiting for a scheduled one, and returns the user's top,
    // which equals the bottom row of whichever widget was hooked. The candidates sit at different
    // heights, so the number tells which one was found: 10 + 10 - 1 = 19 for a, 49 for other, 99
    // for later.
    const auto pass = [&] {
        parent->getLayout()->update();
        return user->getRect().top();
    };
    EXPECT_EQ(pass(), 19);
    a->setId("gone");
    other->setId("a");
    EXPECT_EQ(pass(), 49) << "the id moved to another sibling";
    // From here a and other both hold the id, and later joins them below. The ids were given out
    // in a different order from the list, so the result shows that list order decides.
    a->setId("a");
    const UIWidgetPtr later = make("later", parent);
    later->setRect(Rect(0, 90, 10, 10));
    later->setId("a");
    EXPECT_EQ(pass(), 19) << "of several holders the first in the list";
    // Lowering moves later ahead of a in the parent's list without changing an id or a rect, so a
    // lookup remembered from the previous pass would still give 19.
    parent->lowerChild(later);
    EXPECT_EQ(pass(), 99) << "and the first follows the list order";
    later->destroy();
    a->destroy();
    EXPECT_EQ(pass(), 49) << "the holders that are left";
    // The new group of other comes after the user's group, yet other has to be placed first: it
    // moves to 0 to 9 and the user then reads 9. Using its old rect would give 49.
    other->addAnchor(Fw::AnchorTop, "parent", Fw::AnchorTop);
    EXPECT_EQ(pass(), 9) << "a hooked sibling that gained a group is placed first";
    other->breakAnchors();
    other->setRect(Rect(0, 70, 10, 10));
    EXPECT_EQ(pass(), 79) << "and one that lost it keeps its own rect";
}

// Many groups, most of them removed again in an order that is not the order they came in: each child that keeps
// its anchors is still found and placed, and the others keep the rects they were left with.
TEST_F(AnchorLayoutTest, GroupsOfManyChildrenStayFoundAsOthersGo)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 200, 200));
    std::vector<UIWidgetPtr> children;
    for(int i = 0; i < 300; ++i) {
        const UIWidgetPtr w = make("w" + std::to_string(i), parent);
        w->setRect(Rect(0, 0, 10, 10));
        w->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
        children.push_back(w);
    }
    // Multiples of five keep their anchors, which leaves 60 groups out of 300. The odd children
    // let go from the back and the even ones from the front, so removals hit both ends and the
    // middle of the list.
    const auto keeps = [](int i) { return i % 5 == 0; };
    for(int i = 299; i >= 0; i -= 2)
        if(!keeps(i))
            children[i]->breakAnchors();
    for(int i = 0; i < 300; i += 2)
        if(!keeps(i))
            children[i]->breakAnchors();
    // All are moved to 7 and the parent then to 3, so the final left edge has one meaning: 3 was
    // set by an anchor in a later pass, 7 was left alone, and 0 would be a stale placement.
    for(const UIWidgetPtr& w : children)
        w->setRect(Rect(7, 0, 10, 10));
    parent->setRect(Rect(3, 0, 200, 200));
    parent->getLayout()->update();
    for(int i = 0; i < 300; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(children[i]->isAnchored(), keeps(i));
        EXPECT_EQ(children[i]->getRect().left(), keeps(i) ? 3 : 7);
    }
}

// A chain whose users come before the widgets they hook, while other groups go and come around it, so the places
// of its groups in the layout's list move and are taken by other children's groups between passes.
TEST_F(AnchorLayoutTest, ChainsStayInOrderAsTheirGroupsMoveInTheList)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    constexpr int length = 20;
    const auto addFillers = [&](int count) {
        UIWidgetList added;
        for(int i = 0; i < count; ++i) {
            UIWidgetPtr f(new UIWidget);
            parent->addChild(f);
            f->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorLeft);
            added.push_back(f);
        }
        return added;
    };
    UIWidgetList chain;
    for(int i = 0; i < length; ++i) {
        UIWidgetPtr w(new UIWidget);
        w->setId("c" + std::to_string(i));
        parent->addChild(w);
        w->setRect(Rect(0, 0, 10, 3));
        chain.push_back(w);
    }
    // Ties link i to the bottom of link i - 1, and link 0 to the parent's top. Called from the
    // last link down, it puts the groups in the list in the reverse of the order in which they
    // must be placed.
    const auto hang = [&](int i) {
        chain[i]->addAnchor(Fw::AnchorTop, i == 0 ? "parent" : "c" + std::to_string(i - 1),
                            i == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
    };
    const UIWidgetList before = addFillers(20);
    for(int i = length - 1; i >= 0; --i)
        hang(i);
    const UIWidgetList after = addFillers(40);
    // Three rows high, each starts on the last row of the one before.
    const auto placedFrom = [&](int top, const char* step) {
        // The callers pass a different top every time (5, 9, 2), so positions left from an earlier
        // pass cannot match. With top 5, c0 covers 5 to 7, c1 starts on 7, and c19 starts on 5 +
        // 38 = 43.
        parent->setRect(Rect(0, top, 100, 100));
        parent->getLayout()->update();
        for(int i = 0; i < length; ++i)
            EXPECT_EQ(chain[i]->getRect().top(), top + 2 * i) << step << ": c" << i;
    };
    placedFrom(5, "first pass");
    // Enough groups go that the list is closed up: the chain moves to the front, the later groups into its places.
    for(const UIWidgetPtr& f : before)
        f->breakAnchors();
    // With the 20 earlier fillers, 41 of the 80 groups are now gone, just over half. The chain
    // held places 20 to 39; closed up in order, it takes 0 to 19 and the 19 remaining later groups
    // take 20 to 38.
    for(int i = 0; i < 21; ++i)
        after[i]->breakAnchors();
    placedFrom(9, "later groups in its old places");
    // Every second link loses its group and gets a new one, while the odd links keep theirs and go
    // on hooking the even ones by id. The chain's order in the list is now mixed, but the expected
    // positions follow the same formula.
    for(int i = 0; i < length; i += 2)
        chain[i]->breakAnchors();
    for(int i = 0; i < length; i += 2)
        hang(i);
    placedFrom(2, "half of it anchored anew at the end");
    EXPECT_TRUE(logged().empty());
    parent->destroyChildren();
}

TEST_F(AnchorLayoutTest, CyclesAreReportedOncePerPassAndStillPlaced)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    const UIWidgetPtr self = make("self", parent);
    self->setRect(Rect(4, 4, 10, 10));
    // Reading the log also empties it, so a call with its result dropped discards earlier lines
    // and the next count covers just what follows.
    logged();
    self->addAnchor(Fw::AnchorLeft, "self", Fw::AnchorRight);
    std::vector<std::string> lines = logged();
    EXPECT_EQ(count(lines, "child 'self' of parent widget 'parent' " + cycleText), 1);
    self->destroy();

    // Entered from outside: c hooks a, and a and b hook each other.
    const UIWidgetPtr a = make("a", parent);
    const UIWidgetPtr b = make("b", parent);
    const UIWidgetPtr c = make("c", parent);
    UILayoutPtr layout = parent->getLayout();
    // With updates held back, the three ties are made without passes in between, so the cycle is
    // complete before the first pass sees it. The log is emptied again after enabling, which may
    // itself cause a pass, and the explicit update is then the one that is counted.
    layout->disableUpdates();
    c->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
    a->addAnchor(Fw::AnchorTop, "b", Fw::AnchorBottom);
    b->addAnchor(Fw::AnchorTop, "a", Fw::AnchorBottom);
    layout->enableUpdates();
    logged();
    layout->update();
    lines = logged();
    // Two members of the cycle and one widget outside lead into it, yet one pass may report it
    // once, not once for every way in.
    EXPECT_EQ(count(lines, cycleText), 1);
    layout->update();
    EXPECT_EQ(count(logged(), cycleText), 1) << "once more for the next pass";
}

// Following the ties around would never settle: with c at 80 to 99, a goes to 99 to 118, b to 118
// to 137, c would then go to 137, and so on. The test checks that the layout stops instead of
// creeping right with every frame.
TEST_F(AnchorLayoutTest, AThreeWidgetCycleIsReportedOnceAndStaysPut)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 300, 100));
    const UIWidgetPtr a = make("a", parent), b = make("b", parent), c = make("c", parent);
    a->setRect(Rect(0, 0, 20, 10));
    b->setRect(Rect(40, 0, 20, 10));
    c->setRect(Rect(80, 0, 20, 10));
    g_dispatcher.poll();
    logged();
    a->addAnchor(Fw::AnchorLeft, "c", Fw::AnchorRight);
    b->addAnchor(Fw::AnchorLeft, "a", Fw::AnchorRight);
    c->addAnchor(Fw::AnchorLeft, "b", Fw::AnchorRight);
    g_dispatcher.poll();
    const Rect settled[] = {a->getRect(), b->getRect(), c->getRect()};
    // Idle frames must neither move a widget nor start another pass. The single report counted
    // below covers these polls as well, so a layout that kept rescheduling itself would fail
    // there.
    for(int i = 0; i < 5; ++i) {
        g_dispatcher.poll();
        EXPECT_EQ(a->getRect(), settled[0]);
        EXPECT_EQ(b->getRect(), settled[1]);
        EXPECT_EQ(c->getRect(), settled[2]);
    }
    EXPECT_EQ(count(logged(), cycleText), 1);
    EXPECT_EQ(c->getRect(), Rect(80, 0, 20, 10)) << "the cycle's members stay where the cycle found them";
}

TEST_F(AnchorLayoutTest, LongChainsNeedNoDeepRecursion)
{
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    // The layout is set by hand before the first child arrives, so its updates can be off while
    // the chain is built. Otherwise the 5000 anchors could each set off a pass over the chain so
    // far.
    const UILayoutPtr layout(new UIAnchorLayout(parent));
    parent->setLayout(layout);
    layout->disableUpdates();
    constexpr int length = 5000;
    UIWidgetList chain;
    for(int i = 0; i < length; ++i) {
        UIWidgetPtr w(new UIWidget);
        parent->addChild(w);
        w->setRect(Rect(0, 0, 5, 2));
        w->addAnchor(Fw::AnchorTop, i == 0 ? "parent" : "prev", i == 0 ? Fw::AnchorTop : Fw::AnchorBottom);
        chain.push_back(w);
    }
    layout->enableUpdates();
    runOnSmallStack([&] { layout->update(); });
    // A widget two rows high ends one row below its top, where the next one starts, so link i has
    // top i: 0, 1, 2 and so on up to 4999.
    EXPECT_EQ(chain.back()->getRect().top(), length - 1);
    EXPECT_TRUE(logged().empty());
    parent->destroyChildren();
}

TEST_F(AnchorLayoutTest, WidgetSideNeedsAnAnchorParent)
{
    const UIWidgetPtr parent = make("parent");
    const UIWidgetPtr child = make("child", parent);
    EXPECT_TRUE(parent->getLayout()->isUIAnchorLayout()) << "the first child brings an anchor layout";
    EXPECT_FALSE(child->isAnchored());

    // Swapping the layout leaves the child in place but under a layout that takes no anchors. The
    // calls below must then log or return quietly, without treating it as an anchor layout.
    parent->setLayout(UILayoutPtr(new PlainLayout(nullptr)));
    logged();
    child->removeAnchor(Fw::AnchorTop);
    child->centerIn("parent");
    std::vector<std::string> lines = logged();
    // One line comes from removeAnchor and one from centerIn. Removing shares the wording about
    // adding, and centerIn complains once although it concerns two axes.
    EXPECT_EQ(count(lines, "cannot add anchors to widget 'child': the parent doesn't use anchors layout"), 2);
    child->breakAnchors();
    EXPECT_TRUE(logged().empty()) << "breakAnchors is silent without an anchor layout";
    EXPECT_EQ(child->getAnchoredLayout(), nullptr);
}

TEST_F(AnchorLayoutTest, GroupReplacesAnAnchorInPlace)
{
    UIAnchorGroup group;
    group.addAnchor(UIAnchorPtr(new UIAnchor(Fw::AnchorLeft, "x", Fw::AnchorLeft)));
    group.addAnchor(UIAnchorPtr(new UIAnchor(Fw::AnchorTop, "y", Fw::AnchorTop)));
    // An edge holds one anchor per group, so this second left anchor takes the slot of the first.
    // The size stays 2 and z comes before y, where removing and appending would give y, z.
    group.addAnchor(UIAnchorPtr(new UIAnchor(Fw::AnchorLeft, "z", Fw::AnchorRight)));
    ASSERT_EQ(group.getAnchors().size(), 2u);
    EXPECT_EQ(group.getAnchors()[0]->getHookedWidgetId(), "z");
    EXPECT_EQ(group.getAnchors()[1]->getHookedWidgetId(), "y");
}

// Past four anchors a group keeps them elsewhere; order, replacement in place and release stay the same.
TEST_F(AnchorLayoutTest, GroupsOfEveryEdgeKeepOrderAndReplaceInPlace)
{
    using Tie = std::pair<Fw::AnchorEdge, const char*>;
    struct Case {
        const char* name;
        std::vector<Tie> added;
        std::vector<const char*> expected;
    };
    // Hooked ids serve as labels and are unique within a case. The first case makes five calls but
    // stays at four edges, the second replaces before it grows to five, and the third replaces in
    // the first and last slots once all six edges are in.
    const std::vector<Case> cases = {
        {"four, one replaced",
         {{Fw::AnchorLeft, "a"},
          {Fw::AnchorRight, "b"},
          {Fw::AnchorTop, "c"},
          {Fw::AnchorBottom, "d"},
          {Fw::AnchorRight, "e"}},
         {"a", "e", "c", "d"}},
        {"a fifth after a replacement",
         {{Fw::AnchorLeft, "a"},
          {Fw::AnchorRight, "b"},
          {Fw::AnchorTop, "c"},
          {Fw::AnchorTop, "d"},
          {Fw::AnchorBottom, "e"},
          {Fw::AnchorVerticalCenter, "f"}},
         {"a", "b", "d", "e", "f"}},
        {"all six, the first and the last replaced",
         {{Fw::AnchorLeft, "a"},
          {Fw::AnchorRight, "b"},
          {Fw::AnchorTop, "c"},
          {Fw::AnchorBottom, "d"},
          {Fw::AnchorVerticalCenter, "e"},
          {Fw::AnchorHorizontalCenter, "f"},
          {Fw::AnchorLeft, "g"},
          {Fw::AnchorHorizontalCenter, "h"}},
         {"g", "b", "c", "d", "e", "h"}},
    };
    for(const Case& test : cases) {
        UIAnchorGroup group;
        std::vector<UIAnchorPtr> made;
        for(const auto& [edge, id] : test.added) {
            made.emplace_back(new UIAnchor(edge, id, Fw::AnchorTop));
            group.addAnchor(made.back());
        }
        std::vector<std::string> ids;
        for(const UIAnchorPtr& anchor : group.getAnchors())
            ids.push_back(anchor->getHookedWidgetId());
        EXPECT_EQ(ids, std::vector<std::string>(test.expected.begin(), test.expected.end())) << test.name;
        for(const UIAnchorPtr& anchor : made) {
            const bool kept = std::find(ids.begin(), ids.end(), anchor->getHookedWidgetId()) != ids.end();
            // The vector made holds one reference to every anchor and the group a second one to
            // those it keeps. A replaced anchor must be back at 1; a count of 2 would mean the
            // group never let go of it.
            EXPECT_EQ(anchor->ref_count(), kept ? 2 : 1) << test.name << ": " << anchor->getHookedWidgetId();
        }
    }
}

TEST_F(AnchorLayoutTest, GeometryChangeBindsFreeChildrenOnly)
{
    // A widget without anchors is pushed back inside when the parent changes size, while an
    // anchored one goes where its tie says, even if that is outside. Here tied starts on the
    // parent's last column, so most of it lies beyond the edge.
    const UIWidgetPtr parent = make("parent");
    parent->setRect(Rect(0, 0, 100, 100));
    const UIWidgetPtr free = make("free", parent);
    const UIWidgetPtr tied = make("tied", parent);
    free->setRect(Rect(80, 80, 10, 10));
    tied->setRect(Rect(0, 0, 10, 10));
    tied->addAnchor(Fw::AnchorLeft, "parent", Fw::AnchorRight);
    EXPECT_EQ(tied->getRect().left(), 99);
    g_dispatcher.poll();

    parent->setRect(Rect(0, 0, 50, 50));
    g_dispatcher.poll();
    // The parent now covers 0 to 49, so a widget 10 wide can start at 40 at the latest; 80 becomes
    // 40 on both axes with the size kept.
    EXPECT_EQ(free->getRect(), Rect(40, 40, 10, 10)) << "kept inside the new padding rect";
    EXPECT_EQ(tied->getRect().left(), 49) << "placed by its anchor, not pushed back inside";

    // Shown again, a free-placed widget is bound before its script hears of it.
    free->hide();
    // The rect is set outside the parent while the widget is hidden. No poll follows show, so the
    // move from 70 to 40 has to happen within that call; the top of 0 already fits and stays.
    free->setRect(Rect(70, 0, 10, 10));
    free->show();
    EXPECT_EQ(free->getRect(), Rect(40, 0, 10, 10));
}
