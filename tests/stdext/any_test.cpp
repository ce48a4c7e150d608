// Type-erased values and the attribute maps built on them.
#include <gtest/gtest.h>

#include <string>

#include "stdext/any.h"
#include "stdext/dynamicattributemap.h"
#include "stdext/packedany.h"
#include "stdext/packedattributemap.h"

namespace {

// Checks who owns what when type-erased values are copied, replaced and moved, first on single
// values and then in the two maps that store them by key. Each test builds its own objects, so no
// state passes from one to the next. A copy has to outlive changes to its source, and a key that
// was never set has to read as the default of the requested type. Position is trivial but larger
// than the integers expected inline, so it takes the path of held values.
struct Position {
    int32_t x, y;
    int16_t z;
};

} // namespace

TEST(Any, CopiesCloneAndAssignmentsReplace)
{
    stdext::any a = std::string("text");
    stdext::any b = a;
    EXPECT_EQ(stdext::any_cast<std::string>(b), "text");
    EXPECT_EQ(b.type(), typeid(std::string));
    // Changes the type as well as the value. That b still reads "text" afterwards shows that it
    // owns a clone.
    a = 42;
    EXPECT_EQ(stdext::any_cast<int>(a), 42);
    EXPECT_EQ(stdext::any_cast<std::string>(b), "text");
    // a is read after the move on purpose: being empty afterwards is part of the contract.
    b = std::move(a);
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(stdext::any_cast<int>(b), 42);
    EXPECT_EQ(stdext::any().type(), typeid(void));
}

TEST(PackedAny, SmallTrivialValuesLiveInline)
{
    EXPECT_TRUE(stdext::packed_any(uint8_t(7)).is_inline_value());
    EXPECT_TRUE(stdext::packed_any(uint16_t(7)).is_inline_value());
    EXPECT_TRUE(stdext::packed_any(int32_t(-7)).is_inline_value());
    EXPECT_FALSE(stdext::packed_any(std::string("x")).is_inline_value());
    EXPECT_FALSE(stdext::packed_any(Position{1, 2, 3}).is_inline_value());

    stdext::packed_any v(int32_t(-123456));
    stdext::packed_any copy = v;
    EXPECT_EQ(copy.get<int32_t>(), -123456);

    stdext::packed_any text(std::string("a long text that is not in any small buffer"));
    stdext::packed_any textCopy = text;
    // Drops the string held by text. If textCopy shared that storage, the read below would touch a
    // destroyed string.
    text = uint16_t(5);
    EXPECT_EQ(text.get<uint16_t>(), 5);
    EXPECT_EQ(textCopy.get<std::string>(), "a long text that is not in any small buffer");

    stdext::packed_any pos(Position{10, -20, 7});
    const Position p = stdext::packed_any(pos).get<Position>();
    EXPECT_EQ(p.x, 10);
    EXPECT_EQ(p.y, -20);
    EXPECT_EQ(p.z, 7);
    EXPECT_TRUE(stdext::packed_any().empty());
}

TEST(PackedAttributeMap, EntriesArePackedAndGrowByOne)
{
    // Ten is no multiple of four, so an entry is aligned to two bytes at most, and wider members
    // can lie at unaligned addresses.
    EXPECT_EQ(sizeof(stdext::packed_attribute_map::entry), 10u);
    stdext::packed_attribute_map map;
    map.set<uint16_t>(3, 300);
    map.set<uint16_t>(3, 301);
    EXPECT_EQ(map.size(), 1);
    EXPECT_EQ(map.get<uint16_t>(3), 301);

    map.set<std::string>(9, "name");
    map.set<uint8_t>(1, 200);
    ASSERT_EQ(map.size(), 3);
    // Entries keep the order in which their keys were first set.
    const uint8_t expected[] = {3, 9, 1};
    int i = 0;
    for(const auto& e : map)
        EXPECT_EQ(e.key, expected[i++]);

    EXPECT_EQ(map.get<int32_t>(77), 0);
    EXPECT_EQ(map.get<std::string>(77), "");
    EXPECT_FALSE(map.has(77));
    EXPECT_TRUE(map.has(9));
}

TEST(PackedAttributeMap, ReplacingBetweenHolderAndInlineValues)
{
    stdext::packed_attribute_map map;
    map.set<std::string>(1, std::string(100, 'x'));
    // Goes from a held string to an inline integer and back, so both directions of replacement run
    // on one key.
    map.set<int32_t>(1, 5);
    EXPECT_EQ(map.get<int32_t>(1), 5);
    map.set<std::string>(1, "again");
    EXPECT_EQ(map.get<std::string>(1), "again");

    map.set<Position>(2, Position{1, 2, 3});
    stdext::packed_attribute_map copy = map;
    map.set<std::string>(1, "changed");
    EXPECT_EQ(copy.get<std::string>(1), "again");
    EXPECT_EQ(copy.get<Position>(2).y, 2);
    stdext::packed_attribute_map moved = std::move(copy);
    EXPECT_EQ(moved.size(), 2);
    EXPECT_EQ(copy.size(), 0);
    // The target was emptied by the move above and has to be usable again.
    copy = moved;
    EXPECT_EQ(copy.get<std::string>(1), "again");
}

TEST(PackedAttributeMap, HoldsAtMost255Keys)
{
    stdext::packed_attribute_map map;
    for(int key = 0; key < 255; ++key)
        map.set<int32_t>(static_cast<uint8_t>(key), key * 3);
    EXPECT_EQ(map.size(), 255);
    EXPECT_EQ(map.get<int32_t>(254), 762);
    // A full map still accepts a new value for a key it has; only the unused key 255 throws, and
    // the size stays 255.
    map.set<int32_t>(0, -1);
    EXPECT_EQ(map.get<int32_t>(0), -1);
    EXPECT_THROW(map.set<int32_t>(255, 1), stdext::exception);
    EXPECT_EQ(map.size(), 255);
}

TEST(DynamicAttributeMap, GrowsToTheKeyAndReadsDefaults)
{
    stdext::dynamic_attribute_map map;
    map.set<std::string>(10, "ten");
    // Slots run from 0 to the highest key set, so key 10 makes 11. Reading key 200 below must not
    // add any.
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(map.get<int>(3), 0);
    EXPECT_EQ(map.get<std::string>(3), "");
    EXPECT_EQ(map.get<std::string>(200), "");
    EXPECT_FALSE(map.has(3));
    EXPECT_EQ(map.get<std::string>(10), "ten");
    map.set<int>(10, 4);
    EXPECT_EQ(map.get<int>(10), 4);
    map.set<bool>(0, true);
    EXPECT_TRUE(map.get<bool>(0));
    EXPECT_EQ(map.size(), 11u);
}
