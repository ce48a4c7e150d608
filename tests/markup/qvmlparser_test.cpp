// Markup syntax: every construct of the language and every parse error, as one table.
#include "markup/qvmldocument.h"
#include "markup/qvmltreedump.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The source name ends up in every expected error text, so the table below relies on this default.
QVMLDocumentPtr parseText(const std::string& text, const std::string& source = "/t.qvml")
{
    std::istringstream in(text);
    return QVMLDocument::parse(in, source);
}

struct ParseCase {
    const char* name;
    std::string text;
    std::string tree;  // dump of the document, when it parses
    std::string error; // the whole exception text, when it fails
};

// In the tree column "-" stands for an empty tag, ":" for unique, "=" comes before a value, "~"
// marks null and braces hold children. Line feeds within a value are written as backslash n. The
// block rows differ in their final line feeds: for hello and world followed by a blank line, "|"
// keeps one, "|-" none and "|+" both.
const ParseCase parseCases[] = {
    {"single pair without final line feed", "a: 1", "a:=1", ""},
    {"tag alone is not unique", "a\na", "a a", ""},
    {"repeated unique tag keeps the later in place", "a: 1\nb: 2\na: 3\n", "a:=3 b:=2", ""},
    {"colon ending the line gives an empty value", "a:\n", "a:", ""},
    {"value after the first colon", "url: http://x:80", "url:=http://x:80", ""},
    {"nesting and climbing back", "a\n  b\n    c\n  d\ne", "a{b{c} d} e", ""},
    {"climbing several levels at once", "a\n  b\n    c\n      d\ne: 1", "a{b{c{d}}} e:=1", ""},
    {"list items", "l\n  - x\n  -y\n  -", "l{-=x -=y -}", ""},
    {"minus always starts a list item", "n\n  -3", "n{-=3}", ""},
    {"list item with a colon is unique", "- a: b", "-:=a: b", ""},
    {"empty tag before a colon", ": v", "-:=v", ""},
    {"bracket list", "list: [a, \"b, c\", d\\, e]", "list:{-=a -=b, c -=d, e}", ""},
    {"bracket list escapes", "l: [x\\ny, \\\"q\\\", \\\\]", "l:{-=x\\ny -=\"q\" -=\\}", ""},
    {"empty brackets make no child", "x: []", "x:", ""},
    {"blank inside brackets is one empty item", "x: [ ]", "x:{-}", ""},
    {"trailing comma makes an empty last item", "x: [a,]", "x:{-=a -}", ""},
    {"same-tag lists merge their items", "x: [a]\nx: [b]", "x:{-=a -=b}", ""},
    {"null node", "x: ~\ny: ~ ", "x:~ y:~", ""},
    {"null list item", "- ~", "-~", ""},
    {"quotes and escapes stay raw", "q: \"a\\nb\"", "q:=\"a\\nb\"", ""},
    {"block keeps one final line feed", "text: |\n  hello\n  world\n\nnext: 1", "text:=hello\\nworld\\n next:=1", ""},
    {"block strips final line feeds", "text: |-\n  hello\n  world\n\nnext: 1", "text:=hello\\nworld next:=1", ""},
    {"block keeps every final line feed", "text: |+\n  hello\n  world\n\nnext: 1", "text:=hello\\nworld\\n\\n next:=1",
     ""},
    {"block keeps deeper indentation", "t: |\n  a\n      b\n   c\n", "t:=a\\n    b\\n c\\n", ""},
    {"block keeps tabs after its indentation", "t: |-\n  \tx", "t:=\\tx", ""},
    {"blank line inside a block", "t: |-\n  a\n\n  b", "t:=a\\n\\nb", ""},
    {"block at the end of the file", "t: |+\n  a\n", "t:=a\\n", ""},
    {"empty block", "t: |\nu: |-\nv: |+", "t:=\\n u: v:", ""},
    {"nested block ends at its node's depth", "a\n  t: |-\n    x\n  u: 1", "a{t:=x u:=1}", ""},
    {"block item", "l\n  - |-\n    x\n    y", "l{-=x\\ny}", ""},
    {"comments and blank lines", "// top\na: 1\n\n  // indented comment\n    \nb: 2", "a:=1 b:=2", ""},
    {"comment does not change the depth", "a\n    // deep\n  b", "a{b}", ""},
    {"carriage returns", "a: 1\r\n\r\nb: |\r\n  x\r\n  y\r\nc\r\n", "a:=1 b:=x\\r\\ny\\r\\n c", ""},
    {"empty text", "", "", ""},
    {"only blank lines", "\n\n  \n", "", ""},

    {"odd indentation", "a\n   b", "", "QVML error in '/t.qvml' at line 2: must indent every 2 spaces"},
    {"odd indentation of a comment", "a\n   //x", "", "QVML error in '/t.qvml' at line 2: must indent every 2 spaces"},
    {"odd indentation of a blank line", "a\n \nb", "", "QVML error in '/t.qvml' at line 2: must indent every 2 spaces"},
    {"tab indentation", "a\n\tb", "", "QVML error in '/t.qvml' at line 2: indentation with tabs are not allowed"},
    {"tab after spaces", "a\n  \tb", "", "QVML error in '/t.qvml' at line 2: indentation with tabs are not allowed"},
    {"two levels deeper", "a\n    b", "",
     "QVML error in '/t.qvml' at line 2: invalid indentation depth, are you indenting correctly?"},
    {"first node indented", "  a: 1", "",
     "QVML error in '/t.qvml' at line 1: invalid indentation depth, are you indenting correctly?"},
    {"first node indented after comments", "// c\n\n  a", "",
     "QVML error in '/t.qvml' at line 3: invalid indentation depth, are you indenting correctly?"},
    {"odd line that ends a block", "a: |\n  x\n b", "",
     "QVML error in '/t.qvml' at line 3: must indent every 2 spaces"},
    {"tab line that ends a block", "a\n  t: |\n    x\n\ty", "",
     "QVML error in '/t.qvml' at line 4: indentation with tabs are not allowed"},
    {"unknown escape in a list", "a\nl: [x\\q]", "", "QVML error in '/t.qvml' at line 2: unknown escape sequence"},
    {"escape at the end of a list", "l: [x\\]", "", "QVML error in '/t.qvml' at line 1: cannot end with escape"},
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

class QVMLParserTable : public testing::TestWithParam<ParseCase> {};

TEST_P(QVMLParserTable, ParsesOrFailsExactly)
{
    const ParseCase& c = GetParam();
    // No catch is needed in this branch: an exception that leaves the test body is reported by
    // googletest as a failure.
    if(c.error.empty()) {
        QVMLDocumentPtr doc = parseText(c.text);
        EXPECT_EQ(qvmltest::dump(doc), c.tree);
    } else {
        try {
            parseText(c.text);
            FAIL() << "parsed, expected: " << c.error;
        } catch(const QVMLException& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

// Test names may hold only letters, digits and underscores, so everything else becomes an
// underscore. Two rows whose names differ only in such characters would clash. The cast is needed
// because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Syntax, QVMLParserTable, testing::ValuesIn(parseCases), [](const auto& info) {
    std::string name;
    for(const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

TEST(QVMLParser, SourcesNameFileAndLine)
{
    QVMLDocumentPtr doc = parseText("// head\nwindow\n  size: [1, 2]\n  text: |\n    a\n  b: 1\n", "/ui/a.qvui");
    EXPECT_EQ(doc->source(), "/ui/a.qvui");
    // A parsed document has no tag, while one made by QVMLDocument::create has the tag "doc".
    EXPECT_EQ(doc->tag(), "");
    QVMLNodePtr window = doc->at("window");
    EXPECT_EQ(window->source(), "/ui/a.qvui:2");
    EXPECT_EQ(window->at("size")->source(), "/ui/a.qvui:3");
    // Items of a bracket list get no source of their own, so an error raised on one would name no
    // file or line.
    EXPECT_EQ(window->at("size")->atIndex(0)->source(), "");
    EXPECT_EQ(window->at("text")->source(), "/ui/a.qvui:4");
    EXPECT_EQ(window->at("b")->source(), "/ui/a.qvui:6");
}

TEST(QVMLParser, UnreadableStreamFailsWithoutLine)
{
    std::istringstream in;
    // The stream is no longer good before the first read, so the error has no line to name. An
    // empty stream in a good state is something else: it parses to an empty document, as the table
    // shows.
    in.setstate(std::ios::eofbit);
    try {
        QVMLDocument::parse(in, "/empty.qvml");
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(), "QVML error in '/empty.qvml': cannot read from input stream");
    }
}

TEST(QVMLParser, ChildOfReplacedNodeIsKeptAlive)
{
    // the second "a" replaces the first while the first is still the current parent
    QVMLDocumentPtr doc = parseText("a:\n  b: 1\n  a: 2\n  c: 3\na: 4\n  d: 5");
    // The second a is added before its own child is read. With no children yet it replaces the
    // first instead of merging, so b, the inner a and c are gone, and d then goes under the new
    // node.
    EXPECT_EQ(qvmltest::dump(doc), "a:=4{d:=5}");
}

TEST(QVMLParser, ManySiblingsMatchTheSameChildrenAddedOneByOne)
{
    // past the size where a parent indexes its children, with repeats, plain tags and items
    std::string text;
    QVMLDocumentPtr expected = QVMLDocument::create();
    for(int i = 0; i < 300; ++i) {
        // The keys repeat after 170, so k0 to k129 occur twice and the later value replaces the
        // earlier one in place.
        const std::string key = "k" + std::to_string(i % 170);
        text += key + ": " + std::to_string(i) + "\n";
        expected->addChild(QVMLNode::create(key, std::to_string(i)));
        if(i % 7 == 0) {
            text += "plain" + std::to_string(i % 21) + "\n";
            // Three tags occur here, plain0, plain7 and plain14. A line without a colon makes a
            // plain node, so all repeats are kept side by side.
            expected->addChild(QVMLNode::create("plain" + std::to_string(i % 21)));
        }
        if(i % 11 == 0) {
            text += "- item" + std::to_string(i) + "\n";
            // Made without a tag and left plain, as the parser does for a list item with no colon
            // in it.
            QVMLNodePtr item = QVMLNode::create();
            item->setValue("item" + std::to_string(i));
            expected->addChild(item);
        }
    }
    QVMLDocumentPtr doc = parseText(text);
    EXPECT_EQ(qvmltest::dump(doc), qvmltest::dump(expected));
    EXPECT_EQ(doc->size(), expected->size());
    // k3 is written at 3 and again at 173, and the later value must be the one found.
    EXPECT_EQ(doc->valueAt<int>("k3"), 173);
}

} // namespace
