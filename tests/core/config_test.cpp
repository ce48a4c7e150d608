// Settings files on the real virtual file system: entries, named configs, saving at terminate, errors.
#include "core/configmanager.h"
#include "markup/qvmldocument.h"
#include "support/logcapture.h"
#include "support/vfsfixture.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using qvtest::capturedStdout;

// Starts the config manager on the fixture's temporary file system, so that the tests can compare
// entries in memory with the files behind them.
class Configs : public qvtest::VfsFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(VfsFixture::SetUp());
        g_configs.init();
    }
    void TearDown() override
    {
        // Runs before the base class takes the file system down, because terminate may still write
        // the settings file. Tests that already called it get a second call here, which must do no
        // harm.
        g_configs.terminate();
        VfsFixture::TearDown();
    }

    // Looks into the real directory, past the virtual file system.
    bool onDisk(const std::string& name) { return std::filesystem::exists(m_tmp.path / name); }
};

// Texts that come back changed if they are written without care: outer blanks, quotes, marks with
// a meaning in the format, and one, two or no line ends at the end. In C:\new\table an unescaped
// backslash would turn into a line end and a tab.
const std::vector<std::string> awkwardTexts = {
    "plain",          "  padded  ", "~",      "|",          "|+",         "[not a list]", "\"quoted\"",     "\"",
    "C:\\new\\table", "a:b",        "- dash", "// slashes", "two\nlines", "ends\n",       "ends twice\n\n", "\n",
    "tab\t",          "cr\r",       "\\\"",
};

TEST_F(Configs, SettingsLoadChangeAndSaveAtTerminate)
{
    write("settings.qvml", "volume: 80\nname: \"  Alice \"\nservers:\n  - one\n  - two\n");
    ConfigPtr settings = g_configs.loadSettings("/settings.qvml");
    ASSERT_TRUE(settings);
    // Loading fills the one settings object, so a pointer taken from getSettings() stays current.
    EXPECT_EQ(settings, g_configs.getSettings());
    EXPECT_EQ(settings->getFileName(), "/settings.qvml");
    EXPECT_EQ(settings->getValue("volume"), "80");
    EXPECT_EQ(settings->getValue("name"), "  Alice ");
    EXPECT_EQ(settings->getList("servers"), (std::vector<std::string>{"one", "two"}));
    // A list asked for as a single value gives the empty text, just like a missing entry.
    EXPECT_EQ(settings->getValue("servers"), "");
    EXPECT_EQ(settings->getValue("missing"), "");
    EXPECT_TRUE(settings->getList("missing").empty());
    // the settings config is not one of the named configs
    EXPECT_FALSE(g_configs.get("/settings.qvml"));

    // Existing entries are changed where they stand and new ones go to the end, which fixes the
    // order in the saved file.
    settings->setValue("volume", "35");
    settings->setList("servers", {"three"});
    settings->setValue("added", "x");
    g_configs.terminate();
    // terminate writes the settings and then drops them.
    EXPECT_FALSE(g_configs.getSettings());
    EXPECT_EQ(read("settings.qvml"), "volume: 35\nname: \"  Alice \"\nservers:\n  - three\nadded: x\n");
}

TEST_F(Configs, AwkwardValuesSurviveSaveAndLoad)
{
    ConfigPtr settings = g_configs.getSettings();
    for(std::size_t i = 0; i < awkwardTexts.size(); ++i)
        settings->setValue("k" + std::to_string(i), awkwardTexts[i]);
    settings->setList("list", awkwardTexts);
    for(std::size_t i = 0; i < awkwardTexts.size(); ++i)
        EXPECT_EQ(settings->getValue("k" + std::to_string(i)), awkwardTexts[i]);
    EXPECT_EQ(settings->getList("list"), awkwardTexts);

    // Without a file name there is nowhere to save to. Loading a missing file returns null but
    // still gives the settings that name and keeps their entries, so the next save works.
    EXPECT_FALSE(settings->save());
    EXPECT_FALSE(g_configs.loadSettings("/awkward.qvml"));
    ASSERT_TRUE(settings->save());
    // Drops the entries held in memory, so what is read after the new init can only come from the
    // file.
    g_configs.terminate();

    g_configs.init();
    ConfigPtr back = g_configs.loadSettings("/awkward.qvml");
    ASSERT_TRUE(back);
    for(std::size_t i = 0; i < awkwardTexts.size(); ++i)
        EXPECT_EQ(back->getValue("k" + std::to_string(i)), awkwardTexts[i]) << read("awkward.qvml");
    EXPECT_EQ(back->getList("list"), awkwardTexts);
}

// Covers how each kind of entry is stored, replaced, merged and removed.
TEST_F(Configs, EntryRules)
{
    ConfigPtr c = g_configs.getSettings();
    c->setValue("a", "1");
    EXPECT_TRUE(c->exists("a"));
    // An empty value removes the entry instead of storing it; an empty list does the same below.
    c->setValue("a", "");
    EXPECT_FALSE(c->exists("a"));
    EXPECT_EQ(c->getValue("a"), "");

    c->setList("l", {"x", "y"});
    EXPECT_TRUE(c->exists("l"));
    c->setList("l", {});
    EXPECT_FALSE(c->exists("l"));

    QVMLNodePtr node = QVMLNode::create("ignored", false);
    node->addChild(QVMLNode::create("w", "1"));
    node->addChild(QVMLNode::create("h", "2"));
    c->setNode("size", node);
    QVMLNodePtr stored = c->getNode("size");
    ASSERT_TRUE(stored);
    // The config keeps a copy that takes the key as its tag and is made unique. The caller's node
    // keeps its own tag and can be used again.
    EXPECT_NE(stored, node);
    EXPECT_EQ(stored->tag(), "size");
    EXPECT_TRUE(stored->isUnique());
    EXPECT_EQ(node->tag(), "ignored");
    // getNode hands out the stored node itself, not a new copy each time.
    EXPECT_EQ(c->getNode("size"), stored);

    QVMLNodePtr more = QVMLNode::create("", false);
    more->addChild(QVMLNode::create("h", "3"));
    more->addChild(QVMLNode::create("d", "4"));
    // A merge replaces children with the same tag in place, adds new ones at the end and keeps the
    // others: h turns from 2 to 3, d is added and w stays.
    c->mergeNode("size", more);
    EXPECT_EQ(c->getNode("size")->emit(), "size:\n  w: 1\n  h: 3\n  d: 4");

    // Setting, unlike merging, replaces the whole node, so w is gone.
    c->setNode("size", more);
    EXPECT_EQ(c->getNode("size")->emit(), "size:\n  h: 3\n  d: 4");

    c->remove("size");
    EXPECT_FALSE(c->getNode("size"));
    // Removing a key that is not there is no error.
    c->remove("size");
}

TEST_F(Configs, KeysThatCannotBeWrittenAreRefused)
{
    ConfigPtr c = g_configs.getSettings();
    // Both setters throw for these keys and leave no entry, so the file cannot end up with a line
    // that does not read back as its key.
    for(const char* key : {"a:b", "-a", "//a", " a"}) {
        EXPECT_THROW(c->setValue(key, "v"), QVMLException) << key;
        EXPECT_THROW(c->setList(key, {"v"}), QVMLException) << key;
        EXPECT_FALSE(c->exists(key));
    }
    QVMLNodePtr node = QVMLNode::create("n", true);
    // The node's own tag is fine. The check also covers its children, and the error names the
    // child's tag.
    node->addChild(QVMLNode::create("bad:key", "1"));
    try {
        c->setNode("n", node);
        // Reached only if nothing was thrown. The exception is caught by hand because EXPECT_THROW
        // would not show its text.
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(), "QVML error: cannot write tag 'bad:key'");
    }
    EXPECT_FALSE(c->exists("n"));
}

// Follows named configs through load, unload, create and terminate, with the file on disk changed
// in between to show when it is read.
TEST_F(Configs, NamedConfigsAreOpenedOnceAndNotSavedAtTerminate)
{
    write("other.qvml", "a: 1\n");
    ConfigPtr other = g_configs.load("/other.qvml");
    ASSERT_TRUE(other);
    EXPECT_EQ(g_configs.get("/other.qvml"), other);
    // Names are told apart by case.
    EXPECT_FALSE(g_configs.get("/OTHER.qvml"));

    write("other.qvml", "a: 2\n");
    // A config that is already open is returned as it is. The file is not read again, so the value
    // stays 1.
    EXPECT_EQ(g_configs.load("/other.qvml"), other);
    EXPECT_EQ(other->getValue("a"), "1");

    EXPECT_TRUE(g_configs.unload("/other.qvml"));
    EXPECT_FALSE(g_configs.unload("/other.qvml"));
    EXPECT_FALSE(g_configs.get("/other.qvml"));
    // The held pointer stays usable, but the config has lost its name and its entries.
    EXPECT_EQ(other->getFileName(), "");
    // a config dropped by unload reads nothing and keeps nothing
    other->setValue("b", "1");
    EXPECT_FALSE(other->exists("b"));
    EXPECT_FALSE(other->save());
    EXPECT_FALSE(other->unload());

    ConfigPtr again = g_configs.load("/other.qvml");
    ASSERT_TRUE(again);
    // After the unload, loading makes a new object and reads the file as it is now.
    EXPECT_NE(again, other);
    EXPECT_EQ(again->getValue("a"), "2");

    // A missing file is no error worth a log line: load returns null and creates nothing.
    std::string log = capturedStdout([] { EXPECT_FALSE(g_configs.load("/missing.qvml")); });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(onDisk("missing.qvml"));

    ConfigPtr created = g_configs.create("/created.qvml");
    ASSERT_TRUE(created);
    // A config without entries is written as a single line end.
    EXPECT_EQ(read("created.qvml"), "\n");
    EXPECT_EQ(g_configs.create("/created.qvml"), created);
    // create also returns an open config instead of starting over.
    EXPECT_EQ(g_configs.create("/other.qvml"), again);

    // Neither change is saved by hand, and terminate writes only the settings, so both files keep
    // their old text.
    again->setValue("a", "3");
    created->setValue("c", "1");
    g_configs.terminate();
    EXPECT_EQ(read("other.qvml"), "a: 2\n");
    EXPECT_EQ(read("created.qvml"), "\n");
    EXPECT_FALSE(g_configs.get("/other.qvml"));
}

TEST_F(Configs, ErrorTexts)
{
    EXPECT_EQ(capturedStdout([] { EXPECT_FALSE(g_configs.load("")); }),
              "ERROR: Must provide a configuration file to load.\n");
    EXPECT_EQ(capturedStdout([] { EXPECT_FALSE(g_configs.loadSettings("")); }),
              "ERROR: Must provide a configuration file to load.\n");

    write("bad.qvml", "a\n\tb\n");
    EXPECT_EQ(capturedStdout([] { EXPECT_FALSE(g_configs.load("/bad.qvml")); }),
              "ERROR: Unable to parse configuration file '/bad.qvml': QVML error in '/bad.qvml' at line 2: indentation "
              "with tabs are not allowed\n");
    // A file that load cannot parse is not kept under its name; the next test shows that create
    // does keep it.
    EXPECT_FALSE(g_configs.get("/bad.qvml"));
}

TEST_F(Configs, UnparsableFilesAreNeverOverwritten)
{
    const std::string broken = "volume: 80\n   odd: indentation\n";
    write("settings.qvml", broken);
    write("named.qvml", broken);

    ConfigPtr settings = g_configs.getSettings();
    settings->setValue("kept", "1");
    std::string log = capturedStdout([] { EXPECT_FALSE(g_configs.loadSettings("/settings.qvml")); });
    EXPECT_NE(log.find("ERROR: Unable to parse configuration file '/settings.qvml': QVML error in '/settings.qvml' at "
                       "line 2: must indent every 2 spaces"),
              std::string::npos);
    // the old entries stay, the file name is taken over
    EXPECT_EQ(settings->getFileName(), "/settings.qvml");
    EXPECT_EQ(settings->getValue("kept"), "1");
    // This mark is what later keeps the settings from being saved over the file they could not
    // read.
    EXPECT_TRUE(settings->isUnreadable());

    ConfigPtr named;
    log = capturedStdout([&] { named = g_configs.create("/named.qvml"); });
    EXPECT_NE(log.find("ERROR: Unable to parse configuration file '/named.qvml': "), std::string::npos) << log;
    ASSERT_TRUE(named);
    // create still returns and registers a config for an unreadable file, but does not write the
    // empty one it would write for a missing file.
    EXPECT_EQ(g_configs.get("/named.qvml"), named);
    EXPECT_EQ(read("named.qvml"), broken);

    settings->setValue("changed", "2");
    log = capturedStdout([] { g_configs.terminate(); });
    // The settings hold entries that are now lost, hence the warning. The named config causes
    // none, because terminate does not save it in any case.
    EXPECT_EQ(log, "WARNING: Configuration file '/settings.qvml' was not saved: it could not be parsed\n");
    EXPECT_EQ(read("settings.qvml"), broken);
    EXPECT_EQ(read("named.qvml"), broken);
}

// An empty file is also reported as unparsable, but it holds nothing that could be lost, so saving
// over it is allowed.
TEST_F(Configs, EmptySettingsFileIsWrittenOver)
{
    write("settings.qvml", "");
    std::string log = capturedStdout([] { EXPECT_FALSE(g_configs.loadSettings("/settings.qvml")); });
    EXPECT_EQ(log, "ERROR: Unable to parse configuration file '/settings.qvml': QVML error in '/settings.qvml': cannot "
                   "read from input stream\n");
    g_configs.getSettings()->setValue("a", "1");
    g_configs.terminate();
    EXPECT_EQ(read("settings.qvml"), "a: 1\n");
}

TEST_F(Configs, CreateMakesTheMissingFileAtOnce)
{
    EXPECT_FALSE(onDisk("new.qvml"));
    ConfigPtr config = g_configs.create("new.qvml");
    ASSERT_TRUE(config);
    // The name is kept as it was given, without a leading slash added.
    EXPECT_EQ(config->getFileName(), "new.qvml");
    EXPECT_EQ(read("new.qvml"), "\n");
    config->setValue("x", "1");
    EXPECT_TRUE(config->save());
    EXPECT_EQ(read("new.qvml"), "x: 1\n");
}

} // namespace
