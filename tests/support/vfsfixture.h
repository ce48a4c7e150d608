// A fixture whose virtual file system writes into a fresh temporary directory.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/resourcemanager.h"
#include "support/tempdir.h"

namespace qvtest {

class VfsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        g_resources.init(nullptr);
        ASSERT_TRUE(g_resources.setWriteDir(m_dir));
    }
    void TearDown() override { g_resources.terminate(); }

    // name is relative to the write directory, on the real disk.
    void write(const std::string& name, const std::string& contents) { m_tmp.write(name, contents); }
    std::string read(const std::string& name) { return m_tmp.read(name); }

    TempDir m_tmp;
    const std::string m_dir = m_tmp.path.string();
};

} // namespace qvtest
