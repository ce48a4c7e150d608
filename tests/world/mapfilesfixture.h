// The map files on the map fixture: item types by server id, houses, towns and spawns emptied after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scriptapi/mapeditingapi.h"
#include "support/bytewriter.h"
#include "support/mapfixture.h"
#include "world/creaturemanager.h"
#include "world/housemanager.h"
#include "world/sessionlink.h"
#include "world/townmanager.h"

namespace qvtest {

// Server ids of the fixture's item types, each over a client id of mapDat.
enum ServerItem : unsigned {
    SGround = 200, // ground
    SLoose,        // moveable
    SFixed,        // not moveable
    SLetter,       // writable
    SBag,          // moveable, holds what it is given
};

inline QvbBuilder mapQvb(uint32_t major = 10)
{
    QvbBuilder qvb;
    qvb.major = major;
    qvb.item(SGround, Ground);
    qvb.item(SLoose, Loose);
    qvb.item(SFixed, Fixed);
    qvb.item(SLetter, Loose).writable();
    qvb.item(SBag, Loose);
    return qvb;
}

// The warning lines logged while f runs.
template<class F>
std::vector<std::string> warningsDuring(F&& f)
{
    g_logger.clearHistory();
    f();
    std::vector<std::string> warnings;
    for(const LoggedLine& line : logHistory())
        if(line.level == Fw::LogWarning)
            warnings.push_back(line.message.rfind("WARNING: ", 0) == 0 ? line.message.substr(9) : line.message);
    return warnings;
}

class MapFilesTest : public MapTest {
protected:
    void SetUp() override
    {
        MapTest::SetUp();
        registerMapEditingClassesApi();
    }
    void TearDown() override
    {
        SessionLink::setWorldNameSource(nullptr);
        g_creatures.clearSpawns();
        g_map.clean();
        MapTest::TearDown();
    }

    static ItemPtr qvb(unsigned serverId) { return Item::createQvb(int(serverId)); }
};

} // namespace qvtest
