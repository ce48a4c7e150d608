// Descriptors imported and effects drawn on Mesa under Xvfb: pixels of textured, tinted and plain particles, the
// composition modes, textures of their own, and the failures that import and effect creation log.
#include "graphics/particlemanager.h"

#include <string>

#include "core/logger.h"
#include "graphics/particle.h"
#include "graphics/particleeffect.h"
#include "graphics/particleeffecttype.h"
#include "graphics/particlesystem.h"
#include "graphics/particletype.h"
#include "graphics/texture.h"
#include "graphics/texturemanager.h"
#include "support/graphicsfixture.h"
#include "support/logcapture.h"
#include "support/manualtime.h"

namespace {

using qvtest::Rgba;

// All are opaque, so a drawn pixel can be compared without regard to what was blended under it.
constexpr Rgba kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kGrey{100, 100, 100, 255}, kOrange{200, 100, 50, 255};

// A still particle of size 10 x 10 that lives long, with the given extra keys.
std::string particle(const std::string& name, const std::string& keys)
{
    // The extra keys come last because a later key overrides an earlier one: a test can pass its
    // own duration or size. Zero velocity, acceleration and position radius put the particle
    // exactly on its emitter's position, which the pixel checks need. The keys must end in a
    // newline, as the next node is appended directly.
    return "Particle\n  name: " + name +
           "\n  size: 10 10\n  duration: 100\n  velocity: 0\n  acceleration: 0\n  position-radius: 0\n" + keys;
}

// Gives a system of its own with one emitter; appended several times after an Effect header, it
// makes that many systems in the one effect. The burst count of 1 leaves a single particle after
// the first step.
std::string emitterSystem(const std::string& type, int x, int y)
{
    return "  System\n    Emitter\n      particle-type: " + type +
           "\n      burst-count: 1\n      position: " + std::to_string(x) + " " + std::to_string(y) + "\n";
}

// Looks for part of a message, at error level, in everything logged since the history was last
// cleared. Tests clear it before the action they check, or an earlier failure could answer for a
// later one.
bool logged(const std::string& text)
{
    for(const qvtest::LoggedLine& line : qvtest::logHistory()) {
        if(line.level == Fw::LogError && line.message.find(text) != std::string::npos)
            return true;
    }
    return false;
}

// Asks GL itself for the filter, not the Texture object, so a change made behind that object shows
// as well. The query needs the texture bound; the previous binding is put back so that later
// drawing finds the state it left.
GLint minFilter(const Texture& texture)
{
    GLint previous = 0, value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    glBindTexture(GL_TEXTURE_2D, texture.getId());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &value);
    glBindTexture(GL_TEXTURE_2D, GLuint(previous));
    return value;
}

class ParticleManagerTest : public qvtest::TextureFilesTest {
protected:
    // The base class comes first, as the file writes and the texture manager rely on what it sets
    // up. Clearing the log afterwards keeps messages from the setup out of the tests' searches.
    // Each picture is one flat colour, so stretching 4 x 4 texels over 10 x 10 pixels cannot alter
    // the colour read back, whatever the filter.
    void SetUp() override
    {
        qvtest::TextureFilesTest::SetUp();
        g_textures.init();
        g_logger.clearHistory();
        files.write("red.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kRed)));
        files.write("white.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kWhite)));
        files.write("orange.png", qvtest::pngBytes(qvtest::solidImage(Size(4, 4), kOrange)));
    }
    void TearDown() override
    {
        // Textures go while the device can still delete them.
        g_particles.terminate();
        g_textures.terminate();
        qvtest::TextureFilesTest::TearDown();
    }

    // Overwrites the same file at each call. The import is given no extension and has to find
    // fx.qvps by itself. A failed import is recorded without stopping, since ASSERT macros cannot
    // be used in a function that returns a value, so callers must check the returned pointer.
    ParticleEffectPtr importAndCreate(const std::string& descriptor, const std::string& effect)
    {
        files.write("fx.qvps", descriptor);
        EXPECT_TRUE(g_particles.importParticle("/fx"));
        return g_particles.createEffect(effect);
    }
    // One simulation step, so the particles have spawned and have their rectangles.
    void step()
    {
        // The order matters: the manual time moves first, the clock then reads it, and poll sees
        // one step's worth of time pass. Without the clock update poll would see no time go by.
        time.advanceMicros(ParticleSystem::kStepMicros);
        g_clock.update();
        g_particles.poll();
    }

    // As a member it is built before SetUp runs and lasts through TearDown, so the whole test runs
    // on manual time.
    qvtest::ManualTime time;
};

TEST_F(ParticleManagerTest, ADrawnEffectShowsTexturedTintedAndPlainParticlesWhereTheyAre)
{
    // The four types cover the ways a particle is coloured: a texture under white, a white texture
    // under green, a plain fill, and the default without colours.
    const std::string descriptor =
        particle("red", "  colors: #ffffffff\n  texture: /red.png\n") +
        particle("tinted", "  colors: #00ff00ff\n  texture: /white.png\n") + particle("plain", "  colors: blue\n") +
        particle("default", "") + "Effect\n  name: scene\n" + emitterSystem("red", 50, 40) +
        emitterSystem("tinted", 100, 40) + emitterSystem("plain", 150, 40) + emitterSystem("default", 200, 40);
    for(Graphics::PainterEngine engine : {Graphics::PainterOpenGL1, Graphics::PainterOpenGL2}) {
        SCOPED_TRACE(testing::Message() << "engine " << engine);
        // The engine is chosen before the import, so textures and effect are created and drawn
        // under the same one.
        ASSERT_TRUE(g_graphics.selectPainterEngine(engine));
        ParticleEffectPtr effect = importAndCreate(descriptor, "scene");
        ASSERT_TRUE(effect);
        ASSERT_EQ(effect->getSystems().size(), 4u);
        step();
        clearTo(kBlack);
        effect->draw();
        // Each 10 x 10 rectangle is centred on its spawn point: 45..54 by 35..44 for the first.
        EXPECT_EQ(pixel(50, 40), kRed);
        EXPECT_EQ(pixel(45, 35), kRed);
        EXPECT_EQ(pixel(54, 44), kRed);
        EXPECT_EQ(pixel(44, 40), kBlack);
        EXPECT_EQ(pixel(55, 40), kBlack);
        EXPECT_EQ(pixel(50, 45), kBlack);
        EXPECT_EQ(pixel(100, 40), kGreen) << "a white texture in the particle's colour";
        EXPECT_EQ(pixel(150, 40), kBlue) << "a particle without texture is filled";
        EXPECT_EQ(pixel(155, 40), kBlack);
        // White at alpha 128 / 255 over black gives 255 * 128 / 255 = 128 in each colour channel;
        // the tolerance takes up rounding.
        EXPECT_TRUE(qvtest::near(pixel(200, 40), Rgba{128, 128, 128, 255}, 2))
            << "no colours: white at alpha 128 / 255, got " << pixel(200, 40);
        // Empties the manager, so that the next engine imports the same names afresh.
        g_particles.terminate();
    }
}

TEST_F(ParticleManagerTest, OneSystemDrawsItsParticlesInOrderWhateverTheirKinds)
{
    // Overlapping 10 x 10 squares 5 pixels apart: each later one covers the right half of the one before.
    std::string system = "  System\n";
    // Textured, plain and tinted types are mixed on purpose: drawing that gathered particles by
    // texture or kind would put the wrong square on top somewhere in the row.
    const char* types[] = {"red", "red", "plain", "tinted", "white"};
    for(int i = 0; i < 5; ++i)
        system += std::string("    Emitter\n      burst-count: 1\n      particle-type: ") + types[i] +
                  "\n      position: " + std::to_string(50 + 5 * i) + " 40\n";
    ParticleEffectPtr effect = importAndCreate(
        particle("red", "  colors: white\n  texture: /red.png\n") +
            particle("tinted", "  colors: #00ff00ff\n  texture: /white.png\n") + particle("plain", "  colors: blue\n") +
            particle("white", "  colors: white\n  texture: /white.png\n") + "Effect\n  name: fx\n" + system,
        "fx");
    ASSERT_TRUE(effect);
    step();
    ASSERT_EQ(effect->getSystems().front()->getParticles().size(), 5u);
    clearTo(kBlack);
    // The squares span x 45..54, 50..59, 55..64, 60..69 and 65..74. The samples at 47, 52 and so
    // on up to 72 fall once in the first square alone, then in each overlap, where the later
    // square must win, and last in the fifth square alone.
    effect->draw();
    // The last two share a texture and differ in colour only.
    const Rgba expected[] = {kRed, kRed, kBlue, kGreen, kWhite, kWhite};
    for(int i = 0; i < 6; ++i)
        EXPECT_EQ(pixel(47 + 5 * i, 40), expected[i]) << "at x " << 47 + 5 * i;
    EXPECT_EQ(pixel(75, 40), kBlack);
    g_particles.terminate();

    // One type, so one texture: a particle spawned half a second later is still red while the first is blue.
    effect = importAndCreate(particle("fade", "  duration: 1\n  colors: red blue\n  colors-stops: 0 0.2\n"
                                              "  texture: /white.png\n") +
                                 "Effect\n  name: fx\n  System\n    Emitter\n      burst-count: 1\n"
                                 "      particle-type: fade\n      position: 50 40\n"
                                 "    Emitter\n      burst-count: 1\n      particle-type: fade\n"
                                 "      position: 55 40\n      delay: 0.5\n",
                             "fx");
    ASSERT_TRUE(effect);
    // The second spawns in step 31, the first past its delay of 0.5 s, and has had one update.
    for(int i = 0; i < 31; ++i)
        step();
    ASSERT_EQ(effect->getSystems().front()->getParticles().size(), 2u);
    clearTo(kBlack);
    effect->draw();
    // At 47 there is the older particle alone; 52 lies in both squares, where the younger one is
    // on top. Both share one texture, so a colour kept from the first particle would turn the
    // second blue.
    EXPECT_EQ(pixel(47, 40), kBlue);
    EXPECT_EQ(pixel(52, 40), kRed);
}

TEST_F(ParticleManagerTest, TexturedParticlesBlendInTheirCompositionMode)
{
    struct Case {
        const char* mode;
        Rgba expected;
    };
    // On the grey of 100, multiply gives 200 * 100 / 255 = 78, 100 * 100 / 255 = 39 and 50 * 100 /
    // 255 = 20, rounded. Addition gives 300, held at 255, then 200 and 150. The orange is opaque,
    // so normal blending simply replaces the grey, and the unknown mode has to match it.
    const Case cases[] = {
        {"normal", kOrange},
        // Source times destination: 200 * 100 / 255 ...
        {"multiply", Rgba{78, 39, 20, 255}},
        {"addition", Rgba{255, 200, 150, 255}},
        {"unknown", kOrange},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ParticleEffectPtr effect =
            importAndCreate(particle("p", std::string("  colors: white\n  texture: /orange.png\n  composition-mode: ") +
                                              c.mode + "\n") +
                                "Effect\n  name: fx\n" + emitterSystem("p", 30, 30),
                            "fx");
        ASSERT_TRUE(effect);
        step();
        clearTo(kGrey);
        effect->draw();
        EXPECT_TRUE(qvtest::near(pixel(30, 30), c.expected, 2)) << pixel(30, 30);
        // The square covers x 25..34, so this point shows that the mode did not touch the
        // background around it.
        EXPECT_EQ(pixel(40, 30), kGrey);
        // A mode left set would carry over into whatever is drawn next.
        EXPECT_EQ(g_painter->getCompositionMode(), Painter::CompositionNormal) << "set back after the particles";
        g_particles.terminate();
    }
}

TEST_F(ParticleManagerTest, AParticleTypeHasATextureOfItsOwnThatItsParticlesKeep)
{
    // Loaded into the cache before the import, so an import that took the shared texture would get
    // this very object. Its filter and mipmap state are noted now, to be compared once the
    // particle type has set up its own.
    const TexturePtr cached = g_textures.getTexture("/red.png");
    ASSERT_TRUE(cached && !cached->isEmpty());
    const GLint cachedFilter = minFilter(*cached);
    const bool cachedMipmaps = cached->hasMipmaps();

    // The relative name leads to the same picture as /red.png, since the descriptor lies in the
    // same directory.
    ParticleEffectPtr effect = importAndCreate(particle("red", "  colors: white\n  texture: red.png\n") +
                                                   "Effect\n  name: fx\n" + emitterSystem("red", 20, 20),
                                               "fx");
    ASSERT_TRUE(effect);
    const TexturePtr own = g_particles.getParticleType("red")->getTexture();
    ASSERT_TRUE(own);
    // The type makes its texture smooth and gives it mipmaps where the graphics can generate them.
    // Both are states of the texture object, so on a shared one they would change how everyone
    // else's drawing looks.
    EXPECT_NE(own, cached);
    EXPECT_TRUE(own->isSmooth());
    EXPECT_EQ(own->hasMipmaps(), g_graphics.canGenerateMipmaps());
    EXPECT_EQ(minFilter(*cached), cachedFilter) << "the cached texture others draw is left alone";
    EXPECT_EQ(cached->hasMipmaps(), cachedMipmaps);

    step();
    // The particle takes its texture from the type when it spawns, so it has to be the same object
    // and not another copy.
    const ParticlePtr spark = effect->getSystems().front()->getParticles().front();
    EXPECT_EQ(spark->getTexture(), own);
    // With the types and the cache gone, the particle still draws its texture.
    g_particles.terminate();
    g_textures.clearCache();
    clearTo(kBlack);
    // The test's own pointer keeps the effect alive after the manager has let go of it.
    effect->draw();
    EXPECT_EQ(pixel(20, 20), kRed);
}

TEST_F(ParticleManagerTest, DescriptorsAtTheEndsOfTheNumberRangesStepAndDrawWithoutOverflow)
{
    // A plain particle spawned at (100, 100), stepped for six seconds and over a stall, then drawn: the point
    // is covered only when the particle's rectangle, held inside int, holds it.
    struct Case {
        // covers tells whether the point (100, 100) is painted at all. The type sets no colours,
        // so particles are translucent white and the check is for anything but black.
        const char* what;
        std::string keys;
        bool covers;
    };
    // Descriptors write numbers without exponents.
    const std::string e30 = "1" + std::string(30, '0'), e38 = "3" + std::string(38, '0');
    // In the first case the sizes lie 4294967295 apart, more than an int holds. Over 10 seconds
    // that is about 429496729 a second, so after 6 seconds the width is near -2147483648 +
    // 2576980374 = 429496726, wide enough to cover the point. A position of 1e30 is out of reach
    // even for the widest rectangle, whose half is about 1.07e9.
    const Case cases[] = {
        // Past half its life the width has grown from the lowest int to hundreds of millions.
        {"sizes from the lowest to the highest int",
         "  start-size: -2147483648 -2147483648\n  final-size: 2147483647 2147483647\n  duration: 10\n", true},
        {"the highest size", "  size: 2147483647 2147483647\n", true},
        {"a position radius of 1e30", "  position-radius: " + e30 + "\n", false},
        {"a position radius of 1e30 and the highest size",
         "  position-radius: " + e30 + "\n  size: 2147483647 2147483647\n", false},
        {"no end and a velocity of 1e30", "  duration: -1\n  velocity: " + e30 + "\n  acceleration: " + e30 + "\n",
         false},
        {"no end and a velocity that turns infinite",
         "  duration: -1\n  velocity: " + e38 + "\n  acceleration: " + e38 + "\n", false},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string& keys = c.keys;
        ParticleEffectPtr effect =
            importAndCreate(particle("edge", keys) + "Effect\n  name: fx\n" + emitterSystem("edge", 100, 100), "fx");
        ASSERT_TRUE(effect);
        for(int i = 0; i < 360; ++i)
            step();
        // Ten seconds pass before a single poll, as after a stall, so the numbers are also tested
        // against one large jump in time.
        time.advanceMicros(10000000);
        step();
        const std::vector<ParticlePtr>& particles = effect->getSystems().front()->getParticles();
        ASSERT_FALSE(particles.empty()) << "a burst a second, the first one oldest";
        clearTo(kBlack);
        effect->draw();
        EXPECT_EQ(pixel(100, 100) != kBlack, c.covers) << particles.front()->getRect() << " " << pixel(100, 100);
        g_particles.terminate();
    }
}

TEST_F(ParticleManagerTest, FailedImportsAndEffectsAreLoggedAndAddNothing)
{
    // The file exists but does not decode, which sets it apart from the missing /nowhere.png in
    // the cases below.
    files.write("broken.png", "not a picture");
    // The error lines in all: a picture that cannot be read says why as well, one that does not decode
    // leaves the saying to the import.
    struct Case {
        const char* descriptor;
        std::string logged;
        int errors;
    };
    const Case cases[] = {
        {"Particle\n  name: two\n  colors: red blue\n  colors-stops: 0\n",
         "could not load particles file /bad.qvps: particle colors must be equal to colorstops-1", 1},
        {"Particle\n  name: lost\n  texture: /nowhere.png\n",
         "could not load particles file /bad.qvps: unable to load particle texture '/nowhere.png'", 2},
        {"Particle\n  name: broken\n  texture: /broken.png\n",
         "could not load particles file /bad.qvps: unable to load particle texture '/broken.png'", 1},
    };
    for(const Case& c : cases) {
        SCOPED_TRACE(c.descriptor);
        g_logger.clearHistory();
        // A good type precedes the bad one, so the import fails with part of its work done. The
        // same name returns in each case and must not become an error itself.
        files.write("bad.qvps", std::string("Particle\n  name: kept\n") + c.descriptor);
        EXPECT_FALSE(g_particles.importParticle("/bad.qvps"));
        EXPECT_TRUE(logged(c.logged));
        // Counting the error lines catches a failure reported twice, which a search for the text
        // would miss. Each comparison that holds adds one.
        int errors = 0;
        for(const qvtest::LoggedLine& line : qvtest::logHistory())
            errors += line.level == Fw::LogError;
        EXPECT_EQ(errors, c.errors);
        EXPECT_TRUE(g_particles.getParticleType("kept")) << "types stored before the failure stay";
        // The type that failed must not be found: neither its colours nor its texture may leave a
        // half-loaded entry behind.
        EXPECT_FALSE(g_particles.getParticleType("two") || g_particles.getParticleType("lost") ||
                     g_particles.getParticleType("broken"));
    }
    g_logger.clearHistory();
    // The message names the path as it was given, without an extension. This search accepts a line
    // of any level and leaves the reason after the colon open.
    EXPECT_FALSE(g_particles.importParticle("/missing"));
    bool missingLogged = false;
    for(const qvtest::LoggedLine& line : qvtest::logHistory())
        missingLogged |= line.message.find("could not load particles file /missing: ") != std::string::npos;
    EXPECT_TRUE(missingLogged);

    files.write("fx.qvps",
                "Effect\n  name: stray\n  description: names a type nobody loaded\n" + emitterSystem("nobody", 0, 0));
    // The import succeeds although nothing named nobody is loaded: the emitter's type is looked up
    // when the effect is created, so the mistake shows there.
    ASSERT_TRUE(g_particles.importParticle("/fx.qvps"));
    EXPECT_EQ(g_particles.getEffectsTypes().at("stray")->getDescription(), "names a type nobody loaded");
    g_logger.clearHistory();
    EXPECT_FALSE(g_particles.createEffect("nope"));
    EXPECT_TRUE(logged("failed to create effect 'nope': effect type not found"));
    EXPECT_FALSE(g_particles.createEffect("stray"));
    EXPECT_TRUE(logged("failed to create effect 'stray': emitter didn't provide a valid particle type"));
    // The effect that failed halfway through its creation must not be kept by the manager.
    EXPECT_TRUE(g_particles.getEffects().empty());
    // A lookup by operator[] on a map would have added an empty entry for nope and made this 2.
    EXPECT_EQ(g_particles.getEffectsTypes().size(), 1u) << "a failed lookup enters no name";
}

} // namespace
