// The script form of positions, through functions bound as any registrar binds them.
#include "scriptapi/worldvaluecasts.h"

#include "lua/luatestfixture.h"
#include "scriptapi/bindingtable.h"

#include <sstream>

// Passes positions between Lua and C++ through small bound functions and checks how tables are
// read, what is refused and how the invalid position travels. echoPosition covers both directions
// in one call, its argument being read from a table and its result written to one.
class PositionScriptTest : public LuaTest {
protected:
    void SetUp() override
    {
        LuaTest::SetUp();
        bindGlobals({
            {"echoPosition", [](const Position& position) { return position; }},
            {"invalidPosition", [] { return Position(); }},
            {"positionText",
             [](const Position& position) {
                 std::ostringstream text;
                 text << position;
                 return text.str();
             }},
        });
    }
};

TEST_F(PositionScriptTest, TablesReadAsIntegers)
{
    // Fractions are cut, so 2.9 gives 2, and a numeric text counts as its number, while other text
    // and missing fields give 0. z is kept in 16 signed bits: 65536 + 9 wraps to 9 and 65535
    // becomes -1, but x and y hold 65534 as it is. Array entries are not looked at.
    run(R"(
        local cases = {
            { {x = 1, y = 2}, {x = 1, y = 2, z = 0} },
            { {x = 100, y = 200, z = 7}, {x = 100, y = 200, z = 7} },
            { {x = '12', y = 2.9, z = 'high'}, {x = 12, y = 2, z = 0} },
            { {}, {x = 0, y = 0, z = 0} },
            { {x = -3, y = 65534, z = 65536 + 9}, {x = -3, y = 65534, z = 9} },
            { {x = 1, y = 1, z = 65535}, {x = 1, y = 1, z = -1} },
            { {1, 2, 3}, {x = 0, y = 0, z = 0} },
        }
        for i, c in ipairs(cases) do
            eq(echoPosition(c[1]), c[2], 'case ' .. i)
        end
        eq(positionText({x = 1, y = 2, z = 3}), '1 2 3', 'text form')
    )");
}

TEST_F(PositionScriptTest, OnlyTablesConvert)
{
    // A missing argument is reported like an explicit nil. The plain find at position 1 makes sure
    // that the call error comes first and wraps the cast error.
    run(R"(
        local cases = {
            { function() return echoPosition(nil) end, 'nil' },
            { function() return echoPosition() end, 'nil' },
            { function() return echoPosition('1 2 3') end, 'string' },
            { function() return echoPosition(5) end, 'number' },
            { function() return echoPosition(true) end, 'boolean' },
        }
        for _, c in ipairs(cases) do
            local err = raises(c[1], 'C++ call failed: ',
                               "attempt to cast a '" .. c[2] .. "' lua value to 'class Position'")
            check(err:find('C++ call failed: ', 1, true) == 1, 'the call error holds the cast error: ' .. err)
        end
    )");
}

TEST_F(PositionScriptTest, TheInvalidPositionIsNil)
{
    // select counts the results, which tells one nil from no result at all. All three coordinates
    // must match for nil: with z = 254 in place of 255 the table comes back.
    run(R"(
        eq(invalidPosition(), nil, 'result')
        eq(select('#', invalidPosition()), 1, 'one result')
        eq(echoPosition({x = 65535, y = 65535, z = 255}), nil, 'read back')
        eq(echoPosition({x = 65535, y = 65535, z = 254}), {x = 65535, y = 65535, z = 254}, 'one off')
    )");
}
