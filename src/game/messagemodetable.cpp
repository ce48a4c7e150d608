// The translation of message modes to and from their wire bytes, rebuilt for each protocol version.
#include "game/messagemodetable.h"

#include <utility>

namespace {

using Pairs = std::initializer_list<std::pair<int, int>>;

// Each pair is {mode, byte}, for versions 861 to 899. Modes 4 and 5 both send byte 6, and 14 and
// 15 both send 11; modes not listed stay invalid.
const Pairs modes861 = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {11, 4},  {10, 5},  {4, 6},   {5, 6},   {7, 7},
                        {6, 8},   {12, 9},  {13, 10}, {14, 11}, {15, 11}, {8, 12},  {44, 13}, {43, 14}, {17, 15},
                        {18, 16}, {16, 17}, {28, 18}, {20, 19}, {19, 20}, {46, 21}, {45, 22}};
// For versions 840 to 860. Bytes 16 and 17 have no pair, so they read as MessageInvalid.
const Pairs modes840 = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {11, 4},  {51, 5},  {4, 6},
                        {5, 6},   {7, 7},   {6, 8},   {47, 9},  {48, 10}, {49, 11}, {12, 12},
                        {13, 13}, {14, 14}, {15, 14}, {8, 15},  {45, 18}, {44, 19}, {43, 20},
                        {17, 21}, {18, 22}, {16, 23}, {28, 24}, {20, 25}, {19, 26}, {46, 27}};
const Pairs modes760 = {{0, 0},   {1, 1},   {2, 2},   {3, 3},   {4, 4},   {5, 4},   {7, 5},   {47, 6},  {48, 7},
                        {49, 8},  {12, 9},  {13, 10}, {14, 11}, {15, 11}, {8, 12},  {44, 16}, {43, 17}, {17, 18},
                        {18, 19}, {16, 20}, {28, 21}, {20, 22}, {19, 23}, {46, 24}, {45, 25}};

} // namespace

// Must run before the first add(), whose comparison relies on unused bytes holding a value above
// each real mode.
void MessageModeTable::clear()
{
    m_toServer.fill(Qvc::MessageInvalid);
    m_fromServer.fill(Qvc::MessageInvalid);
}

// Neither index is checked: mode must be below LastMessageMode and byte within 0 to 255.
void MessageModeTable::add(int mode, int byte)
{
    m_toServer[mode] = static_cast<uint8_t>(byte);
    // Keeps the smallest mode whatever the order of calls. With {4, 6} and {5, 6}, byte 6 takes 4
    // first, and 5 does not replace it.
    if(mode < m_fromServer[byte])
        m_fromServer[byte] = static_cast<uint8_t>(mode);
}

void MessageModeTable::build(int protocolVersion)
{
    clear();
    auto addAll = [this](const Pairs& pairs) {
        for(const auto& [mode, byte] : pairs)
            add(mode, byte);
    };
    // Both ends are included: shifted(10, 18, 1) maps modes 10 to 18 onto bytes 11 to 19.
    auto shifted = [this](int first, int last, int by) {
        for(int mode = first; mode <= last; ++mode)
            add(mode, mode + by);
    };

    // Tested from the newest version down, so the first match wins. The shifts here skip bytes 10
    // and 20, which modes 51 and 50 then fill.
    if(protocolVersion >= 1055) {
        shifted(0, 9, 0);
        shifted(10, 18, 1);
        shifted(19, 40, 2);
        add(50, 20);
        add(51, 10);
        if(protocolVersion >= 1094)
            add(41, 43);
    } else if(protocolVersion >= 1036) {
        shifted(0, 10, 0);
        shifted(11, 42, 1);
    } else if(protocolVersion >= 900) {
        shifted(0, 42, 0);
    } else if(protocolVersion >= 861) {
        addAll(modes861);
    } else if(protocolVersion >= 840) {
        addAll(modes840);
    } else if(protocolVersion >= 760) {
        addAll(modes760);
    }
}
