// Message modes: every mode and every wire byte in both directions, one protocol version per bracket.
#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

#include "game/messagemodetable.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// A run of modes that share one offset, both ends included: same(10, 18, 1) pairs 10 with 11 up to
// 18 with 19.
Pairs same(int first, int last, int by)
{
    Pairs pairs;
    for(int mode = first; mode <= last; ++mode)
        pairs.emplace_back(mode, mode + by);
    return pairs;
}

// Appends the parts in order and does not look for repeats, so the parts of one bracket must not
// name a mode twice: the later pair would replace the earlier byte in the test's map.
Pairs joined(std::vector<Pairs> parts)
{
    Pairs all;
    for(const Pairs& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Typed from the translation table, client mode -> server byte.
const Pairs from1055 = joined({same(0, 9, 0), same(10, 18, 1), same(19, 40, 2), {{50, 20}, {51, 10}}});
// Each version is the one its bracket is built with. A mode with no pair is expected to send 255,
// so the empty row for 740 expects 255 in both directions throughout.
const std::vector<std::pair<int, Pairs>> brackets = {
    {1099, joined({from1055, {{41, 43}}})},
    {1060, from1055},
    {1040, joined({same(0, 10, 0), same(11, 42, 1)})},
    {950, same(0, 42, 0)},
    {870, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {11, 4},  {10, 5},  {4, 6},   {5, 6},   {7, 7},
           {6, 8},   {12, 9},  {13, 10}, {14, 11}, {15, 11}, {8, 12},  {44, 13}, {43, 14}, {17, 15},
           {18, 16}, {16, 17}, {28, 18}, {20, 19}, {19, 20}, {46, 21}, {45, 22}}},
    {850, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {11, 4},  {51, 5},  {4, 6},   {5, 6},  {7, 7},   {6, 8},
           {47, 9},  {48, 10}, {49, 11}, {12, 12}, {13, 13}, {14, 14}, {15, 14}, {8, 15}, {45, 18}, {44, 19},
           {43, 20}, {17, 21}, {18, 22}, {16, 23}, {28, 24}, {20, 25}, {19, 26}, {46, 27}}},
    {800, {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 4},   {7, 5},   {47, 6},  {48, 7},
           {49, 8},  {12, 9},  {13, 10}, {14, 11}, {15, 11}, {8, 12},  {44, 16}, {43, 17}, {17, 18},
           {18, 19}, {16, 20}, {28, 21}, {20, 22}, {19, 23}, {46, 24}, {45, 25}}},
    {740, {}},
};

TEST(MessageModeTableTest, EveryModeAndByteInEachBracket)
{
    for(const auto& [version, pairs] : brackets) {
        SCOPED_TRACE(version);
        // Start from another bracket each time, so nothing of the last build survives.
        Qvc::buildMessageModeTable(version == 1099 ? 870 : 1099);
        Qvc::buildMessageModeTable(version);
        std::map<int, int> toServer, fromServer;
        // Two modes can share a byte, and the lowest mode is then the one expected back. At 870
        // modes 4 and 5 both send 6, so byte 6 must read as 4.
        for(const auto& [mode, byte] : pairs) {
            toServer[mode] = byte;
            if(!fromServer.count(byte) || mode < fromServer[byte])
                fromServer[byte] = mode;
        }
        // Runs to 52, one past the highest mode in the brackets, so the gaps and the end are
        // checked too.
        for(int mode = 0; mode <= 52; ++mode) {
            const int expected = toServer.count(mode) ? toServer[mode] : 255;
            EXPECT_EQ(Qvc::messageModeToServer(static_cast<Qvc::MessageMode>(mode)), expected) << "mode " << mode;
        }
        for(int byte = 0; byte < 256; ++byte) {
            const int expected = fromServer.count(byte) ? fromServer[byte] : 255;
            EXPECT_EQ(Qvc::messageModeFromServer(static_cast<uint8_t>(byte)), expected) << "byte " << byte;
        }
    }
}

TEST(MessageModeTableTest, ModesOutsideTheRangeSendNothing)
{
    Qvc::buildMessageModeTable(1099);
    for(int mode : {52, 255, -1, 1000})
        EXPECT_EQ(Qvc::messageModeToServer(static_cast<Qvc::MessageMode>(mode)), 255) << mode;
    // Version 0 lies below the brackets and must leave the table empty. Under 1099 mode 1 and byte
    // 1 map to each other, so entries left from that build would show here.
    Qvc::buildMessageModeTable(0);
    EXPECT_EQ(Qvc::messageModeToServer(Qvc::MessageSay), 255);
    EXPECT_EQ(Qvc::messageModeFromServer(1), Qvc::MessageInvalid);
}

} // namespace
