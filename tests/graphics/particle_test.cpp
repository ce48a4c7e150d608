// One particle's steps from a type read from markup: colour between its stops, size at its whole-pixel rate, motion.
#include "graphics/particle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/particletype.h"
#include "markup/qvmldocument.h"

namespace {

// Runs the real parser and loader on a one-node document, so keys must be lines indented by two
// spaces, each ending in a newline. Empty keys give a type with its defaults. Exceptions from
// parsing or loading pass to the caller, which the tests of bad keys rely on.
ParticleTypePtr typeFrom(const std::string& keys)
{
    std::istringstream in("Particle\n" + keys);
    QVMLDocumentPtr doc = QVMLDocument::parse(in, "type.qvps");
    ParticleTypePtr type(new ParticleType);
    type->load(doc->children().front());
    return type;
}

// Takes the duration second, while the constructor takes it last; the defaults leave the particle
// at rest at the origin.
ParticlePtr particleOf(const ParticleTypePtr& type, float duration, PointF position = PointF(),
                       PointF velocity = PointF(), PointF acceleration = PointF())
{
    return ParticlePtr(new Particle(type, position, velocity, acceleration, duration));
}

// The bounds are exact while the comparison has a tolerance, so a channel at 1.000001 fails even
// though it is near enough to 1.
void expectColor(const Color& actual, const Color& expected, const std::string& what)
{
    // The first element names std::pair and fixes the list's type; the other braces are converted
    // to it.
    for(auto [a, e] : {std::pair{actual.r(), expected.r()},
                       {actual.g(), expected.g()},
                       {actual.b(), expected.b()},
                       {actual.a(), expected.a()}}) {
        EXPECT_FALSE(std::isnan(a)) << what;
        EXPECT_GE(a, 0.0f) << what;
        EXPECT_LE(a, 1.0f) << what;
        EXPECT_NEAR(a, e, 1e-5) << what;
    }
}

TEST(Particle, ColourMovesBetweenItsStopsOverTheLifetime)
{
    const Color red(1.0f, 0.0f, 0.0f), green(0.0f, 1.0f, 0.0f), blue(0.0f, 0.0f, 1.0f);
    const Color halfway(0.5f, 0.0f, 0.5f);
    struct Case {
        const char* what;
        std::string keys;
        float duration;
        float step;
        // The colour after each update.
        std::vector<Color> colors;
    };
    // An update picks the colour from the time elapsed before its own step is added, so the first
    // entry is the colour at time 0. In the first case, with duration 2 and step 0.5, the updates
    // see 0, 0.25, 0.5 and 0.75 of the life: red, midway to the stop at 0.5, then blue twice.
    const Case cases[] = {
        {"halfway at a quarter of the life, blue once the second stop is reached",
         "  colors: red blue\n  colors-stops: 0 0.5\n",
         2,
         0.5f,
         {red, halfway, blue, blue}},
        {"several stops passed in one update land on the right pair",
         "  colors: red green blue\n  colors-stops: 0 0.1 0.2\n",
         2,
         0.5f,
         {red, blue, blue}},
        {"equal stops: no division by zero",
         "  colors: red blue\n  colors-stops: 0.5 0.5\n",
         1,
         0.25f,
         {red, red, blue}},
        {"before the first stop the first colour holds",
         "  colors: red blue\n  colors-stops: 0.5 1\n",
         1,
         0.25f,
         {red, red, red, halfway}},
        {"a negative duration stays on the first colour",
         "  colors: red blue\n  colors-stops: 0 0.5\n",
         -1,
         0.5f,
         {red, red, red}},
        {"a markup list of colours",
         "  colors: [red, blue]\n  colors-stops: [0, 0.5]\n",
         2,
         0.5f,
         {red, halfway, blue}},
        {"no colours: translucent white",
         "",
         1,
         0.25f,
         {Color(1.0f, 1.0f, 1.0f, 128 / 255.0f), Color(1.0f, 1.0f, 1.0f, 128 / 255.0f)}},
    };
    for(const Case& c : cases) {
        ParticlePtr particle = particleOf(typeFrom(c.keys), c.duration);
        for(std::size_t i = 0; i < c.colors.size(); ++i) {
            particle->update(c.step);
            expectColor(particle->getColor(), c.colors[i], std::string(c.what) + ", update " + std::to_string(i));
        }
        // Four steps of 0.25 use up a life of 1 exactly, yet the particle is not finished: that is
        // noticed by the update after.
        EXPECT_FALSE(particle->hasFinished()) << c.what;
    }
}

// Too few stops and too few colours must both be refused while the type loads, before any particle
// could index one list by the other.
TEST(Particle, ColoursAndStopsMustPair)
{
    for(const char* keys : {"  colors: red blue\n  colors-stops: 0\n", "  colors: red\n  colors-stops: 0 1\n"}) {
        try {
            typeFrom(keys);
            ADD_FAILURE() << keys;
        } catch(const stdext::exception& e) {
            EXPECT_STREQ(e.what(), "particle colors must be equal to colorstops-1");
        }
    }
}

// The change per second is cut to whole pixels before it is multiplied by the time, so a particle
// may stop short of its final size.
TEST(Particle, SizeChangesAtAWholePixelRatePerSecond)
{
    struct Case {
        const char* keys;
        float duration;
        float elapsed;
        Size size;
    };
    // In the second case 10 / 4 = 2.5 becomes 2, and after 3 seconds 10 + 2 * 3 = 16 and 30 + 2 *
    // 3 = 36.
    const Case cases[] = {
        // -32 / 3 = -10.67 per second is cut to -10: 32 - 25, not 5.
        {"  start-size: 32 32\n  final-size: 0 0\n", 3, 2.5f, Size(7, 7)},
        // 2.5 per second is cut to 2.
        {"  start-size: 10 30\n  final-size: 20 40\n", 4, 3, Size(16, 36)},
        {"  size: 8 6\n", 1, 0.5f, Size(8, 6)},
        {"  start-size: 0 0\n  final-size: 100 100\n", 10, 0, Size(0, 0)},
    };
    for(const Case& c : cases) {
        ParticlePtr particle = particleOf(typeFrom(c.keys), c.duration, PointF(100.7f, 50.2f));
        particle->update(c.elapsed);
        // The size too follows the time before the step, so this tiny second update is what makes
        // the size at c.elapsed visible.
        particle->update(0.01f);
        // For 7 x 7 the rectangle starts at 100 - 3 = 97 and 50 - 3 = 47.
        EXPECT_EQ(particle->getSize(), c.size) << c.keys;
        // Centred on the truncated position, the halves rounded toward zero.
        EXPECT_EQ(particle->getRect(),
                  Rect(100 - c.size.width() / 2, 50 - c.size.height() / 2, c.size.width(), c.size.height()))
            << c.keys;
    }
}

TEST(Particle, MovesUpForAPositiveVerticalVelocityUntilPhysicsIsIgnored)
{
    // Screen y grows downwards, so a vertical velocity of 8 lowers y: 10 - 8 * 0.5 = 6. Position
    // moves with the old velocity first, x to 10 + 4 * 0.5 = 12, and then the acceleration changes
    // the velocity to (5, 0).
    ParticlePtr particle =
        particleOf(typeFrom("  ignore-physics-after: 1\n"), 10, PointF(10, 10), PointF(4, 8), PointF(2, -16));
    particle->update(0.5f);
    EXPECT_FLOAT_EQ(particle->getPosition().x, 12);
    EXPECT_FLOAT_EQ(particle->getPosition().y, 6);
    EXPECT_FLOAT_EQ(particle->getVelocity().x, 5);
    EXPECT_FLOAT_EQ(particle->getVelocity().y, 0);
    particle->update(0.5f);
    EXPECT_FLOAT_EQ(particle->getPosition().x, 14.5f);
    EXPECT_FLOAT_EQ(particle->getPosition().y, 6);
    // From the second of life on it stays where it is.
    const PointF resting = particle->getPosition();
    // The second update left a velocity of (6, -8), so without the cut-off the particle would move
    // on to (17.5, 10) here.
    particle->update(0.5f);
    particle->update(0.5f);
    EXPECT_EQ(particle->getPosition().x, resting.x);
    EXPECT_EQ(particle->getPosition().y, resting.y);
}

// The updates find 0, 0.5 and 1 second elapsed; the third meets the duration, marks the particle
// finished and adds no time, so the elapsed time stays at 1. With a duration of 0 the first update
// already finds the life spent.
TEST(Particle, FinishesAtTheUpdateThatFindsItsLifeSpent)
{
    ParticlePtr particle = particleOf(typeFrom(""), 1);
    particle->update(0.5f);
    particle->update(0.5f);
    EXPECT_FALSE(particle->hasFinished());
    particle->update(0.5f);
    EXPECT_TRUE(particle->hasFinished());
    EXPECT_FLOAT_EQ(particle->getElapsedTime(), 1);

    ParticlePtr instant = particleOf(typeFrom(""), 0);
    instant->update(0.5f);
    EXPECT_TRUE(instant->hasFinished());
}

TEST(Particle, TypeKeysLaterOverrideEarlierAndAnglesAreDegrees)
{
    // The single velocity key sets both ends of the range and max-velocity then replaces the upper
    // one, so swapping the two lines would give 5 for both. Angles given in markup are stored as
    // radians: 90 becomes pi / 2.
    ParticleTypePtr type = typeFrom("  velocity: 5\n  max-velocity: 9\n  velocity-angle: 90\n"
                                    "  composition-mode: multiply\n  name: a\n");
    EXPECT_EQ(type->getName(), "a");
    EXPECT_FLOAT_EQ(type->getMinVelocity(), 5);
    EXPECT_FLOAT_EQ(type->getMaxVelocity(), 9);
    EXPECT_FLOAT_EQ(type->getMinVelocityAngle(), std::acos(-1.0f) / 2);
    EXPECT_EQ(type->getCompositionMode(), Painter::CompositionMultiply);
    // The unconverted defaults.
    EXPECT_FLOAT_EQ(type->getMaxPositionAngle(), 360);
    EXPECT_EQ(typeFrom("")->getCompositionMode(), Painter::CompositionNormal);
    // An unknown mode falls back to normal without an error, unlike a size that is not a number,
    // which throws.
    EXPECT_EQ(typeFrom("  composition-mode: sideways\n")->getCompositionMode(), Painter::CompositionNormal);
    EXPECT_EQ(typeFrom("  composition-mode: addition\n")->getCompositionMode(), Painter::CompositionAdd);
    EXPECT_THROW(typeFrom("  size: big\n"), QVMLException);
}

} // namespace
