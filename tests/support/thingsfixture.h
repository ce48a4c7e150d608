// Things on the data-files fixture: a data file and item types loaded from the builders, time driven by the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/eventdispatcher.h"
#include "support/datbuilder.h"
#include "support/manualtime.h"
#include "support/qvbbuilder.h"
#include "support/worldfixture.h"

namespace qvtest {

// The 1098 file code of a thing attribute: from 16 on the codes are one above the keys.
inline int codeOf(int attr)
{
    return attr < 16 ? attr : attr + 1;
}

inline DatEntry entryWith(std::initializer_list<int> attrs, int patternX = 1, int patternY = 1, int patternZ = 1,
                          int phases = 1)
{
    DatEntry entry;
    for(int attr : attrs) {
        // Ground and the writable kinds carry a u16.
        const bool valued = attr == 0 || attr == 8 || attr == 9;
        entry.attr(codeOf(attr), valued ? u16Bytes(100) : std::string());
    }
    DatGroup& group = entry.group();
    group.patternX = patternX;
    group.patternY = patternY;
    group.patternZ = patternZ;
    group.phases = phases;
    return entry;
}

class ThingsTest : public WorldFilesTest {
protected:
    void TearDown() override
    {
        // Every pending expiry runs now, each rescheduling the next, not in the next test.
        for(int i = 0; i < 100 && g_dispatcher.scheduledEvents() + g_dispatcher.pendingEvents() > 0; ++i) {
            time.nextFrame(100000);
            g_dispatcher.poll();
        }
        WorldFilesTest::TearDown();
    }

    bool loadDat(const DatBuilder& dat)
    {
        write("things.dat", dat.bytes());
        return g_things.loadDat("things.dat");
    }
    void loadQvb(const QvbBuilder& qvb)
    {
        write("things.qvb", qvb.bytes());
        g_things.loadQvb("things.qvb");
        ASSERT_TRUE(g_things.isQvbLoaded());
    }

    ManualTime time;
};

} // namespace qvtest
