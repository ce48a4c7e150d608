// Versions and game features: the features of each client version, refused versions and numbers, the OS code.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>
#include <vector>

#include "stdext/exception.h"
#include "world/gamefeatures.h"

namespace {

// Checks the feature set of a GameFeatures object against a table kept here apart from the code
// under test. expectedAt works out from the rows what a version should have, featuresOf reads what
// the object really has, and the tests compare the two as whole sets, so a feature too many fails
// as surely as one missing. The remaining tests cover switches made by hand, refused versions and
// feature numbers, and the operating system code.
struct Row {
    // The first client version that has the features of this row.
    int version;
    // Plain feature numbers rather than enum names, so a changed enum value shows up as a failure.
    std::vector<int> features;
};

// Typed from the version table: the features each version switches on, cumulatively.
const std::vector<Row> rows = {
    {770, {42, 45, 63}}, {780, {43, 44, 46, 47, 48, 49}},
    {790, {51}},         {840, {1, 2, 6}},
    {841, {3, 61}},      {854, {14}},
    {860, {32}},         {862, {4}},
    {870, {7, 12, 23}},  {910, {5, 8, 9, 10, 11, 13, 15}},
    {940, {17}},         {953, {21, 24}},
    {960, {18, 20}},     {963, {52}},
    {980, {62, 64}},     {981, {35, 36}},
    {984, {40, 58}},     {1000, {41, 50}},
    {1035, {29, 53}},    {1036, {54, 55}},
    {1038, {57}},        {1050, {59}},
    {1053, {68}},        {1054, {66}},
    {1055, {70}},        {1057, {71}},
    {1061, {60}},        {1071, {65}},
    {1072, {67}},        {1074, {69}},
    {1080, {73}},        {1092, {75}},
    {1093, {74}},        {1094, {76}},
};

std::set<int> expectedAt(int version)
{
    // Feature 22 is on at every version set here, so it belongs to no row. For 780 the first two
    // rows are added to it, which gives 22, 42 to 49 and 63.
    std::set<int> on = {22};
    for(const Row& row : rows)
        if(version >= row.version)
            on.insert(row.features.begin(), row.features.end());
    return on;
}

std::set<int> featuresOf(const GameFeatures& features)
{
    std::set<int> on;
    // 100 is the highest number getFeature takes; 101 would throw and end the scan.
    for(int n = 0; n <= 100; ++n)
        if(features.getFeature(static_cast<Qvc::GameFeature>(n)))
            on.insert(n);
    return on;
}

// Each row at its threshold and one below it, coming from another version each time.
TEST(GameFeaturesTest, EachThresholdAtItAndBelowIt)
{
    GameFeatures features;
    for(const Row& row : rows) {
        for(int version : {row.version - 1, row.version}) {
            // 1099 lies above the last row and has every row's features on, so whatever the next
            // call fails to clear shows up in the comparison.
            features.setClientVersion(1099);
            features.setClientVersion(version);
            EXPECT_EQ(features.getClientVersion(), version);
            EXPECT_EQ(featuresOf(features), expectedAt(version)) << version;
        }
        // Going back down must switch this row's features off again. This also guards the table
        // itself: a number repeated from an earlier row would still be on here.
        features.setClientVersion(row.version - 1);
        for(int feature : row.features)
            EXPECT_FALSE(features.getFeature(static_cast<Qvc::GameFeature>(feature))) << row.version;
    }
    // The lowest client version accepted besides 0, and below the first row.
    features.setClientVersion(740);
    EXPECT_EQ(featuresOf(features), std::set<int>{22});
}

TEST(GameFeaturesTest, VersionZeroLeavesOnlyCapitalisedNames)
{
    GameFeatures features;
    EXPECT_TRUE(featuresOf(features).empty());
    // A new object has no features at all, not even 22. Going to 1099 first makes 0 a change of
    // version, which rebuilds the set and drops feature 90, switched on by hand.
    features.setClientVersion(1099);
    features.enableFeature(static_cast<Qvc::GameFeature>(90));
    features.setClientVersion(0);
    EXPECT_EQ(features.getClientVersion(), 0);
    EXPECT_EQ(featuresOf(features), std::set<int>{22});
}

// Re-setting the version keeps what was switched by hand; another version rebuilds the set.
TEST(GameFeaturesTest, SwitchedFeaturesLastUntilTheVersionChanges)
{
    GameFeatures features;
    features.setClientVersion(1098);
    features.enableFeature(Qvc::GameSpriteAlpha);
    features.disableFeature(Qvc::GameFrameGroups);
    features.setFeature(static_cast<Qvc::GameFeature>(100), true);
    features.setClientVersion(1098);
    EXPECT_TRUE(features.getFeature(Qvc::GameSpriteAlpha));
    EXPECT_FALSE(features.getFeature(Qvc::GameFrameGroups));
    EXPECT_TRUE(features.getFeature(static_cast<Qvc::GameFeature>(100)));
    // No row starts after 1094, so 1097 and 1098 have the same features in the table. Any
    // difference from the set before comes from the switches made by hand, and these must be gone.
    features.setClientVersion(1097);
    EXPECT_EQ(featuresOf(features), expectedAt(1097));
}

TEST(GameFeaturesTest, UnsupportedVersionsChangeNothing)
{
    GameFeatures features;
    // Both versions start from a valid value, so a refusal that came after a partial change would
    // be seen at the end. Accepted are 0 and 740 to 1099; the loop tries both neighbours of that
    // range, and 1 to show that 0 is a single exception.
    features.setClientVersion(860);
    features.setProtocolVersion(860);
    for(int version : {739, 1100, -1, 1}) {
        try {
            features.setClientVersion(version);
            // Reached only if the call did not throw.
            ADD_FAILURE() << version;
        } catch(const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Client version " + std::to_string(version) + " not supported");
        }
        try {
            features.setProtocolVersion(version);
            ADD_FAILURE() << version;
        } catch(const stdext::exception& e) {
            EXPECT_EQ(std::string(e.what()), "Protocol version " + std::to_string(version) + " not supported");
        }
    }
    EXPECT_EQ(features.getClientVersion(), 860);
    EXPECT_EQ(features.getProtocolVersion(), 860);
    EXPECT_EQ(featuresOf(features), expectedAt(860));
    // The protocol version never touches the features.
    features.setProtocolVersion(1099);
    EXPECT_EQ(featuresOf(features), expectedAt(860));
}

TEST(GameFeaturesTest, NumbersOutsideTheSetAreRefusedByEveryOperation)
{
    GameFeatures features;
    features.setClientVersion(1099);
    const std::set<int> before = featuresOf(features);
    // Negative numbers matter as much as large ones: none may wrap round to a valid position.
    for(int n : {101, 1000, -1, -5, INT_MIN, INT_MAX}) {
        const auto feature = static_cast<Qvc::GameFeature>(n);
        // Runs one operation and expects the exception with this text. An exception of another
        // type is not caught here and fails the test.
        auto refused = [&](auto&& call) {
            try {
                call();
                ADD_FAILURE() << n;
            } catch(const stdext::exception& e) {
                EXPECT_STREQ(e.what(), "invalid bitset position");
            }
        };
        refused([&] { features.getFeature(feature); });
        refused([&] { features.setFeature(feature, true); });
        refused([&] { features.enableFeature(feature); });
        refused([&] { features.disableFeature(feature); });
    }
    EXPECT_EQ(featuresOf(features), before);
    // The last valid number is answered, not refused.
    EXPECT_FALSE(features.getFeature(static_cast<Qvc::GameFeature>(100)));
}

TEST(GameFeaturesTest, OsCode)
{
    struct Case {
        const char* name;
        int customOs;
        int expected;
    } cases[] = {{"linux", -1, 11}, {"windows", -1, 10}, {"mac", -1, 12},   {"", -1, 11},
                 {"linux", 0, 0},   {"windows", 0, 0},   {"linux", -2, 11}, {"mac", 7, 7}};
    for(const Case& c : cases) {
        GameFeatures features(c.name);
        // A custom code of 0 or more replaces the one from the name, 0 included. Any negative
        // value, -2 as well as -1, leaves the name to decide.
        features.setCustomOs(c.customOs);
        EXPECT_EQ(features.getOs(), c.expected) << c.name << " " << c.customOs;
    }
    // The process's own object is named after the application's operating system.
    EXPECT_EQ(g_features.getOs(), 11);
}

} // namespace
