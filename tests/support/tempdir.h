// Fresh temporary directories for tests, and whole-file reads and writes.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

namespace qvtest {

// The file's bytes; a missing file reads as "".
inline std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the bytes, making the directories above the file first.
inline void writeFile(const std::filesystem::path& path, const std::string& contents)
{
    if(path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// A new directory under the system's temporary path, removed with all it holds.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "qv-test")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if(!mkdtemp(pattern.data()))
            throw std::system_error(errno, std::generic_category(), "mkdtemp " + pattern);
        path = pattern;
    }
    ~TempDir()
    {
        // Tests take the owner's rights away to make writes fail; give them back so removal works.
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    void write(const std::string& name, const std::string& contents) const { writeFile(path / name, contents); }
    std::string read(const std::string& name) const { return readFile(path / name); }

    std::filesystem::path path;
};

} // namespace qvtest
