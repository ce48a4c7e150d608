// Writing markup back: exact output, quoting of awkward values, refused tags, and round trips.
#include "markup/qvmldocument.h"
#include "markup/qvmlemitter.h"
#include "markup/qvmltreedump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// Parses from memory; source only labels the document and its errors, so no such file has to
// exist.
QVMLDocumentPtr parseText(const std::string& text, const std::string& source = "/t.qvml")
{
    std::istringstream in(text);
    return QVMLDocument::parse(in, source);
}

// Compares what a reader sees: tags, value texts, null flags and structure. A tagless item's
// unique flag follows from whether its text holds a colon, so it is left out.
std::string tree(const QVMLNodePtr& node)
{
    return qvmltest::dump(node, false, false);
}

// Builds a node whose decoded value is exactly text, by quoting it and putting a backslash before
// each quote and backslash. Setting the text directly would let a value such as "x", with its own
// quotes, be decoded and lose them.
QVMLNodePtr textNode(const std::string& tag, const std::string& text, bool unique = true)
{
    QVMLNodePtr node = QVMLNode::create(tag, unique);
    std::string raw = "\"";
    for(char c : text) {
        if(c == '\\' || c == '"')
            raw += '\\';
        raw += c;
    }
    node->setValue(raw + "\"");
    // Tests the helper itself, so that a wrong escape here is not mistaken for an emitter error.
    EXPECT_EQ(node->value(), text);
    return node;
}

TEST(QVMLEmitter, ExampleDocumentByteForByte)
{
    QVMLDocumentPtr doc = QVMLDocument::create();
    QVMLNodePtr window = QVMLNode::create("window", true);
    window->addChild(QVMLNode::create("width", "800"));
    QVMLNodePtr item = QVMLNode::create();
    item->setValue("item");
    window->addChild(item);
    doc->addChild(window);
    // A document ends with a line feed, whereas a single node's text, as in the cases of the next
    // test, does not.
    EXPECT_EQ(doc->emit(), "window:\n  width: 800\n  - item\n");
}

TEST(QVMLEmitter, NodeLines)
{
    auto node = [](const std::string& tag, bool unique, bool null, const std::string& raw) {
        QVMLNodePtr n = QVMLNode::create(tag, unique);
        n->setNull(null);
        n->setValue(raw);
        return n;
    };
    // The block header records how many line feeds end the value: |- for none, | for one, |+ for
    // more. So "a\n\n" is written as |+ with the line a and one indented empty line. Quotes appear
    // only where plain text would read differently: at outer blanks, marks such as ~ or |, a
    // leading quote, or brackets at both ends. That is why [x]y stays plain. A backslash is
    // doubled only inside quotes.
    struct {
        QVMLNodePtr node;
        std::string text;
    } cases[] = {
        {node("k", true, false, ""), "k:"},
        {node("k", false, false, ""), "k"},
        {node("k", false, true, ""), "k: ~"},
        {node("", false, true, ""), "- ~"},
        {node("", false, false, ""), "-"},
        {node("k", false, false, "v"), "k: v"},
        {node("t", true, false, "a\nb"), "t: |-\n  a\n  b"},
        {node("t", true, false, "a\nb\n"), "t: |\n  a\n  b"},
        {node("t", true, false, "a\n\n"), "t: |+\n  a\n  "},
        {node("t", true, false, "\n"), "t: |\n  "},
        {node("t", true, false, " a\n\tb\n\n\n"), "t: |+\n   a\n  \tb\n  \n  "},
        {node("", false, false, "x\ny"), "- |-\n  x\n  y"},
        {node("q", true, false, "\"quoted\""), "q: quoted"},
        {node("q", true, false, "\"a\\nb\""), "q: |-\n  a\n  b"},
        {node("p", true, false, "C:\\new"), "p: C:\\new"},
        {textNode("s", " lead"), "s: \" lead\""},
        {textNode("s", "trail\t"), "s: \"trail\t\""},
        {textNode("s", "~"), "s: \"~\""},
        {textNode("s", "|"), "s: \"|\""},
        {textNode("s", "|-"), "s: \"|-\""},
        {textNode("s", "|+"), "s: \"|+\""},
        {textNode("s", "[a, b]"), "s: \"[a, b]\""},
        {textNode("s", "\"x\""), "s: \"\\\"x\\\"\""},
        {textNode("s", "\""), "s: \"\\\"\""},
        {textNode("s", " C:\\new "), "s: \" C:\\\\new \""},
        {textNode("s", "[a\nb]"), "s: \"[a\\nb]\""},
        {textNode("s", "[x]y"), "s: [x]y"},
        {textNode("", " item"), "- \" item\""},
    };
    for(const auto& c : cases)
        EXPECT_EQ(c.node->emit(), c.text) << c.text;

    // a line-broken value above children is quoted, or it would swallow them
    QVMLNodePtr parent = textNode("t", "a\nb");
    parent->addChild(QVMLNode::create("c", "1"));
    EXPECT_EQ(parent->emit(), "t: \"a\\nb\"\n  c: 1");
}

TEST(QVMLEmitter, RefusesTagsThatCannotBeRead)
{
    // Each of these would be read as something else: a colon ends the tag, a leading dash starts a
    // list item, // starts a comment, outer blanks are lost and a line feed splits the line.
    for(const char* tag : {"a:b", "-x", "//c", " pad", "pad ", "two\nlines", "x:"}) {
        QVMLDocumentPtr doc = QVMLDocument::create();
        QVMLNodePtr outer = QVMLNode::create("outer", true);
        QVMLNodePtr bad = QVMLNode::create(tag, "v");
        // The error must name the place the refused node came from, not the document that is being
        // written.
        bad->setSource("/s.qvml:4");
        // The bad node sits below another one, so the exception has to travel out of the nested
        // output.
        outer->addChild(bad);
        doc->addChild(outer);
        try {
            doc->emit();
            FAIL() << tag;
        } catch(const QVMLException& e) {
            EXPECT_EQ(std::string(e.what()), std::string("QVML error in '/s.qvml:4': cannot write tag '") + tag + "'");
        }
        // The predicate and emit have to agree, so that callers can test a tag before writing.
        EXPECT_FALSE(QVMLEmitter::isWritableTag(tag)) << tag;
    }
    // The same characters are harmless in other places: a dash or slash inside a tag, a single
    // leading slash, a blank between words.
    for(const char* tag : {"a", "a-b", "a/b", "/x", "~", "[x]", "@onClick", "!text", "a b"})
        EXPECT_TRUE(QVMLEmitter::isWritableTag(tag)) << tag;
}

TEST(QVMLEmitter, AwkwardValuesRoundTrip)
{
    const std::string values[] = {
        "plain",
        " lead",
        "trail ",
        "\tboth\t",
        "~",
        "|",
        "|-",
        "|+",
        "[list]",
        "[",
        "]",
        "\"",
        "\"\"",
        "\"quoted\"",
        "say \"hi\"",
        "C:\\new\\table",
        "\\",
        "\\\\n",
        "\\\"",
        "a:b",
        "- dash",
        "// slashes",
        "multi\nline",
        "multi\nline\n",
        "multi\nline\n\n",
        "\n",
        "\n\n",
        "\nlead",
        "  indented\n    more\n",
        "[a\nb]",
        "\"a\nb\"",
        "cr\r",
        "mid\rcr",
        "cr\r\nlf",
        "trailing blanks  \n  ",
        "tab\tinside",
        "x",
    };
    QVMLDocumentPtr doc = QVMLDocument::create();
    QVMLNodePtr items = QVMLNode::create("items", true);
    int n = 0;
    for(const std::string& v : values) {
        // Each value is tried twice, after a tag and as a list item. The item is the harder case
        // for text like "a:b", which could be taken for a tag and its value.
        doc->addChild(textNode("k" + std::to_string(n++), v));
        items->addChild(textNode("", v, false));
    }
    // Puts a broken text two levels down, where the block's indentation is added to the two blanks
    // that belong to the value's second line.
    QVMLNodePtr deep = QVMLNode::create("deep", true);
    QVMLNodePtr deeper = QVMLNode::create("deeper", false);
    deeper->addChild(textNode("v", "x\n  y"));
    deep->addChild(deeper);
    // These two are appended after the values, so that atIndex(i) in the document still matches
    // values[i].
    doc->addChild(items);
    doc->addChild(deep);

    const std::string text = doc->emit();
    QVMLDocumentPtr back = parseText(text);
    // Stops here on a wrong count, because the loop below goes by index.
    ASSERT_EQ(back->size(), doc->size()) << text;
    for(int i = 0; i < n; ++i) {
        EXPECT_EQ(back->atIndex(i)->value(), values[i]) << text;
        EXPECT_EQ(back->at("items")->atIndex(i)->value(), values[i]) << text;
    }
    EXPECT_EQ(tree(back), tree(doc));
    // Writing what was read back must change nothing more, so the output is stable after one pass.
    EXPECT_EQ(back->emit(), text);
}

TEST(QVMLEmitter, FixtureCorpusRoundTrips)
{
    int files = 0;
    for(const auto& entry : std::filesystem::directory_iterator(QV_FIXTURES "/qvml")) {
        // Hidden files are not part of the corpus.
        if(entry.path().filename().string().front() == '.')
            continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::stringstream content;
        content << file.rdbuf();
        SCOPED_TRACE(entry.path().string());

        QVMLDocumentPtr first = parseText(content.str(), entry.path().string());
        // An empty document would pass every comparison below without testing anything.
        ASSERT_GT(first->size(), 0);
        // The output is not compared with the file, whose layout may differ. The trees must match,
        // and a second writing must repeat the first exactly.
        const std::string text = first->emit();
        QVMLDocumentPtr second = parseText(text);
        EXPECT_EQ(tree(second), tree(first)) << text;
        EXPECT_EQ(second->emit(), text);
        ++files;
    }
    // Guards against a wrong or emptied directory, where the loop would run too rarely to prove
    // anything.
    EXPECT_GE(files, 5);
}

TEST(QVMLEmitter, SettingsFixtureReadsAsWritten)
{
    std::ifstream file(QV_FIXTURES "/qvml/settings.qvml", std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    QVMLDocumentPtr doc = parseText(content.str());
    // Covers the three block endings as well: note keeps one final line feed, keepall keeps three
    // and strip has none.
    struct {
        const char* key;
        std::string text;
    } expected[] = {
        {"padded", "  two blanks  "},
        {"tilde", "~"},
        {"bar", "|"},
        {"keep", "|+"},
        {"brackets", "[not a list]"},
        {"quoted", "\"already quoted\""},
        {"path", "C:\\new\\table"},
        {"plain path", "C:\\new\\table"},
        {"lone quote", ""},
        {"trailing tab", "tab\t"},
        {"note", "first line\n  indented line\n\nafter a blank\n"},
        {"keepall", "ends with blanks\n\n\n"},
        {"strip", "no final line feed"},
    };
    for(const auto& e : expected)
        EXPECT_EQ(doc->at(e.key)->value(), e.text) << e.key;
    EXPECT_TRUE(doc->atIndex(doc->size() - 1)->get("deeper") != nullptr);
    // A comma inside an item does not split it, and the dump shows the raw text, so seven keeps
    // its quotes.
    EXPECT_EQ(qvmltest::dump(doc->at("list")), "-=one -=two, three -=four, five -=six -=\"seven\"");

    // The same expectations must hold after writing and reading again, which ties the emitter's
    // quoting to the parser's rules.
    QVMLDocumentPtr back = parseText(doc->emit());
    for(const auto& e : expected)
        EXPECT_EQ(back->at(e.key)->value(), e.text) << e.key;
}

} // namespace
