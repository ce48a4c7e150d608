// Layout updates: refused while disabled, deferred once while running, and moved whole by setLayout.
#include "ui/uilayout.h"

#include "support/widgetfixture.h"

namespace {

using LayoutTest = qvtest::WidgetTest;

// Records what the widget side asks of it; a pass may ask for another pass from inside.
class RecordingLayout : public UILayout {
public:
    using UILayout::UILayout;
    void addWidget(const UIWidgetPtr& widget) override { added += widget->getId() + " "; }
    void removeWidget(const UIWidgetPtr& widget) override { removed += widget->getId() + " "; }
    // When reenter is set, the pass asks for another one while it is still running. The base class
    // has to defer that request; running it at once would recurse without end.
    bool internalUpdate() override
    {
        ++passes;
        if(reenter)
            update();
        return false;
    }
    // Ids in the order of the calls, each followed by a space, so one comparison checks both which
    // children moved and their order.
    std::string added;
    std::string removed;
    int passes = 0;
    bool reenter = false;
};

using RecordingLayoutPtr = stdext::shared_object_ptr<RecordingLayout>;

} // namespace

TEST_F(LayoutTest, UpdatesAreRefusedDeferredAndCoalesced)
{
    const UIWidgetPtr parent = make("parent");
    const RecordingLayoutPtr layout(new RecordingLayout(parent));
    // Counts on the script side, separately from the C++ counter, so the two can be compared after
    // the poll.
    run("passes = 0 widget('parent').onLayoutUpdate = function() passes = passes + 1 end");

    layout->disableUpdates();
    layout->disableUpdates();
    layout->update();
    layout->enableUpdates();
    layout->update();
    EXPECT_EQ(layout->passes, 0) << "two disables need two enables";
    layout->enableUpdates();
    // The count is already zero here. If this call took it to -1, the disable below would only
    // bring it back to 0 and updates would still be on.
    layout->enableUpdates();
    layout->disableUpdates();
    EXPECT_TRUE(layout->isUpdateDisabled()) << "the count never goes below zero";
    layout->enableUpdates();

    layout->reenter = true;
    layout->update();
    // Cleared before the poll, since otherwise the deferred pass would ask for yet another one.
    layout->reenter = false;
    layout->updateLater();
    layout->updateLater();
    EXPECT_EQ(layout->passes, 1) << "the nested request waits";
    g_dispatcher.poll();
    EXPECT_EQ(layout->passes, 2) << "one deferred pass for the nested request and both later ones";
    run("eq(passes, 2, 'onLayoutUpdate after each pass')");

    // Without a parent, both the direct and the deferred request must come to nothing, so the
    // counter stays at 2.
    layout->setParent(nullptr);
    layout->update();
    layout->updateLater();
    g_dispatcher.poll();
    EXPECT_EQ(layout->passes, 2) << "no parent, no pass";
}

TEST_F(LayoutTest, SetLayoutMovesTheChildrenInOrder)
{
    const UIWidgetPtr parent = make("parent");
    const RecordingLayoutPtr first(new RecordingLayout(nullptr));
    parent->setLayout(first);
    make("a", parent);
    make("b", parent);
    // Adding the children may have run passes, so the count restarts here and covers the layout
    // swap alone.
    first->passes = 0;

    const RecordingLayoutPtr second(new RecordingLayout(nullptr));
    parent->setLayout(second);
    EXPECT_EQ(first->removed, "a b ");
    EXPECT_EQ(second->added, "a b ");
    EXPECT_EQ(first->passes, 0) << "the old layout has no parent left to update";
    EXPECT_EQ(second->passes, 0) << "the new layout gets no update of its own";
    EXPECT_EQ(first->getParentWidget(), nullptr);
    EXPECT_EQ(second->getParentWidget(), parent);

    parent->setLayout(second);
    EXPECT_EQ(second->getParentWidget(), parent) << "setting the same layout again keeps it";
    EXPECT_EQ(parent->getLayout(), second);

    const UIWidgetPtr other = make("other");
    // Empties the log, so the count below covers the refused call alone.
    logged();
    other->setLayout(second);
    EXPECT_EQ(count(logged(), "attempt to set a layout that widget 'parent' still uses"), 1);
    EXPECT_EQ(other->getLayout(), nullptr);
    // A layout in use elsewhere is refused with a logged error, but a null layout throws.
    EXPECT_THROW(other->setLayout(nullptr), stdext::exception);
}
