// The virtual file system over real PhysFS: temporary directories and zip packages made by Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <physfs.h>
#include <unistd.h>

#include "core/resourcemanager.h"
#include "support/failure.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"
#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

using qvtest::capturedStdout;
using qvtest::failure;
using qvtest::FileSizeLimit;

// Asks PhysFS itself for its mount list, so a test can hold it against what
// g_resources.getSearchPaths() records. The two can differ: a discovered work directory is mounted
// but not recorded.
std::vector<std::string> physfsSearchPath()
{
    std::vector<std::string> paths;
    char** list = PHYSFS_getSearchPath();
    // The array ends with a null pointer, so no mounts gives an empty vector. Each string is
    // copied, because the originals go with the list.
    for(char** p = list; *p; ++p)
        paths.emplace_back(*p);
    // PhysFS allocated the list, so it has to be handed back to PhysFS and not to free or delete.
    PHYSFS_freeList(list);
    return paths;
}

// Copies a container into a vector so that a whole sequence, order included, is compared in one
// expectation and printed when it differs.
template<class C>
std::vector<std::string> toVector(const C& c)
{
    return {c.begin(), c.end()};
}

// What scriptDir() answers. Tests change it after the source is installed, so g_resources has to
// ask anew for each path and not keep an earlier answer.
std::string g_scriptDir;
std::string scriptDir()
{
    return g_scriptDir;
}

// Gives each test its own temporary root, a HOME inside that root and a freshly started
// g_resources with no mounts added and no script directory. g_resources and the environment belong
// to the whole process, so what a test changes there is undone around it.
class ResourceManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The value is copied at once, since the setenv below may invalidate the pointer getenv
        // returned.
        const char* home = getenv("HOME");
        m_home = home ? home : "";
        // HOME is redirected before init, so the file system starts with a user directory under
        // the temporary root. UserWriteDirectory relies on this when it expects m_root + "/home/".
        setenv("HOME", (m_root + "/home").c_str(), 1);
        fs::create_directories(m_root + "/home");
        g_resources.init(nullptr);
        g_scriptDir.clear();
        // A source installed by an earlier test would otherwise still prefix relative paths here.
        g_resources.setScriptDirSource(nullptr);
    }
    void TearDown() override
    {
        // Stops the file system while the temporary directory still exists; m_tmp is destroyed
        // later, with the fixture.
        g_resources.terminate();
        setenv("HOME", m_home.c_str(), 1);
    }

    // Files are staged in a directory and packed by Python's zipfile, deflated.
    std::string makeZip(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files)
    {
        // The stage directory carries the package's name, so two packages made by one test do not
        // collect each other's files.
        std::string stage = m_root + "/stage-" + name;
        for(const auto& [file, contents] : files)
            qvtest::writeFile(stage + "/" + file, contents);
        std::string zip = m_root + "/" + name;
        // The script receives the zip as argv[1] and the stage directory as argv[2]. Entry names
        // are made relative to the stage, so stage-pkg.zip/sub/z.txt is stored as sub/z.txt. The
        // shell sees the program in double quotes, which is why the Python inside uses single
        // quotes.
        std::string command = "python3 -c \"import os, sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                              "    for r, _, fs in os.walk(sys.argv[2]):\n"
                              "        for f in fs:\n"
                              "            p = os.path.join(r, f)\n"
                              "            z.write(p, os.path.relpath(p, sys.argv[2]))\" '" +
                              zip + "' '" + stage + "'";
        // An ASSERT cannot be used here, because it returns without a value and this function
        // returns a string.
        EXPECT_EQ(std::system(command.c_str()), 0);
        return zip;
    }

    // Owns the directory on disk. It is declared before m_root because members are initialised in
    // declaration order and m_root reads its path.
    qvtest::TempDir m_tmp{"qv-resources"};
    const std::string m_root = m_tmp.path.string();
    // HOME as it was before the test, put back by TearDown.
    std::string m_home;
};

// The second argument of addSearchPath chooses the end: false appends, true puts the mount in
// front. The first mount that has a name supplies the file, so same.txt, present in all three,
// shows which one is ahead.
TEST_F(ResourceManagerTest, MountOrderFrontAndBack)
{
    qvtest::writeFile(m_root + "/a/same.txt", "a");
    qvtest::writeFile(m_root + "/a/sub/x.txt", "x");
    qvtest::writeFile(m_root + "/b/same.txt", "b");
    qvtest::writeFile(m_root + "/b/only-b.txt", "only b");
    // The package overlaps the directories in both same.txt and sub, so the listings below have
    // duplicates to merge.
    std::string zip = makeZip("pkg.zip", {{"same.txt", "zip"}, {"sub/z.txt", "z"}});
    const std::string a = m_root + "/a", b = m_root + "/b";

    ASSERT_TRUE(g_resources.addSearchPath(a, false));
    ASSERT_TRUE(g_resources.addSearchPath(b, false));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "a");
    // Directory a has no such file, so the search goes on to b.
    EXPECT_EQ(g_resources.readFileContents("/only-b.txt"), "only b");

    ASSERT_TRUE(g_resources.addSearchPath(zip, true));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "zip");
    // The real directory of a packaged file is the package itself.
    EXPECT_EQ(g_resources.getRealDir("/same.txt"), zip);
    // The manager's record and PhysFS's own list must agree in content and order, as later lookups
    // go by the one and scripts see the other.
    EXPECT_EQ(toVector(g_resources.getSearchPaths()), (std::vector<std::string>{zip, a, b}));
    EXPECT_EQ(physfsSearchPath(), (std::vector<std::string>{zip, a, b}));

    // Names of every mounted directory and package, once each, in byte order.
    EXPECT_EQ(toVector(g_resources.listDirectoryFiles("/")),
              (std::vector<std::string>{"only-b.txt", "same.txt", "sub"}));
    // One name comes from a and the other from the zip; b has no sub and adds nothing.
    EXPECT_EQ(toVector(g_resources.listDirectoryFiles("/sub")), (std::vector<std::string>{"x.txt", "z.txt"}));

    EXPECT_TRUE(g_resources.removeSearchPath(zip));
    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "a");
    // Removing a path that is no longer mounted returns false and leaves the other two in place.
    EXPECT_FALSE(g_resources.removeSearchPath(zip));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 2u);

    // A path that cannot be mounted must not be recorded either, so the count stays at two.
    EXPECT_FALSE(g_resources.addSearchPath(m_root + "/missing", true));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 2u);
}

// A bare package name is looked for in the directories already mounted. The root is mounted with a
// trailing slash, and the recorded path must still equal zip, with one separator before rel.zip.
TEST_F(ResourceManagerTest, RelativePackageJoinsAMountedDirectory)
{
    std::string zip = makeZip("rel.zip", {{"r.txt", "r"}});
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/", false));
    ASSERT_TRUE(g_resources.addSearchPath("rel.zip", true));
    EXPECT_EQ(g_resources.getSearchPaths().front(), zip);
    // Without a leading slash and with no script directory, the name is taken from the root of the
    // virtual tree.
    EXPECT_EQ(g_resources.readFileContents("r.txt"), "r");
}

// A path without a leading slash is placed under the script directory, while one with a leading
// slash ignores it. The result starts with a slash in each row.
TEST_F(ResourceManagerTest, ResolvePathTable)
{
    struct Case {
        const char* scriptDir;
        const char* path;
        const char* resolved;
    };
    // A doubled slash becomes one, so "/a//b" gives "/a/b", but three in a row give two: "///a"
    // becomes "//a". Parent steps such as ".." are left alone. A script directory without a
    // leading slash gains one, so "modules" and "x" give "/modules/x".
    const Case cases[] = {
        {"", "/a//b", "/a/b"},
        {"", "x.png", "/x.png"},
        {"", "data/x", "/data/x"},
        {"", "///a", "//a"},
        {"", "/a/../b", "/a/../b"},
        {"/modules/game", "icons/a.png", "/modules/game/icons/a.png"},
        {"/modules/game", "/icons/a.png", "/icons/a.png"},
        {"modules", "x", "/modules/x"},
    };
    // Installed once; the rows then change just the string it returns.
    g_resources.setScriptDirSource(scriptDir);
    for(const Case& c : cases) {
        g_scriptDir = c.scriptDir;
        EXPECT_EQ(g_resources.resolvePath(c.path), c.resolved) << c.scriptDir << " " << c.path;
    }
}

// The type is appended with a dot unless the path already ends in that dot and type. isFileType
// answers the same question, so its result is true exactly in the rows whose path comes back
// unchanged.
TEST_F(ResourceManagerTest, GuessFilePathTable)
{
    struct Case {
        const char* path;
        const char* type;
        const char* guessed;
        bool isType;
    };
    // "windowqvui" ends in the letters but lacks the dot, and "a.lua.bak" has the type in the
    // middle, so both get an extension added.
    const Case cases[] = {
        {"window", "qvui", "window.qvui", false},         {"window.qvui", "qvui", "window.qvui", true},
        {"windowqvui", "qvui", "windowqvui.qvui", false}, {"/data/things.dat", "dat", "/data/things.dat", true},
        {"a.lua.bak", "lua", "a.lua.bak.lua", false},
    };
    for(const Case& c : cases) {
        EXPECT_EQ(g_resources.guessFilePath(c.path, c.type), c.guessed) << c.path;
        EXPECT_EQ(g_resources.isFileType(c.path, c.type), c.isType) << c.path;
    }
}

// Queries about missing names answer with false, an empty string, zero or an empty list instead of
// throwing, unlike openFile and readFileContents.
TEST_F(ResourceManagerTest, FileAndDirectoryQueries)
{
    qvtest::writeFile(m_root + "/a/f.txt", "f");
    fs::create_directories(m_root + "/a/dir");
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/a", false));

    EXPECT_TRUE(g_resources.fileExists("f.txt"));
    EXPECT_FALSE(g_resources.directoryExists("f.txt"));
    // A directory exists but is not a file, so exactly one of the two queries is true for it.
    EXPECT_FALSE(g_resources.fileExists("/dir"));
    EXPECT_TRUE(g_resources.directoryExists("/dir"));
    EXPECT_FALSE(g_resources.fileExists("nothing"));
    EXPECT_FALSE(g_resources.directoryExists("nothing"));
    EXPECT_EQ(g_resources.getRealDir("nothing"), "");
    EXPECT_EQ(g_resources.getRealDir("f.txt"), m_root + "/a");
    EXPECT_EQ(g_resources.getRealPath("f.txt"), m_root + "/a/f.txt");
    // Written after the directory was mounted; a mounted directory is read live, so the file is
    // found without mounting again.
    qvtest::writeFile(m_root + "/a/mod/icon.png", "png");
    g_resources.setScriptDirSource(scriptDir);
    g_scriptDir = "/mod";
    // The script directory applies here too: "icon.png" becomes "/mod/icon.png", then the real
    // path under the mount.
    EXPECT_EQ(g_resources.getRealPath("icon.png"), m_root + "/a/mod/icon.png");
    EXPECT_GT(g_resources.getFileTime("icon.png"), 0);
    // Left set, it would send "f.txt" to "/mod/f.txt", which does not exist.
    g_scriptDir.clear();
    EXPECT_GT(g_resources.getFileTime("f.txt"), 0);
    EXPECT_EQ(g_resources.getFileTime("nothing"), 0);
    EXPECT_TRUE(g_resources.listDirectoryFiles("nothing").empty());
}

// Opening throws with the resolved path, so "nope.txt" is reported as '/nope.txt'. Creating names
// the file as the caller gave it. The texts for a missing write directory are fetched from PhysFS,
// so the expectations follow its wording.
TEST_F(ResourceManagerTest, OpenAndCreateErrorsCarryPhysFSText)
{
    EXPECT_EQ(failure([] { g_resources.openFile("nope.txt"); }), "unable to open file '/nope.txt': not found");
    EXPECT_EQ(failure([] { g_resources.readFileContents("/d/nope.txt"); }),
              "unable to open file '/d/nope.txt': not found");
    const std::string noWriteDir = "failed to create file 'x.txt': ";
    // SetUp chooses no write directory, which is what makes this creation and the write below
    // fail.
    std::string message = failure([] { g_resources.createFile("x.txt"); });
    EXPECT_EQ(message, noWriteDir + PHYSFS_getErrorByCode(PHYSFS_ERR_NO_WRITE_DIR));

    // writeFileContents does not pass the failure on as an exception: it logs the text and returns
    // false.
    EXPECT_EQ(capturedStdout([] { EXPECT_FALSE(g_resources.writeFileContents("x.txt", "data")); }),
              std::string("ERROR: ") + PHYSFS_getErrorByCode(PHYSFS_ERR_NO_WRITE_DIR) + "\n");
}

// Once terminated (a Lua finaliser runs after the file system at shutdown), every call that would
// reach PhysFS fails with one error instead of crashing inside it; init brings it back.
TEST_F(ResourceManagerTest, CallsAfterTerminateFailWithOneError)
{
    // Mounted and readable before the stop, so the failures that follow come from terminate and
    // not from a missing file.
    qvtest::writeFile(m_root + "/a/f.txt", "f");
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/a", false));
    g_resources.terminate();

    std::stringstream stream;
    // Several of these report trouble by a false or empty result while the file system runs. Here
    // they must throw as well, so that a stopped file system is not mistaken for a missing file.
    // The name beside each call identifies it when the loop fails.
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"discoverWorkDir", [] { g_resources.discoverWorkDir("init.lua", "qvclient"); }},
        {"addSearchPath", [&] { g_resources.addSearchPath(m_root + "/a", false); }},
        {"removeSearchPath", [&] { g_resources.removeSearchPath(m_root + "/a"); }},
        {"searchAndAddPackages", [] { g_resources.searchAndAddPackages("/", ".zip"); }},
        {"setWriteDir", [&] { g_resources.setWriteDir(m_root, false); }},
        {"setupUserWriteDir", [] { g_resources.setupUserWriteDir("app"); }},
        {"fileExists", [] { g_resources.fileExists("/f.txt"); }},
        {"directoryExists", [] { g_resources.directoryExists("/"); }},
        {"getRealDir", [] { g_resources.getRealDir("/f.txt"); }},
        {"getRealPath", [] { g_resources.getRealPath("/f.txt"); }},
        {"getFileTime", [] { g_resources.getFileTime("/f.txt"); }},
        {"listDirectoryFiles", [] { g_resources.listDirectoryFiles("/"); }},
        {"getDirectoryFiles", [&] { g_resources.getDirectoryFiles(m_root + "/a", true, false); }},
        {"openFile", [] { g_resources.openFile("/f.txt"); }},
        {"createFile", [] { g_resources.createFile("x.txt"); }},
        {"readFileContents", [] { g_resources.readFileContents("/f.txt"); }},
        {"readFileStream", [&] { g_resources.readFileStream("/f.txt", stream); }},
        {"writeFileContents", [] { g_resources.writeFileContents("x.txt", "x"); }},
        {"makeDir", [] { g_resources.makeDir("d"); }},
        {"deleteFile", [] { g_resources.deleteFile("/f.txt"); }},
    };
    for(const auto& [name, call] : calls)
        EXPECT_EQ(failure(call), "the file system is not running") << name;
    // Path arithmetic needs no file system, and PhysFS answers the user directory without one.
    EXPECT_EQ(failure([] { g_resources.getUserDir(); }), "no exception");
    EXPECT_EQ(g_resources.resolvePath("/a//b"), "/a/b");
    EXPECT_EQ(g_resources.guessFilePath("window", "qvui"), "window.qvui");

    g_resources.init(nullptr);
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/a", false));
    EXPECT_EQ(g_resources.readFileContents("/f.txt"), "f");
}

// setWriteDir also mounts the directory, so files written there can be read back. Choosing another
// directory replaces that mount as well as the target of writes.
TEST_F(ResourceManagerTest, WriteDirectory)
{
    const std::string w1 = m_root + "/w1", w2 = m_root + "/w2";
    fs::create_directories(w1);
    fs::create_directories(w2);

    ASSERT_TRUE(g_resources.setWriteDir(w1));
    EXPECT_EQ(g_resources.getWriteDir(), w1);
    ASSERT_TRUE(g_resources.writeFileContents("x.txt", "hello"));
    EXPECT_EQ(qvtest::readFile(w1 + "/x.txt"), "hello");
    // Readable although the test never calls addSearchPath.
    EXPECT_EQ(g_resources.readFileContents("/x.txt"), "hello");
    // Both levels are made by one call. PhysFS does not create parents when it opens a file for
    // writing, so this has to come before createFile below.
    EXPECT_TRUE(g_resources.makeDir("d/e"));
    EXPECT_TRUE(fs::is_directory(w1 + "/d/e"));
    // The returned pointer lasts just until the end of this statement, and the bytes must be on
    // disk by the next. addU16 writes the low byte first, so 0x0102 is stored as 02 01.
    g_resources.createFile("d/e/f.bin")->addU16(0x0102);
    EXPECT_EQ(qvtest::readFile(w1 + "/d/e/f.bin"), "\x02\x01");
    EXPECT_TRUE(g_resources.deleteFile("/x.txt"));
    EXPECT_FALSE(fs::exists(w1 + "/x.txt"));

    // w1 leaves the search path as w2 enters it.
    ASSERT_TRUE(g_resources.setWriteDir(w2));
    EXPECT_EQ(toVector(g_resources.getSearchPaths()), std::vector<std::string>{w2});
    // The file is still on disk in w1 but is no longer visible through the virtual tree.
    EXPECT_FALSE(g_resources.fileExists("/d/e/f.bin"));

    // A refused directory leaves the previous one recorded, mounted and still writable.
    const std::string missing = m_root + "/missing";
    // The refusal is a logged line and a false result, not an exception.
    std::string log = capturedStdout([&] { EXPECT_FALSE(g_resources.setWriteDir(missing)); });
    EXPECT_EQ(log, "ERROR: Unable to set write directory '" + missing +
                       "': " + PHYSFS_getErrorByCode(PHYSFS_ERR_NOT_FOUND) + "\n");
    EXPECT_EQ(g_resources.getWriteDir(), w2);
    EXPECT_EQ(g_resources.getSearchPaths().back(), w2);
    EXPECT_TRUE(g_resources.writeFileContents("after.txt", "still"));
    EXPECT_EQ(qvtest::readFile(w2 + "/after.txt"), "still");
}

// The user directory ends in a slash, so the folder name is joined without adding another.
TEST_F(ResourceManagerTest, UserWriteDirectory)
{
    std::string user = g_resources.getUserDir();
    EXPECT_EQ(user, m_root + "/home/");
    ASSERT_TRUE(g_resources.setupUserWriteDir("qvtest"));
    EXPECT_EQ(g_resources.getWriteDir(), user + "qvtest");
    EXPECT_TRUE(fs::is_directory(user + "qvtest"));
    // The folder exists by now and is already the write directory; repeating the call succeeds and
    // does not mount it a second time.
    ASSERT_TRUE(g_resources.setupUserWriteDir("qvtest"));
    EXPECT_EQ(g_resources.getSearchPaths().size(), 1u);
}

// A write directory must be a directory. A plain file, named directly or through a link, is
// refused and left untouched, and the earlier write directory goes on working.
TEST_F(ResourceManagerTest, WriteDirOnAFileIsRefusedAndTheFileKeepsItsBytes)
{
    const std::string w = m_root + "/w", file = m_root + "/settings.qvml", link = m_root + "/link";
    fs::create_directories(w);
    qvtest::writeFile(file, "precious bytes");
    fs::create_symlink(file, link);
    ASSERT_TRUE(g_resources.setWriteDir(w));

    // The message names the path as given, so the link is reported by its own name and not by the
    // file it leads to.
    for(const std::string& path : {file, link}) {
        SCOPED_TRACE(path);
        std::string log = capturedStdout([&] { EXPECT_FALSE(g_resources.setWriteDir(path)); });
        EXPECT_EQ(log, "ERROR: Unable to set write directory '" + path + "': not a directory\n");
        EXPECT_EQ(qvtest::readFile(file), "precious bytes");
        EXPECT_EQ(g_resources.getWriteDir(), w);
        // The path itself is the content, so each pass writes different text and the check cannot
        // be met by what the previous pass left.
        EXPECT_TRUE(g_resources.writeFileContents("after.txt", path));
        EXPECT_EQ(qvtest::readFile(w + "/after.txt"), path);
    }
    // A link to a directory is a directory.
    fs::create_directory_symlink(w, m_root + "/wlink");
    EXPECT_TRUE(g_resources.setWriteDir(m_root + "/wlink"));
}

TEST_F(ResourceManagerTest, FailedUserWriteDirLeavesTheWriteDirAsItWas)
{
    // The user folder's name is taken by a file, so the folder cannot be made.
    const std::string home = g_resources.getUserDir(), blocked = home + "qvtest";
    // With a file of that name in the way, the folder cannot be created, which makes
    // setupUserWriteDir fail.
    qvtest::writeFile(blocked, "a file");
    const std::string w = m_root + "/w";
    fs::create_directories(w);

    // Restarting the file system clears the write directory, so the failure is tried once with w
    // to return to and once with none.
    for(bool previous : {true, false}) {
        SCOPED_TRACE(previous ? "with a write directory" : "without one");
        g_resources.terminate();
        g_resources.init(nullptr);
        if(previous) {
            ASSERT_TRUE(g_resources.setWriteDir(w));
        }

        std::string log = capturedStdout([] { EXPECT_FALSE(g_resources.setupUserWriteDir("qvtest")); });
        // rfind with position 0 matches at the very start or not at all. The reason after the
        // prefix comes from below and is not pinned.
        EXPECT_EQ(log.rfind("ERROR: Unable to create write directory '" + blocked + "': ", 0), 0u) << log;
        EXPECT_EQ(qvtest::readFile(blocked), "a file");
        EXPECT_EQ(g_resources.getWriteDir(), previous ? w : "");
        // PhysFS returns null when no write directory is set, so it is turned into an empty string
        // for the comparison. Asking PhysFS as well shows that its state and the manager's record
        // agree.
        const char* physfsWriteDir = PHYSFS_getWriteDir();
        EXPECT_EQ(physfsWriteDir ? physfsWriteDir : "", previous ? w : "");

        // The write succeeds just when there was a write directory before. The capture keeps the
        // error line of the other case out of the test output.
        capturedStdout([&] { EXPECT_EQ(g_resources.writeFileContents("settings.qvml", "x"), previous); });
        // A file here would mean the failed call had left the home directory as the write
        // directory.
        EXPECT_FALSE(fs::exists(home + "settings.qvml"));
        EXPECT_EQ(fs::exists(w + "/settings.qvml"), previous);
        // Cleared so that the second pass, which expects no file in w, does not find the one
        // written by the first.
        fs::remove(w + "/settings.qvml");
    }
}

// Contents are handled as bytes with a length: an embedded null neither ends a read nor cuts a
// write short.
TEST_F(ResourceManagerTest, WholeFileReadsAndWrites)
{
    ASSERT_TRUE(g_resources.setWriteDir(m_root));
    qvtest::writeFile(m_root + "/empty.txt", "");
    // The length is given because the literal has a null inside: three letters, the null, five
    // letters and the newline make 10.
    qvtest::writeFile(m_root + "/text.txt", std::string("two\0lines\n", 10));

    EXPECT_EQ(g_resources.readFileContents("/empty.txt"), "");
    // Old contents must be replaced. With nothing to read, the stream is left at its end, so a
    // caller's read loop stops at once.
    std::stringstream empty("leftover");
    g_resources.readFileStream("/empty.txt", empty);
    EXPECT_TRUE(empty.eof());

    std::stringstream text;
    // A stream that failed earlier must come back usable, positioned at the first byte.
    text.setstate(std::ios::failbit);
    g_resources.readFileStream("/text.txt", text);
    EXPECT_TRUE(text.good());
    EXPECT_EQ(text.tellg(), 0);
    // Reading through the buffer iterator keeps nulls and white space, which formatted extraction
    // would not.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(text), {}), std::string("two\0lines\n", 10));

    // This overload takes a pointer and a count, so the null in the middle is written like the
    // other bytes.
    const char bytes[] = {'\xFF', '\0', 'z'};
    EXPECT_TRUE(g_resources.writeFileContents("bytes.bin", bytes, 3));
    EXPECT_EQ(qvtest::readFile(m_root + "/bytes.bin"), std::string(bytes, 3));
}

TEST_F(ResourceManagerTest, FailedWritesAndDamagedReadsAreReported)
{
    ASSERT_TRUE(g_resources.setWriteDir(m_root));
    // Declared outside the block so that the result is checked after the limit has been lifted.
    std::string log;
    {
        // Room for the captured log line, not for the file.
        FileSizeLimit limit(4096);
        // 10000 bytes cannot fit under the limit of 4096, so the write fails partway and must be
        // reported by a log line and false.
        log = capturedStdout([] { EXPECT_FALSE(g_resources.writeFileContents("full", std::string(10000, 'x'))); });
    }
    EXPECT_TRUE(log.rfind("ERROR: unable to write file 'full': ", 0) == 0) << log;

    // A package entry whose compressed data is damaged cannot be read in full.
    std::string zip = makeZip("bad.zip", {{"big.txt", std::string(4096, 'a') + "tail"}});
    // The damage is done in the raw zip, because a package made normally would read correctly.
    std::string data = qvtest::readFile(zip);
    // The first occurrence of the name is in the entry's local header, ahead of the data; 7 is the
    // length of "big.txt".
    size_t start = data.find("big.txt") + 7;
    // Eight bytes of the compressed stream are overwritten, at offsets 4 to 11 after the name. The
    // directory at the end of the zip stays whole, so the package still mounts and the failure
    // appears on reading.
    for(size_t i = start + 4; i < start + 12 && i < data.size(); ++i)
        data[i] = static_cast<char>(0xFF);
    // The temporary stream closes at the end of the statement, so the damaged bytes are on disk
    // before the mount.
    std::ofstream(zip, std::ios::binary | std::ios::trunc) << data;
    ASSERT_TRUE(g_resources.addSearchPath(zip, true));
    std::string message = failure([] { g_resources.readFileContents("big.txt"); });
    EXPECT_TRUE(message.rfind("unable to read file '/big.txt': ", 0) == 0) << message;
}

// Both packages hold same.txt, so the content read shows which is searched first: p2 before p1,
// and both before the directory that contains them.
TEST_F(ResourceManagerTest, PackagesAreSearchedLastNameFirst)
{
    std::string p1 = makeZip("p1.zip", {{"same.txt", "p1"}});
    std::string p2 = makeZip("p2.zip", {{"same.txt", "p2"}});
    const std::string packages = m_root + "/data/packages/";
    fs::create_directories(packages);
    // The packages are zips under another extension, and they are found by that extension.
    fs::rename(p1, packages + "p1.qvpkg");
    fs::rename(p2, packages + "p2.qvpkg");
    // An unreadable package is logged and passed over without stopping the others. notes.txt has
    // another extension and is not mounted.
    qvtest::writeFile(packages + "bad.qvpkg", "not a package");
    qvtest::writeFile(packages + "notes.txt", "notes");
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/data", false));

    // The directory is given as a virtual path, yet the error names the package by its real path
    // on disk.
    std::string log = capturedStdout([] { g_resources.searchAndAddPackages("/packages", ".qvpkg"); });
    EXPECT_TRUE(log.rfind("ERROR: Unable to read package '" + m_root + "/data/packages/bad.qvpkg': ", 0) == 0) << log;

    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "p2");
    EXPECT_EQ(toVector(g_resources.getSearchPaths()),
              (std::vector<std::string>{packages + "p2.qvpkg", packages + "p1.qvpkg", m_root + "/data"}));
}

// getDirectoryFiles takes a real path and mounts it behind the existing mounts, so its files
// become readable without hiding those of the client.
TEST_F(ResourceManagerTest, ListingARealDirectoryDoesNotShadowTheSearchPath)
{
    qvtest::writeFile(m_root + "/client/same.txt", "client");
    qvtest::writeFile(m_root + "/real/same.txt", "real");
    qvtest::writeFile(m_root + "/real/only.txt", "only");
    qvtest::writeFile(m_root + "/real/sub/deep.txt", "deep");
    ASSERT_TRUE(g_resources.addSearchPath(m_root + "/client", false));

    const std::string real = m_root + "/real";
    // With the second argument true the result has bare names, otherwise full paths. With the
    // third false, a subdirectory is listed as an entry, so "sub" appears; with it true, its files
    // appear in its place.
    std::vector<std::string> names = g_resources.getDirectoryFiles(real, true, false);
    // Sorted because the test does not rely on the order in which a directory is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"only.txt", "same.txt", "sub"}));
    std::vector<std::string> paths = g_resources.getDirectoryFiles(real, false, true);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{real + "/only.txt", real + "/same.txt", real + "/sub/deep.txt"}));

    EXPECT_EQ(g_resources.readFileContents("/same.txt"), "client");
    EXPECT_EQ(g_resources.getSearchPaths().front(), m_root + "/client");
    // Found through the mount that the listing added; client has no such file.
    EXPECT_EQ(g_resources.readFileContents("/only.txt"), "only");
    // Listing again mounts nothing twice.
    size_t mounted = g_resources.getSearchPaths().size();
    g_resources.getDirectoryFiles(real, true, true);
    EXPECT_EQ(g_resources.getSearchPaths().size(), mounted);

    // A directory that does not exist yields an empty list, not an exception.
    EXPECT_TRUE(g_resources.getDirectoryFiles(m_root + "/missing", true, true).empty());
}

TEST_F(ResourceManagerTest, RecursiveListingEntersEachDirectoryOnce)
{
    // Two links back up the tree make a loop that doubles at every level.
    const std::string real = m_root + "/real";
    // One file above and one inside the linked directory, so a repeated visit would show as a
    // repeated name.
    qvtest::writeFile(real + "/top.txt", "top");
    qvtest::writeFile(real + "/a/inner.txt", "inner");
    // The target is relative to the link's own directory, so real/a/up1 leads back to real. With
    // two such links, each round through the tree would branch twice.
    fs::create_directory_symlink("..", real + "/a/up1");
    fs::create_directory_symlink("..", real + "/a/up2");

    // A trailing separator on the directory does not double in the paths.
    for(const std::string& dir : {real, real + "/"}) {
        SCOPED_TRACE(dir);
        std::vector<std::string> names = g_resources.getDirectoryFiles(dir, true, true);
        std::sort(names.begin(), names.end());
        // Each file appears once, and links to directories already entered add no entries.
        EXPECT_EQ(names, (std::vector<std::string>{"inner.txt", "top.txt"}));
        std::vector<std::string> paths = g_resources.getDirectoryFiles(dir, false, true);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{real + "/a/inner.txt", real + "/top.txt"}));
        // Either form of dir becomes real + "/a" here. Without recursion the links are not
        // followed but listed as entries, like the file beside them.
        paths = g_resources.getDirectoryFiles(dir + (dir.back() == '/' ? "a/" : "/a"), false, false);
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{real + "/a/inner.txt", real + "/a/up1", real + "/a/up2"}));
    }
}

TEST_F(ResourceManagerTest, DiscoverWorkDir)
{
    // The current directory belongs to the whole process, so it is kept here and restored at the
    // end.
    std::string previous = fs::current_path();
    qvtest::writeFile(m_root + "/work/init.lua", "-- start");
    fs::create_directories(m_root + "/empty");

    fs::current_path(m_root + "/empty");
    // The search fails when no place it tries has init.lua. Directories tried on the way must not
    // stay mounted, and no work directory is recorded.
    EXPECT_FALSE(g_resources.discoverWorkDir("init.lua", "qvclient"));
    EXPECT_TRUE(physfsSearchPath().empty());
    EXPECT_EQ(g_resources.getWorkDir(), "");

    fs::current_path(m_root + "/work");
    EXPECT_TRUE(g_resources.discoverWorkDir("init.lua", "qvclient"));
    // The work directory is stored with a trailing slash, and the removal below uses that same
    // form.
    EXPECT_EQ(g_resources.getWorkDir(), m_root + "/work/");
    EXPECT_EQ(g_resources.readFileContents("init.lua"), "-- start");
    // Searched, but not one of the script-added search paths.
    EXPECT_TRUE(g_resources.getSearchPaths().empty());
    EXPECT_TRUE(g_resources.removeSearchPath(m_root + "/work/"));
    EXPECT_TRUE(physfsSearchPath().empty());
    // Moves out of the temporary directory before the fixture deletes it.
    fs::current_path(previous);
}

} // namespace
