// The widget tree, its geometry events, position queries, states, focus and locking, headless.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/eventdispatcher.h"
#include "support/widgetfixture.h"

namespace {

using UIWidgetTest = qvtest::WidgetTest;

} // namespace

// Builds small trees by hand and checks order, parents, states and events after each change.
// make() creates widgets by id, ids() turns a list into comma-joined text, and run() executes Lua
// that hooks widget events and checks what they recorded. logged() hands over the messages since
// its last call, so a bare call to it clears the slate before a step whose message matters.
// Geometry events arrive only when the dispatcher is polled.
TEST_F(UIWidgetTest, InsertPlacesByOneBasedAndNegativeIndex)
{
    // Positive positions count from 1 and 0 appends. -1 goes before the last child, not after it.
    // Numbers past either end stop at that end: 8 appends and -8 goes to the front.
    struct Case {
        int index;
        const char* order;
    } cases[] = {{0, "a,b,c,n"}, {-1, "a,b,n,c"}, {1, "n,a,b,c"}, {2, "a,n,b,c"}, {8, "a,b,c,n"}, {-8, "n,a,b,c"}};
    for(const Case& c : cases) {
        SCOPED_TRACE(c.index);
        UIWidgetPtr parent = make("p"), n = make("n");
        for(const char* id : {"a", "b", "c"})
            parent->addChild(make(id));
        parent->insertChild(c.index, n);
        EXPECT_EQ(ids(parent->getChildren()), c.order);
        EXPECT_EQ(n->getParent(), parent);
        for(const UIWidgetPtr& w : parent->getChildren()) {
            // One-based, so with four children 1 is the first, 4 the last, and the odd ones are
            // alternate.
            const int i = parent->getChildIndex(w);
            EXPECT_EQ(w->isFirst(), i == 1);
            EXPECT_EQ(w->isLast(), i == 4);
            EXPECT_EQ(w->isMiddle(), i != 1 && i != 4);
            EXPECT_EQ(w->isAlternate(), i % 2 == 1);
        }
        parent->destroy();
    }
}

TEST_F(UIWidgetTest, LookupsByIndexIdAndNeighbour)
{
    UIWidgetPtr root = make("root"), a = make("a"), b = make("b"), deep = make("deep"), stray = make("stray");
    root->addChild(a);
    root->addChild(b);
    a->addChild(deep);
    // Unlike insertChild(), a lookup does not stop at the ends: 0, 3 and -3 find nothing among two
    // children.
    EXPECT_EQ(root->getChildByIndex(0), nullptr);
    EXPECT_EQ(root->getChildByIndex(-1), b);
    EXPECT_EQ(root->getChildByIndex(1), a);
    EXPECT_EQ(root->getChildByIndex(3), nullptr);
    EXPECT_EQ(root->getChildByIndex(-3), nullptr);
    EXPECT_EQ(root->getChildIndex(stray), -1);
    EXPECT_EQ(root->getChildAfter(a), b);
    EXPECT_EQ(root->getChildAfter(b), nullptr);
    EXPECT_EQ(root->getChildBefore(a), nullptr);
    EXPECT_EQ(root->getChildById("deep"), nullptr);
    EXPECT_EQ(root->recursiveGetChildById("deep"), deep);
    // The search climbs: b is not below deep but is found through an ancestor.
    EXPECT_EQ(deep->backwardsGetWidgetById("b"), b);
    EXPECT_EQ(deep->getRootParent(), root);
    // Descendants come before the child they hang under.
    EXPECT_EQ(ids(root->recursiveGetChildren()), "deep,a,b");

    // Positions run from 1 to the child count, so with two children neither 0 nor 3 changes the
    // order.
    root->moveChildToIndex(a, 0);
    root->moveChildToIndex(a, 3);
    EXPECT_TRUE(mentions(logged(), "moving a to index 3 on root"));
    EXPECT_EQ(ids(root->getChildren()), "a,b");
    root->moveChildToIndex(a, 2);
    EXPECT_EQ(ids(root->getChildren()), "b,a");
    // Lowering puts a child first in the list and raising puts it last.
    root->lowerChild(a);
    EXPECT_EQ(ids(root->getChildren()), "a,b");
    a->raise();
    EXPECT_EQ(ids(root->getChildren()), "b,a");
    EXPECT_TRUE(a->isLast() && b->isFirst());
}

TEST_F(UIWidgetTest, RefusedAdoptionsLeaveBothSidesConsistent)
{
    UIWidgetPtr root = make("root"), a = make("a"), b = make("b"), dead = make("dead");
    root->addChild(a);
    a->addChild(b);
    dead->destroy();
    // Drops what the setup logged, so the checks below see only their own messages.
    logged();

    root->addChild(nullptr);
    EXPECT_TRUE(mentions(logged(), "attempt to add a null child into a UIWidget"));
    root->addChild(dead);
    EXPECT_TRUE(mentions(logged(), "attemp to add a destroyed child into a UIWidget"));
    root->insertChild(1, dead);
    EXPECT_TRUE(mentions(logged(), "attempt to insert a destroyed child into a UIWidget"));
    root->addChild(a);
    EXPECT_TRUE(mentions(logged(), "attempt to add a child again into a UIWidget"));
    EXPECT_EQ(root->getChildCount(), 1);
    dead->addChild(make("orphan"));
    EXPECT_TRUE(mentions(logged(), "destroyed UIWidget"));
    EXPECT_FALSE(dead->hasChildren());

    // Under itself or a descendant, by each road.
    a->addChild(a);
    b->addChild(root);
    b->insertChild(1, a);
    a->setParent(a);
    a->setParent(b);
    root->setParent(b);
    b->setParent(dead);
    // Seven attempts above, one message for each. The last is no cycle but a destroyed parent.
    EXPECT_EQ(logged().size(), 7u);
    EXPECT_EQ(root->getParent(), nullptr);
    EXPECT_EQ(a->getParent(), root);
    EXPECT_EQ(b->getParent(), a);
    EXPECT_EQ(ids(root->getChildren()), "a");
    EXPECT_EQ(ids(a->getChildren()), "b");
    EXPECT_FALSE(b->hasChildren());
    EXPECT_EQ(b->getRootParent(), root);

    // A legal move through setParent changes both lists once.
    b->setParent(root);
    EXPECT_EQ(ids(root->getChildren()), "a,b");
    EXPECT_FALSE(a->hasChildren());
    // Adding a child to the parent it already has must not list it twice.
    root->addChild(b);
    EXPECT_EQ(root->getChildCount(), 2);
}

TEST_F(UIWidgetTest, DestroyTakesTheListOutBeforeScriptsRun)
{
    UIWidgetPtr root = make("root"), a = make("a"), b = make("b"), c = make("c");
    root->addChild(a);
    a->addChild(b);
    a->addChild(c);
    // Each handler notes its own id, so the list records the order in which the widgets went.
    run(R"(
        destroyed = {}
        for _, id in ipairs({'root', 'a', 'b', 'c'}) do
            widget(id).onDestroy = function(self) destroyed[#destroyed + 1] = id end
        end
    )");
    a->destroy();
    // Root has a handler too but is absent, since destroying a child leaves the parent alone.
    run("eq(table.concat(destroyed, ','), 'b,c,a', 'destroyed children first')");
    EXPECT_TRUE(a->isDestroyed() && b->isDestroyed() && c->isDestroyed());
    EXPECT_FALSE(root->hasChildren());
    EXPECT_FALSE(a->hasChildren());
    EXPECT_EQ(b->getParent(), nullptr);
    logged();
    // The local pointer keeps the destroyed widget in memory, so a second call can be made and is
    // only logged.
    a->destroy();
    EXPECT_TRUE(mentions(logged(), "attempt to destroy widget 'a' two times"));
}

TEST_F(UIWidgetTest, GeometryEventsCoalescePerDispatcherCycle)
{
    UIWidgetPtr w = make("w");
    run(R"(
        changes = {}
        widget('w').onGeometryChange = function(self, old, new)
            changes[#changes + 1] = string.format('%d,%d,%d,%d>%d,%d,%d,%d', old.x, old.y, old.width,
                old.height, new.x, new.y, new.width, new.height)
        end
    )");
    // The result tells whether the rect changed, so setting the same one again gives false.
    EXPECT_TRUE(w->setRect(Rect(0, 0, 10, 10)));
    EXPECT_FALSE(w->setRect(Rect(0, 0, 10, 10)));
    g_dispatcher.poll();
    // Two changes before one poll make one event, from the rect before the first to the rect after
    // the last.
    w->setRect(Rect(1, 1, 10, 10));
    w->setRect(Rect(2, 2, 20, 20));
    g_dispatcher.poll();
    // Away and back within one cycle ends where it began, so no third event appears in the list
    // below.
    w->setRect(Rect(5, 5, 5, 5));
    w->setRect(Rect(2, 2, 20, 20));
    g_dispatcher.poll();
    run(R"(eq(table.concat(changes, ' '), '0,0,0,0>0,0,10,10 0,0,10,10>2,2,20,20', 'coalesced changes'))");
}

TEST_F(UIWidgetTest, HitTestsAndMouseTargets)
{
    UIWidgetPtr root = make("root"), under = make("under"), phantom = make("phantom"), inner = make("inner");
    root->setRect(Rect(0, 0, 100, 100));
    under->setRect(Rect(10, 10, 50, 50));
    phantom->setRect(Rect(20, 20, 50, 50));
    inner->setRect(Rect(80, 80, 5, 5));
    // Added after under and overlapping it at 30, 30, the phantom lies on top there.
    phantom->setPhantom(true);
    root->addChild(under);
    root->addChild(phantom);
    phantom->addChild(inner);
    const Point p(30, 30);
    EXPECT_EQ(root->getChildByPos(p), phantom);
    EXPECT_EQ(root->recursiveGetChildByPos(p, true), phantom);
    // With false, phantoms are passed over and the widget beneath is found.
    EXPECT_EQ(root->recursiveGetChildByPos(p, false), under);
    UIWidgetList targets;
    root->collectMouseTargets(p, targets);
    // A phantom is a target but does not stop the search, so the sibling beneath it gets the event
    // as well.
    EXPECT_EQ(ids(targets), "phantom,under,root");
    phantom->setPhantom(false);
    targets.clear();
    root->collectMouseTargets(p, targets);
    // Once solid, it hides the sibling beneath, while the parent stays in the list.
    EXPECT_EQ(ids(targets), "phantom,root");
    EXPECT_EQ(root->getChildByPos(Point(200, 200)), nullptr);
    targets.clear();
    root->collectMouseMoveTargets(targets);
    // No position is asked for, so even inner, away from the point, is listed, with children
    // before parents.
    EXPECT_EQ(ids(targets), "under,inner,phantom,root");
}

TEST_F(UIWidgetTest, ChildrenRectAndBinding)
{
    UIWidgetPtr parent = make("parent"), child = make("child");
    parent->setRect(Rect(0, 0, 100, 80));
    parent->setPadding(5);
    // Padding of 5 on both sides leaves 100 - 10 by 80 - 10.
    EXPECT_EQ(parent->getChildrenRect(), Rect(5, 5, 90, 70));
    child->setRect(Rect(5, 5, 10, 10));
    child->setMargin(1);
    parent->addChild(child);
    // The child's margin rect starts at 5 - 1 = 4. The result takes that corner and keeps the 90 x
    // 70 of the padding rect.
    EXPECT_EQ(parent->getChildrenRect(), Rect(4, 4, 90, 70));

    child->setRect(Rect(-20, 0, 200, 10));
    child->bindRectToParent();
    // Only 90 fit between the paddings, so a width of 200 cannot satisfy both sides. The left one
    // wins, and y moves from 0 to the padding at 5.
    EXPECT_EQ(child->getRect(), Rect(5, 5, 200, 10)) << "wider than the parent: flush left";
    // A null rect has no place yet, and binding must not give it one.
    child->setRect(Rect());
    child->bindRectToParent();
    EXPECT_TRUE(child->getRect().isNull());

    // Comparisons with NaN are false, so a plain clamp could let it through; it has to end as 0.
    child->setOpacity(std::nanf(""));
    EXPECT_EQ(child->getOpacity(), 0.0f);
    child->setOpacity(3.0f);
    EXPECT_EQ(child->getOpacity(), 1.0f);
}

TEST_F(UIWidgetTest, FocusRotationSkipsWhatCannotTakeIt)
{
    UIWidgetPtr p = make("p"), a = make("a"), b = make("b"), c = make("c"), d = make("d");
    for(const UIWidgetPtr& w : {a, b, c, d})
        p->addChild(w);
    // With c disabled and d not focusable, only a and b can take the focus.
    c->setEnabled(false);
    d->setFocusable(false);
    p->focusChild(a, 7);
    EXPECT_TRUE(a->isFocused() && a->isActive());
    EXPECT_EQ(a->getLastFocusReason(), 7);
    // The flag says whether to wrap round at the end of the list.
    p->focusNextChild(2, false);
    EXPECT_EQ(p->getFocusedChild(), b);
    EXPECT_FALSE(a->isFocused() || a->isActive());
    p->focusNextChild(2, false);
    EXPECT_EQ(p->getFocusedChild(), b) << "nothing after b qualifies";
    p->focusNextChild(2, true);
    EXPECT_EQ(p->getFocusedChild(), a) << "wraps";
    // Going back from a, the first child, wraps to the end and passes over d and c to reach b.
    p->focusPreviousChild(2, true);
    EXPECT_EQ(p->getFocusedChild(), b);
    b->hide();
    EXPECT_EQ(p->getFocusedChild(), a) << "hiding moves the focus";

    UIWidgetPtr other = make("other");
    logged();
    p->focusChild(other, 2);
    EXPECT_TRUE(mentions(logged(), "attempt to focus an unknown child in a UIWidget"));
    EXPECT_EQ(p->getFocusedChild(), a);
    p->removeChild(a);
    EXPECT_EQ(p->getFocusedChild(), nullptr) << "b is hidden, c disabled, d unfocusable";
}

TEST_F(UIWidgetTest, DisablingAndHidingPropagate)
{
    UIWidgetPtr p = make("p"), a = make("a"), b = make("b");
    p->addChild(a);
    a->addChild(b);
    // b gets its own disabled flag, apart from what it takes over from its parents.
    b->setEnabled(false);
    run(R"(
        seen = {}
        for _, id in ipairs({'p', 'a', 'b'}) do
            widget(id).onVisibilityChange = function(self, v) seen[#seen + 1] = id .. tostring(v) end
        end
    )");
    p->setEnabled(false);
    EXPECT_TRUE(a->isDisabled() && b->isDisabled());
    p->setEnabled(true);
    EXPECT_FALSE(a->isDisabled());
    // Enabling p lifts only what came from p; b's own flag still holds.
    EXPECT_TRUE(b->isDisabled());
    p->hide();
    EXPECT_TRUE(a->isHidden() && b->isHidden());
    run("eq(table.concat(seen, ','), 'bfalse,afalse,pfalse', 'children before parents')");
    EXPECT_FALSE(p->hasState(Fw::InvalidState));
    // One bit of the mask is enough: b is disabled, and nothing here has turned on its checked
    // state.
    EXPECT_TRUE(b->hasState(Fw::WidgetState(Fw::DisabledState | Fw::CheckedState)));
}

TEST_F(UIWidgetTest, LockingRestoresEachChildsOwnFlag)
{
    UIWidgetPtr p = make("p"), a = make("a"), b = make("b"), c = make("c"), late = make("late");
    for(const UIWidgetPtr& w : {a, b, c})
        p->addChild(w);
    a->setEnabled(false);

    // Locking b disables its siblings and gives it the focus. Their own flags are kept aside, and
    // a's is already off.
    p->lockChild(b);
    EXPECT_TRUE(a->isDisabled() && !b->isDisabled() && c->isDisabled());
    EXPECT_EQ(p->getFocusedChild(), b);
    // A second lock goes on top of the first, so now b is shut out as well.
    c->lock();
    EXPECT_TRUE(b->isDisabled() && !c->isDisabled());
    // Ending the later lock brings back the one beneath it, with its focus, rather than freeing
    // everybody.
    c->unlock();
    EXPECT_TRUE(!b->isDisabled() && c->isDisabled() && a->isDisabled());
    EXPECT_EQ(p->getFocusedChild(), b);

    c->setEnabled(false); // during the lock: kept for the moment it ends
    p->addChild(late);
    p->unlockChild(b);
    EXPECT_TRUE(a->isDisabled()) << "disabled before the lock";
    EXPECT_FALSE(b->isDisabled());
    EXPECT_TRUE(c->isDisabled()) << "disabled during the lock";
    EXPECT_FALSE(late->isDisabled()) << "came during the lock";

    // A child taken out while locked out gets its own flag back.
    a->setEnabled(true);
    p->lockChild(b);
    EXPECT_TRUE(a->isDisabled());
    p->removeChild(a);
    // The widget's own flag and the effective state are separate, and both must be back after it
    // leaves the locked parent.
    EXPECT_TRUE(a->isExplicitlyEnabled() && !a->isDisabled());
    p->unlockChild(b);
    logged();
    p->lockChild(make("stranger"));
    EXPECT_TRUE(mentions(logged(), "cannot find child"));
}

// The id index against a plain search of the list, after every kind of tree and id change.
TEST_F(UIWidgetTest, IdLookupsFollowEveryTreeAndIdChange)
{
    const UIWidgetPtr p = make("p"), q = make("q");
    // The reference answer: the first child in list order that has the id.
    const auto firstById = [](const UIWidgetPtr& parent, const std::string& id) -> UIWidgetPtr {
        for(const UIWidgetPtr& w : parent->getChildren()) {
            if(w->getId() == id)
                return w;
        }
        return nullptr;
    };
    // Kept answers live across the steps, one per parent and id, and one asked of both parents in turn.
    std::map<std::pair<const UIWidget*, std::string>, UIChildIndex::KeptAnswer> kept;
    // Asked of p and then q in every round, so an answer kept from one parent must never pass for
    // the other's.
    UIChildIndex::KeptAnswer keptForBoth;
    const auto agree = [&](const char* step) {
        SCOPED_TRACE(step);
        for(const UIWidgetPtr& parent : {p, q}) {
            // Some of these ids belong to nobody at a given step, so misses are compared too,
            // including ones that later become hits.
            for(const char* id : {"a", "b", "c", "d", "x", "dup", "gone"}) {
                EXPECT_EQ(parent->getChildById(id), firstById(parent, id)) << parent->getId() << " " << id;
                EXPECT_EQ(parent->getKeptChildById(id, kept[{parent.get(), id}]), firstById(parent, id))
                    << "kept: " << parent->getId() << " " << id;
            }
            EXPECT_EQ(parent->getKeptChildById("dup", keptForBoth), firstById(parent, "dup"))
                << "kept from the other parent: " << parent->getId();
            for(const UIWidgetPtr& w : parent->getChildren()) {
                EXPECT_TRUE(parent->hasChild(w));
                EXPECT_EQ(parent->getChildByIndex(parent->getChildIndex(w)), w);
            }
        }
    };
    const UIWidgetPtr a = make("a", p), b = make("b", p), c = make("c", p), d = make("d", p);
    agree("added");
    b->setId("dup");
    d->setId("dup");
    agree("two children share an id");
    EXPECT_EQ(p->getChildById("dup"), b);
    // d now stands before b, so the shared id must switch to it although no id changed.
    p->moveChildToIndex(d, 1);
    agree("the later one moved first");
    EXPECT_EQ(p->getChildById("dup"), d);
    p->raiseChild(d);
    agree("raised");
    p->lowerChild(c);
    p->insertChild(2, make("x"));
    agree("lowered and inserted");
    b->setParent(q);
    agree("reparented");
    // b was the first holder in p. With it gone, the lookup has to fall to the next one.
    EXPECT_EQ(p->getChildById("dup"), d);
    EXPECT_EQ(q->getChildById("dup"), b);
    EXPECT_FALSE(p->hasChild(b));
    EXPECT_EQ(p->getChildIndex(b), -1);
    q->addChild(d);
    agree("added under another parent");
    EXPECT_EQ(q->getChildById("dup"), b) << "b came first";
    d->setId("gone");
    agree("renamed");
    p->removeChild(a);
    agree("removed");
    EXPECT_EQ(a->getParent(), nullptr);
    p->addChild(a);
    c->destroy();
    agree("destroyed");
    EXPECT_EQ(p->getChildById("c"), nullptr);
    q->destroyChildren();
    agree("children destroyed");
    EXPECT_EQ(q->getChildById("dup"), nullptr);
    // b is destroyed but still held here. Its rename must not reach the index of a parent it once
    // had.
    b->setId("a");
    EXPECT_EQ(p->getChildById("a"), a) << "a destroyed widget named after a child is not found";
}

// Enough children that ids collide in the index and removals have to close up runs of them.
TEST_F(UIWidgetTest, IdLookupsAmongManyChildrenSurviveRemovalsAndRenames)
{
    const UIWidgetPtr p = make("p");
    // Holds the children through their removal, so the same widgets can be put back later.
    std::vector<UIWidgetPtr> children;
    for(int i = 0; i < 400; ++i)
        children.push_back(make("c" + std::to_string(i), p));
    const auto agree = [&](const char* step) {
        SCOPED_TRACE(step);
        std::map<std::string, UIWidgetPtr> first;
        // emplace() keeps the entry already there, so a shared id maps to its first holder in list
        // order.
        for(const UIWidgetPtr& w : p->getChildren())
            first.emplace(w->getId(), w);
        // Runs past 399, so ids that never existed are looked up as well.
        for(int i = 0; i < 420; ++i) {
            for(const std::string& id : {"c" + std::to_string(i), "r" + std::to_string(i)}) {
                const auto it = first.find(id);
                ASSERT_EQ(p->getChildById(id), it == first.end() ? nullptr : it->second) << id;
            }
        }
    };
    agree("added");
    for(int i = 0; i < 400; i += 3)
        p->removeChild(children[i]);
    agree("every third removed");
    // 133 children end up on the ids r0 to r6, 19 on each.
    for(int i = 1; i < 400; i += 3)
        children[i]->setId("r" + std::to_string(i % 7));
    agree("renamed, many sharing seven ids");
    // Each goes in at position 1, so they end up in reverse, with 399 first and 0 last of the
    // group.
    for(int i = 0; i < 400; i += 3)
        p->insertChild(1, children[i]);
    agree("put back at the front");
    // Takes holders of the shared ids too, so their lookups must move on to the next survivor.
    for(int i = 0; i < 400; i += 2)
        children[i]->destroy();
    agree("every other destroyed");
}
