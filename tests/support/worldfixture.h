// The world's files on a temporary directory, read through the resource manager, with g_things started.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/logger.h"
#include "core/resourcemanager.h"
#include "lua/luainterface.h"
#include "support/logcapture.h"
#include "support/tempdir.h"
#include "world/gamefeatures.h"
#include "world/thingtypemanager.h"

namespace qvtest {

// A client version with exactly its own features: scripts' switches of an earlier test are gone.
inline void useClientVersion(int version)
{
    g_features.setClientVersion(0);
    g_features.setClientVersion(version);
}

// The error lines logged while f runs, without their level's prefix.
template<class F>
std::vector<std::string> errorsDuring(F&& f)
{
    g_logger.clearHistory();
    f();
    std::vector<std::string> errors;
    for(const LoggedLine& line : logHistory())
        if(line.level == Fw::LogError)
            errors.push_back(line.message.rfind("ERROR: ", 0) == 0 ? line.message.substr(7) : line.message);
    return errors;
}

class WorldFilesTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(dir.path.string()));
        ASSERT_TRUE(g_resources.addSearchPath(dir.path.string()));
        g_lua.init();
        g_things.init();
        useClientVersion(1098);
    }
    void TearDown() override
    {
        g_things.terminate();
        g_lua.terminate();
        g_resources.terminate();
    }

    void write(const std::string& name, const std::string& bytes) { writeFile(dir.path / name, bytes); }
    std::string read(const std::string& name) { return readFile(dir.path / name); }

    TempDir dir;
};

} // namespace qvtest
