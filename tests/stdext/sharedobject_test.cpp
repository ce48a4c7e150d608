// Reference counting of shared objects through their smart pointer.
#include <gtest/gtest.h>

#include <unordered_set>

#include "stdext/sharedobject.h"

namespace {

// Checks that an object's embedded reference count follows each construction, copy, move,
// assignment, cast and reset of its smart pointers, and that the object dies exactly when the last
// one lets go. The helper types add one to a caller's counter in their destructors, so a test can
// see a deletion without touching the dead object. That counter must outlive the objects, which is
// why each test declares it first. Where a count is read through a raw pointer, some smart pointer
// still holds the object or the object is on the stack.
struct Tracked : stdext::shared_object {
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

struct Derived : Tracked {
    using Tracked::Tracked;
};

// Holds another object, so deleting one releases the next from inside its destructor.
struct Chain : stdext::shared_object {
    explicit Chain(int* deaths) : deaths(deaths) {}
    ~Chain() override { ++*deaths; }
    stdext::shared_object_ptr<Chain> next;
    int* deaths;
};

} // namespace

TEST(SharedObject, CountsFollowCopiesMovesAndResets)
{
    int deaths = 0;
    auto* raw = new Tracked(&deaths);
    // A new object starts at zero; the first smart pointer, not the allocation, brings it to one.
    EXPECT_EQ(raw->ref_count(), 0);
    {
        stdext::shared_object_ptr<Tracked> a(raw);
        EXPECT_EQ(a.use_count(), 1);
        stdext::shared_object_ptr<Tracked> b = a;
        EXPECT_EQ(raw->ref_count(), 2);
        EXPECT_EQ(a, b);

        // A move hands over b's reference, so the total stays at two, now held by a and c.
        stdext::shared_object_ptr<Tracked> c = std::move(b);
        EXPECT_FALSE(b);
        EXPECT_EQ(raw->ref_count(), 2);

        stdext::shared_object_ptr<Tracked> d;
        d = std::move(c);
        EXPECT_FALSE(c);
        EXPECT_EQ(raw->ref_count(), 2);

        d.reset();
        EXPECT_EQ(raw->ref_count(), 1);
        EXPECT_EQ(deaths, 0);
    }
    // Only a still held the object at the closing brace; b, c and d were already empty, so it is
    // deleted once.
    EXPECT_EQ(deaths, 1);
}

TEST(SharedObject, SelfAssignmentKeepsTheObject)
{
    int deaths = 0;
    stdext::shared_object_ptr<Tracked> p = stdext::make_shared_object<Tracked>(&deaths);
    // The alias names p itself, so source and target of the next two assignments are the same
    // pointer.
    auto& alias = p;
    p = alias;
    EXPECT_EQ(p.use_count(), 1);
    p = std::move(alias);
    EXPECT_TRUE(p);
    EXPECT_EQ(p.use_count(), 1);
    // Here the source is a raw pointer to the object p already holds with the only reference.
    // Letting go of the old object before taking the new one would drop the count to zero and
    // delete it in the middle of the assignment.
    p = p.get();
    EXPECT_EQ(p.use_count(), 1);
    EXPECT_EQ(deaths, 0);
}

// Two objects: X, which a keeper pointer holds throughout so its count can be read, and Y,
// held only by the pointers under test, so that its deletion shows when the last one lets go.
TEST(SharedObject, AssignmentsCountReleaseAndEmptyTheSource)
{
    enum Holds {
        None,
        X,
        Y
    };
    enum Op {
        SelfCopy,
        SelfMove,
        Copy,
        Move,
        ConvertingCopy,
        ConvertingMove
    };
    struct Case {
        const char* name;
        Op op;
        // Self assignments take target as their own source, so their rows give None for source.
        Holds target, source;
        Holds targetAfter;
        bool sourceNullAfter;
        // xCount includes the keeper's reference, so it is 1 even when no tested pointer holds X.
        int xCount, yCount; // yCount 0: Y is deleted (or was never made)
    };
    const Case cases[] = {
        {"self copy", SelfCopy, X, None, X, false, 2, 0},
        {"self copy of the last pointer", SelfCopy, Y, None, Y, false, 1, 1},
        {"self copy of null", SelfCopy, None, None, None, true, 1, 0},
        {"self move", SelfMove, X, None, X, false, 2, 0},
        {"self move of the last pointer", SelfMove, Y, None, Y, false, 1, 1},
        {"self move of null", SelfMove, None, None, None, true, 1, 0},
        {"copy over the last pointer", Copy, Y, X, X, false, 3, 0},
        {"copy of the same object", Copy, X, X, X, false, 3, 0},
        {"copy of null", Copy, X, None, None, true, 1, 0},
        {"copy into null", Copy, None, X, X, false, 3, 0},
        {"move over the last pointer", Move, Y, X, X, true, 2, 0},
        {"move of the same object", Move, X, X, X, true, 2, 0},
        {"move of the same last object", Move, Y, Y, Y, true, 1, 1},
        {"move of null", Move, X, None, None, true, 1, 0},
        {"move into null", Move, None, X, X, true, 2, 0},
        {"converting copy over the last pointer", ConvertingCopy, Y, X, X, false, 3, 0},
        {"converting copy of null", ConvertingCopy, X, None, None, true, 1, 0},
        {"converting move over the last pointer", ConvertingMove, Y, X, X, true, 2, 0},
        {"converting move of the same object", ConvertingMove, X, X, X, true, 2, 0},
        {"converting move of the same last object", ConvertingMove, Y, Y, Y, true, 1, 1},
        {"converting move of null", ConvertingMove, X, None, None, true, 1, 0},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int xDeaths = 0, yDeaths = 0;
        Derived* x = new Derived(&xDeaths);
        Derived* y = nullptr;
        // Y is made on first request, so rows that never name it keep y null. The variable is not
        // cleared when Y is deleted, which lets the later checks tell a deleted Y from one never
        // made; after deletion it may only be tested, not followed.
        auto object = [&](Holds h) -> Derived* {
            if(h == Y && !y)
                y = new Derived(&yDeaths);
            return h == X ? x : h == Y ? y : nullptr;
        };
        {
            stdext::shared_object_ptr<Tracked> keeper(x);
            stdext::shared_object_ptr<Tracked> target(object(c.target));
            stdext::shared_object_ptr<Tracked> source(object(c.source));
            // Both source pointers are filled in every row, and the one the operation did not use
            // is reset afterwards. In "move of the same last object", Y is held by target, source
            // and derived, a count of 3; the move leaves 2 and the reset of derived leaves 1, as
            // yCount says.
            stdext::shared_object_ptr<Derived> derived(object(c.source));
            auto& alias = target;
            switch(c.op) {
            case SelfCopy:
                target = alias;
                break;
            case SelfMove:
                target = std::move(alias);
                break;
            case Copy:
                target = source;
                break;
            case Move:
                target = std::move(source);
                break;
            case ConvertingCopy:
                target = derived;
                break;
            case ConvertingMove:
                target = std::move(derived);
                break;
            }
            // The other source pointer of the pair was not used: drop it before counting.
            if(c.op == Copy || c.op == Move)
                derived.reset();
            else if(c.op == ConvertingCopy || c.op == ConvertingMove)
                source.reset();

            EXPECT_EQ(target.get(), object(c.targetAfter));
            // In a self assignment the source is the target, so its state is read from there.
            const bool sourceNull = c.op == SelfCopy || c.op == SelfMove ? !target
                                    : c.op == Copy || c.op == Move       ? !source
                                                                         : !derived;
            EXPECT_EQ(sourceNull, c.sourceNullAfter);
            EXPECT_EQ(keeper.use_count(), c.xCount);
            // Y's own count can be read only while Y lives; with yCount 0 it is null or already
            // deleted.
            if(c.yCount > 0) {
                EXPECT_EQ(y->ref_count(), c.yCount);
            }
            // Checked while the pointers are still in scope, so Y must have died in the
            // assignment, not at the closing brace.
            EXPECT_EQ(yDeaths, y && c.yCount == 0 ? 1 : 0);
            EXPECT_EQ(xDeaths, 0);
        }
        // Nothing leaks: once every pointer is gone, each object has been deleted exactly once.
        EXPECT_EQ(xDeaths, 1);
        // One death for a Y that was made, whether in the assignment or at scope end; two would
        // mean a double release.
        EXPECT_EQ(yDeaths, y ? 1 : 0);
    }
}

TEST(SharedObject, ReassigningTheLastPointerDeletesBeforeReturning)
{
    int deaths = 0;
    stdext::shared_object_ptr<Tracked> p = stdext::make_shared_object<Tracked>(&deaths);
    // The second object exists before the assignment releases the first, so a count of exactly 1
    // afterwards means the old one went and the new one stayed.
    p = stdext::make_shared_object<Tracked>(&deaths);
    EXPECT_EQ(deaths, 1);
    p = nullptr;
    EXPECT_EQ(deaths, 2);

    stdext::shared_object_ptr<Tracked> empty;
    empty.reset();
    EXPECT_EQ(empty.use_count(), 0);
}

TEST(SharedObject, UnownedObjectIsNeverDeleted)
{
    int deaths = 0;
    {
        Tracked onStack(&deaths);
        EXPECT_EQ(onStack.ref_count(), 0);
        // The copy takes over the deaths pointer as well, so both destructors add to the same
        // counter and the total is 2.
        Tracked copy = onStack;
        EXPECT_EQ(copy.ref_count(), 0);
    }
    EXPECT_EQ(deaths, 2);
}

TEST(SharedObject, CastsShareTheObject)
{
    int deaths = 0;
    stdext::shared_object_ptr<Tracked> base = stdext::make_shared_object<Derived>(&deaths);
    stdext::shared_object_ptr<Derived> derived = stdext::dynamic_pointer_cast<Derived>(base);
    ASSERT_TRUE(derived);
    EXPECT_EQ(base.use_count(), 2);
    // The pointer made by this cast is a temporary; its reference is gone at the end of the
    // statement, so the count is 2 again before the upcast below.
    EXPECT_EQ(stdext::static_pointer_cast<Derived>(base).get(), derived.get());

    stdext::shared_object_ptr<Tracked> plain = stdext::make_shared_object<Tracked>(&deaths);
    // A failed dynamic cast yields an empty pointer and takes no reference, so plain still counts
    // 1.
    EXPECT_FALSE(stdext::dynamic_pointer_cast<Derived>(plain));
    EXPECT_EQ(plain.use_count(), 1);

    stdext::shared_object_ptr<stdext::shared_object> upcast = derived;
    EXPECT_EQ(base.use_count(), 3);

    // The second base is a duplicate of the first, because hashing and equality go by the object
    // held, leaving base and plain.
    std::unordered_set<stdext::shared_object_ptr<Tracked>> set{base, plain, base};
    EXPECT_EQ(set.size(), 2u);
}

TEST(SharedObject, ReleaseCascadesThroughMembers)
{
    int deaths = 0;
    stdext::shared_object_ptr<Chain> head = stdext::make_shared_object<Chain>(&deaths);
    stdext::shared_object_ptr<Chain> node = head;
    for(int i = 0; i < 1000; ++i) {
        node->next = stdext::make_shared_object<Chain>(&deaths);
        // Stepping forward drops node's reference to the current link, but head or the previous
        // link's next still holds it, so nothing dies while the chain is built.
        node = node->next;
    }
    // node still refers to the last link. It has to let go first, or clearing head would delete
    // only 1000 of the 1001 objects.
    node = nullptr;
    // Releasing the first link sets off all the other deletions, and they finish before this
    // assignment returns.
    head = nullptr;
    EXPECT_EQ(deaths, 1001);
}

TEST(SharedObject, PointerIsOneRawPointerWide)
{
    // The count lives in the object itself, so the pointer needs no second word for a control
    // block.
    EXPECT_EQ(sizeof(stdext::shared_object_ptr<Tracked>), sizeof(void*));
}
