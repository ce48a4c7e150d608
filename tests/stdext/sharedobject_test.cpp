// Reference counting of shared objects through their smart pointer.
#include <gtest/gtest.h>

#include <unordered_set>

#include "stdext/sharedobject.h"

namespace {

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
    EXPECT_EQ(raw->ref_count(), 0);
    {
        stdext::shared_object_ptr<Tracked> a(raw);
        EXPECT_EQ(a.use_count(), 1);
        stdext::shared_object_ptr<Tracked> b = a;
        EXPECT_EQ(raw->ref_count(), 2);
        EXPECT_EQ(a, b);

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
    EXPECT_EQ(deaths, 1);
}

TEST(SharedObject, SelfAssignmentKeepsTheObject)
{
    int deaths = 0;
    stdext::shared_object_ptr<Tracked> p = stdext::make_shared_object<Tracked>(&deaths);
    auto& alias = p;
    p = alias;
    EXPECT_EQ(p.use_count(), 1);
    p = std::move(alias);
    EXPECT_TRUE(p);
    EXPECT_EQ(p.use_count(), 1);
    p = p.get();
    EXPECT_EQ(p.use_count(), 1);
    EXPECT_EQ(deaths, 0);
}

TEST(SharedObject, ReassigningTheLastPointerDeletesBeforeReturning)
{
    int deaths = 0;
    stdext::shared_object_ptr<Tracked> p = stdext::make_shared_object<Tracked>(&deaths);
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
    EXPECT_EQ(stdext::static_pointer_cast<Derived>(base).get(), derived.get());

    stdext::shared_object_ptr<Tracked> plain = stdext::make_shared_object<Tracked>(&deaths);
    EXPECT_FALSE(stdext::dynamic_pointer_cast<Derived>(plain));
    EXPECT_EQ(plain.use_count(), 1);

    stdext::shared_object_ptr<stdext::shared_object> upcast = derived;
    EXPECT_EQ(base.use_count(), 3);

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
        node = node->next;
    }
    node = nullptr;
    head = nullptr;
    EXPECT_EQ(deaths, 1001);
}

TEST(SharedObject, PointerIsOneRawPointerWide)
{
    EXPECT_EQ(sizeof(stdext::shared_object_ptr<Tracked>), sizeof(void*));
}
