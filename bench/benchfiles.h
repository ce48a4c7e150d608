// A temporary directory on the resources' search path for one benchmark's data files.
#pragma once

#include "core/resourcemanager.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// Made before what is loaded from it and let go after: as the first member of a scene, its end (the resources
// terminated, the directory removed) follows the scene's own teardown.
class BenchFiles {
public:
    explicit BenchFiles(const std::string& name = "qvbench")
    {
        std::string pattern = "/tmp/" + name + "-XXXXXX";
        m_dir = mkdtemp(pattern.data());
        g_resources.init(nullptr);
        g_resources.addSearchPath(m_dir);
    }
    ~BenchFiles()
    {
        g_resources.terminate();
        std::filesystem::remove_all(m_dir);
    }
    BenchFiles(const BenchFiles&) = delete;
    BenchFiles& operator=(const BenchFiles&) = delete;

    std::string path(const std::string& file) const { return m_dir + "/" + file; }
    void write(const std::string& file, const std::string& bytes) const
    {
        std::ofstream(path(file), std::ios::binary) << bytes;
    }
    const std::string& dir() const { return m_dir; }

private:
    std::string m_dir;
};
