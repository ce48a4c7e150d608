// A fresh Lua engine over a temporary directory mounted in the virtual file system.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/resourcemanager.h"
#include "lua/luaobject.h"
#include "support/luachunk.h"

class LuaTest : public testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/qv-lua-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.addSearchPath(m_root, true));
        g_lua.init();
        loadChecks();
    }

    void TearDown() override
    {
        g_lua.terminate();
        g_resources.terminate();
        std::filesystem::remove_all(m_root);
    }

    // path is virtual: relative to the mounted directory.
    void write(const std::string& path, const std::string& contents)
    {
        std::filesystem::path real = m_root + path;
        std::filesystem::create_directories(real.parent_path());
        std::ofstream(real, std::ios::binary) << contents;
    }

    // Runs a chunk; a script failure (a failed assert) becomes a test failure with its message.
    void run(const std::string& code, const std::string& chunkName = "@/test.lua")
    {
        qvtest::runChunk(code, chunkName);
    }

    std::string m_root;

    // The checks every Lua test asserts with (check, eq, raises ...), shared with the script suites;
    // a test that makes a new state loads them again.
    void loadChecks()
    {
        std::ifstream in(std::string(QV_SOURCE_DIR) + "/tests/support/testing.lua", std::ios::binary);
        ASSERT_TRUE(in) << "tests/support/testing.lua is missing";
        std::string code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        run(code, "@testing.lua");
    }
};
