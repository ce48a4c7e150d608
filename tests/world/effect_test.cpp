// Effects and missiles: ids, phases, flights and their timed removal; angles and directions between positions.
#include <gtest/gtest.h>

#include <cmath>

#include "support/thingsfixture.h"
#include "world/direction.h"
#include "world/effect.h"
#include "world/missile.h"

using namespace qvtest;

namespace {

// Builds a small thing file of 33 effects and one missile, then checks ids, phases and flights
// against a test clock the tests move by hand. Removal is a dispatcher event, so the removal tests
// move the clock and poll, and watch the use count to see the event let go. The phase test moves
// the clock without polling, so no removal runs between its readings. The Direction tests at the
// end need neither the file nor the clock.
class EffectTest : public ThingsTest {
protected:
    void SetUp() override
    {
        ThingsTest::SetUp();
        DatBuilder dat;
        dat.items = {entryWith({})};
        // Effect 1 has 4 phases, 2 one, 33 two; missile 1 has the 3 x 3 direction patterns.
        dat.effects.assign(33, entryWith({}));
        // Ids count from 1, so index 0 is effect 1 and index 32 is effect 33.
        dat.effects[0] = entryWith({}, 1, 1, 1, 4);
        dat.effects[32] = entryWith({}, 1, 1, 1, 2);
        dat.missiles = {entryWith({}, 3, 3)};
        ASSERT_TRUE(loadDat(dat));
    }

    // Polls the dispatcher after ms more milliseconds.
    void after(int ms)
    {
        // The clock must move before the poll, or an event due within these ms would stay queued
        // until the next call.
        time.nextFrame(ms);
        g_dispatcher.poll();
    }
};

} // namespace

TEST_F(EffectTest, IdsInRangeLowSixteenBits)
{
    // An id is cut to 16 bits before the range check: 65537 becomes 1 and is kept, 65570 becomes
    // 34, one past the last effect, and gives 0. Id 2 is a valid effect but no missile, since the
    // file has a single missile.
    const struct {
        uint32_t id;
        uint32_t effect, missile;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 0}, {33, 33, 0}, {34, 0, 0}, {65536 + 1, 1, 1}, {65536 + 34, 0, 0}};
    for(const auto& c : cases) {
        const EffectPtr effect(new Effect);
        const MissilePtr missile(new Missile);
        effect->setId(c.id);
        missile->setId(c.id);
        EXPECT_EQ(effect->getId(), c.effect) << c.id;
        EXPECT_EQ(missile->getId(), c.missile) << c.id;
    }
    // The id was in range when it was set, so the check in setId cannot help once a shorter file
    // is loaded. The type lookup has to check again and fall back to the null type.
    const EffectPtr beyond(new Effect);
    beyond->setId(33);
    DatBuilder smaller;
    smaller.effects = {entryWith({})};
    ASSERT_TRUE(loadDat(smaller));
    EXPECT_EQ(beyond->rawGetThingType(), g_things.getNullThingType().get()) << "a smaller file leaves it past the end";
    EXPECT_EQ(beyond->currentPhase(true), 0);
}

TEST_F(EffectTest, RemovalDueAtPhasesTimesPhaseDuration)
{
    // The cases give 75 ms a phase, but 300 ms for effect 33: 4 x 75 = 300, 1 x 75 = 75 and 2 x
    // 300 = 600 ms.
    const struct {
        uint32_t id;
        int due;
    } cases[] = {{1, 4 * 75}, {2, 75}, {33, 2 * 300}};
    for(const auto& c : cases) {
        const EffectPtr effect(new Effect);
        effect->setId(c.id);
        // Taken before onAppear, so the one extra reference seen later can only be that of the
        // pending removal.
        const int held = effect->getUseCount();
        effect->onAppear();
        EXPECT_EQ(effect->getUseCount(), held + 1) << "the removal holds it";
        after(c.due - 1);
        EXPECT_EQ(effect->getUseCount(), held + 1) << "effect " << c.id << " before its time";
        after(1);
        EXPECT_EQ(effect->getUseCount(), held) << "effect " << c.id << " removed at " << c.due << " ms";
    }
}

TEST_F(EffectTest, PhaseByElapsedTimeHoldsTheLast)
{
    const EffectPtr effect(new Effect);
    effect->setId(1);
    effect->onAppear();
    // The advances add up: at 74 ms the phase is 0, at 75 it is 1, at 225 it is 225 / 75 = 3. At
    // 1225 ms the division would give 16, but the phase stops at the last of the four.
    const struct {
        int advance;
        int phase;
    } steps[] = {{0, 0}, {74, 0}, {1, 1}, {150, 3}, {1000, 3}};
    for(const auto& s : steps) {
        time.nextFrame(s.advance);
        EXPECT_EQ(effect->currentPhase(true), s.phase);
    }
    // Without animation the phase is 0, whatever time has passed.
    EXPECT_EQ(effect->currentPhase(false), 0);

    const EffectPtr slow(new Effect);
    slow->setId(33);
    slow->onAppear();
    time.nextFrame(299);
    EXPECT_EQ(slow->currentPhase(true), 0);
    time.nextFrame(1);
    EXPECT_EQ(slow->currentPhase(true), 1);
}

TEST_F(EffectTest, MissilePaths)
{
    // A flight lasts 150 ms times the square root of the distance in tiles, so one diagonal step
    // takes 150 x sqrt(1.414), about 178 ms. The delta is 32 pixels a tile. A change of floor
    // alone counts as no distance: East, 0 ms. In the longest flight the product starts with 2.0f
    // to stay in floating point, as 65535 x 65535 does not fit a 32-bit int.
    const struct {
        Position from, to;
        Qvc::Direction direction;
        float duration;
        Point delta;
    } cases[] = {
        {{100, 100, 7}, {103, 100, 7}, Qvc::East, 150 * std::sqrt(3.0f), {96, 0}},
        {{100, 100, 7}, {99, 99, 7}, Qvc::NorthWest, 150 * std::sqrt(std::sqrt(2.0f)), {-32, -32}},
        {{100, 100, 7}, {100, 100, 6}, Qvc::East, 0, {0, 0}},
        {{100, 100, 7}, {100, 98, 7}, Qvc::North, 150 * std::sqrt(2.0f), {0, -64}},
        {{100, 100, 7}, {99, 101, 7}, Qvc::SouthWest, 150 * std::sqrt(std::sqrt(2.0f)), {-32, 32}},
        {{0, 0, 7},
         {65535, 65535, 7},
         Qvc::SouthEast,
         150 * std::sqrt(std::sqrt(2.0f * 65535 * 65535)),
         {65535 * 32, 65535 * 32}},
    };
    for(const auto& c : cases) {
        const MissilePtr missile(new Missile);
        missile->setId(1);
        missile->setPath(c.from, c.to);
        EXPECT_EQ(missile->getDirection(), c.direction) << c.to;
        // The tolerance grows with the duration and is zero for the flight of 0 ms, which must
        // match exactly.
        EXPECT_NEAR(missile->getDuration(), c.duration, c.duration * 1e-5) << c.to;
        EXPECT_EQ(missile->getDelta(), c.delta) << c.to;
        EXPECT_EQ(missile->getPosition(), c.from);
    }
    EXPECT_NEAR(150 * std::sqrt(3.0f), 259.8f, 0.05f);
}

TEST_F(EffectTest, MissileFlightAndRemoval)
{
    const MissilePtr missile(new Missile);
    missile->setId(1);
    const int held = missile->getUseCount();
    missile->setPath(Position(100, 100, 7), Position(103, 100, 7));
    EXPECT_EQ(missile->currentOffset(1.0f), Point(0, 0));
    after(129);
    EXPECT_EQ(missile->currentOffset(1.0f), Point(47, 0)) << "trunc(96 x 129 / 259.8)";
    // Twice 47, not trunc(95.3) = 95: the offset is cut to whole pixels first and scaled
    // afterwards.
    EXPECT_EQ(missile->currentOffset(2.0f), Point(94, 0));
    after(129);
    EXPECT_EQ(missile->getUseCount(), held + 1);
    // The 259.8 ms are cut to 259 for the removal: still held at 129 + 129 = 258, let go one
    // millisecond later.
    after(1);
    EXPECT_EQ(missile->getUseCount(), held) << "removed after 259 ms";

    const MissilePtr landed(new Missile);
    landed->setId(1);
    // Start and end are the same, so elapsed time over duration would be 0 / 0; the offset must
    // come out as zero all the same.
    landed->setPath(Position(5, 5, 7), Position(5, 5, 7));
    EXPECT_EQ(landed->getDuration(), 0.0f);
    EXPECT_EQ(landed->currentOffset(1.0f), Point(0, 0)) << "a flight of 0 ms is at its end";
    // The removal is due at once but still waits for a poll; afterwards only the local pointer
    // holds the missile.
    after(0);
    EXPECT_EQ(landed->getUseCount(), 1);
}

TEST(Direction, AnglesBetweenPositions)
{
    // y grows downwards, so a smaller y is north and gives a positive angle. Angles below zero get
    // a full turn added: south is -pi/2 + 2 pi = 3 pi/2. The same x and y give -1, whatever the
    // floor, and count as East.
    const float pi = 3.14159265f;
    const struct {
        Position from, to;
        float angle;
        Qvc::Direction direction;
    } cases[] = {
        {{100, 100, 7}, {100, 100, 7}, -1.0f, Qvc::East},
        {{100, 100, 7}, {100, 100, 3}, -1.0f, Qvc::East},
        {{100, 100, 7}, {101, 99, 7}, static_cast<float>(std::atan2(1.0, 1.0)), Qvc::NorthEast},
        {{100, 100, 7}, {105, 100, 7}, 0.0f, Qvc::East},
        {{100, 100, 7}, {100, 90, 7}, pi / 2, Qvc::North},
        {{100, 100, 7}, {90, 100, 7}, pi, Qvc::West},
        {{100, 100, 7}, {100, 101, 7}, static_cast<float>(std::atan2(-1.0, 0.0)) + 6.2831855f, Qvc::South},
        {{100, 100, 7}, {101, 101, 7}, static_cast<float>(std::atan2(-1.0, 1.0)) + 6.2831855f, Qvc::SouthEast},
    };
    for(const auto& c : cases) {
        EXPECT_FLOAT_EQ(getAngleFromPos(c.from, c.to), c.angle) << c.to;
        EXPECT_EQ(getDirectionFromPos(c.from, c.to), c.direction) << c.to;
    }
    // An exact comparison, where EXPECT_FLOAT_EQ above would let a few units in the last place
    // pass.
    EXPECT_EQ(getAngleFromPos(Position(100, 100, 7), Position(101, 99, 7)), static_cast<float>(M_PI / 4));
}

TEST(Direction, EachSectorHoldsItsLowerBound)
{
    // Sectors are 45 degrees wide and centred on their direction, so NorthEast runs from 22.5 up
    // to, but not including, 67.5. East lies on both sides of zero and also takes -57.29578, which
    // is -1 radian, the angle between equal positions. NaN falls in no sector and gives
    // InvalidDirection.
    const struct {
        float degrees;
        Qvc::Direction direction;
    } cases[] = {
        {0.0f, Qvc::East},        {22.4999f, Qvc::East},
        {22.5f, Qvc::NorthEast},  {67.5f, Qvc::North},
        {112.5f, Qvc::NorthWest}, {157.5f, Qvc::West},
        {202.5f, Qvc::SouthWest}, {247.5f, Qvc::South},
        {292.5f, Qvc::SouthEast}, {337.4999f, Qvc::SouthEast},
        {337.5f, Qvc::East},      {360.0f, Qvc::East},
        {-57.29578f, Qvc::East},  {std::nanf(""), Qvc::InvalidDirection},
    };
    for(const auto& c : cases)
        EXPECT_EQ(getDirectionFromDegrees(c.degrees), c.direction) << c.degrees;
}
