// The document model: child rules, lookups, copies and typed values with their errors.
#include "markup/qvmldocument.h"
#include "markup/qvmltreedump.h"
#include "stdext/point.h"
#include "stdext/size.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using qvmltest::dump;

QVMLNodePtr valued(const std::string& tag, const std::string& value, bool unique = true)
{
    QVMLNodePtr node = QVMLNode::create(tag, unique);
    node->setValue(value);
    return node;
}

QVMLNodePtr parent(std::initializer_list<QVMLNodePtr> children, const std::string& tag = "p", bool unique = true)
{
    QVMLNodePtr node = QVMLNode::create(tag, unique);
    for(const QVMLNodePtr& child : children)
        node->addChild(child);
    return node;
}

TEST(QVMLNode, UniqueChildIsReplacedInPlace)
{
    QVMLNodePtr p = parent({valued("a", "1"), valued("size", "1"), valued("b", "2")});
    QVMLNodePtr replacement = valued("size", "2");
    p->addChild(replacement);
    EXPECT_EQ(dump(p), "a:=1 size:=2 b:=2");
    EXPECT_EQ(p->atIndex(1), replacement);

    // a non-unique newcomer replaces a unique child too, and becomes unique
    p->addChild(valued("a", "3", false));
    EXPECT_EQ(dump(p), "a:=3 size:=2 b:=2");
}

TEST(QVMLNode, NonUniqueSiblingsStandSideBySide)
{
    QVMLNodePtr p = parent(
        {valued("item", "1", false), valued("item", "2", false), valued("", "x:y", true), valued("", "x:y", true)});
    EXPECT_EQ(dump(p), "item=1 item=2 -:=x:y -:=x:y");
}

TEST(QVMLNode, ReplacementRemovesEveryOtherSameTag)
{
    QVMLNodePtr nullItem = QVMLNode::create("item", false);
    nullItem->setNull(true);
    QVMLNodePtr p = parent({valued("item", "1", false), valued("x", "0"), valued("item", "2", false), nullItem});
    p->addChild(valued("item", "3"));
    EXPECT_EQ(dump(p), "item:=3 x:=0");
}

TEST(QVMLNode, MergingKeepsOldChildrenThenNew)
{
    QVMLNodePtr oldStyle =
        parent({valued("color", "red"), valued("width", "1"), valued("", "", false)}, "style", false);
    oldStyle->setValue("old");
    oldStyle->setSource("/a.qvui:1");
    QVMLNodePtr newStyle = parent({valued("width", "2"), valued("height", "3")}, "style", true);
    newStyle->setSource("/b.qvui:7");

    QVMLNodePtr p = parent({valued("first", "1"), oldStyle});
    p->addChild(newStyle);
    EXPECT_EQ(dump(p), "first:=1 style=old{color:=red width:=2 - height:=3}");
    // the newcomer keeps its tag and source, and takes the old value and flags
    EXPECT_EQ(p->atIndex(1), newStyle);
    EXPECT_EQ(newStyle->source(), "/b.qvui:7");
    EXPECT_FALSE(newStyle->isUnique());
}

TEST(QVMLNode, LookupsSkipNullNodesButIndexCountsThem)
{
    QVMLNodePtr nullK = QVMLNode::create("k", false);
    nullK->setNull(true);
    QVMLNodePtr k = valued("k", "1", false);
    QVMLNodePtr p = parent({nullK, k});

    EXPECT_EQ(p->get("k"), k);
    EXPECT_EQ(p->atIndex(0), nullK);
    EXPECT_EQ(p->size(), 2);
    ASSERT_EQ(p->children().size(), 1u);
    EXPECT_EQ(p->children()[0], k);
    EXPECT_TRUE(p->hasChildren());
    EXPECT_EQ(p->valueAt<int>("k", 7), 1);

    QVMLNodePtr onlyNull = parent({nullK});
    EXPECT_FALSE(onlyNull->hasChildren());
    EXPECT_FALSE(onlyNull->get("k"));
    EXPECT_EQ(onlyNull->valueAt<int>("k", 7), 7);
    EXPECT_EQ(onlyNull->valueAt<std::string>("missing", "d"), "d");
}

TEST(QVMLNode, RemoveChildByIdentity)
{
    QVMLNodePtr a = valued("a", "1", false);
    QVMLNodePtr twin = valued("a", "1", false);
    QVMLNodePtr p = parent({a});
    EXPECT_FALSE(p->removeChild(twin));
    EXPECT_TRUE(p->removeChild(a));
    EXPECT_EQ(p->size(), 0);
}

TEST(QVMLNode, CloneCopyAndMerge)
{
    QVMLNodePtr inner = parent({valued("x", "1")}, "inner");
    QVMLNodePtr source = parent({inner, valued("y", "2")}, "src");
    source->setValue("v");
    source->setSource("/s.qvml:3");
    source->setNull(true);

    QVMLNodePtr clone = source->clone();
    EXPECT_EQ(dump(parent({clone})), dump(parent({source})));
    EXPECT_NE(clone->atIndex(0), inner);
    EXPECT_EQ(clone->source(), "/s.qvml:3");
    clone->atIndex(0)->atIndex(0)->setValue("changed");
    EXPECT_EQ(inner->atIndex(0)->rawValue(), "1");

    QVMLNodePtr target = parent({valued("gone", "1")}, "target");
    target->copy(source);
    EXPECT_EQ(dump(parent({target})), dump(parent({source})));
    // copying from its own child is safe
    target->copy(target->atIndex(0));
    EXPECT_EQ(dump(parent({target})), "inner:{x:=1}");

    QVMLNodePtr base = parent({valued("a", "1")}, "base");
    base->setValue("keep");
    base->setUnique(false);
    base->merge(source);
    EXPECT_EQ(base->tag(), "src");
    EXPECT_EQ(base->source(), "/s.qvml:3");
    EXPECT_EQ(base->rawValue(), "keep");
    EXPECT_FALSE(base->isUnique());
    EXPECT_FALSE(base->isNull());
    EXPECT_EQ(dump(base), "a:=1 inner:{x:=1} y:=2");
}

TEST(QVMLNode, LookupErrorsNameTheNode)
{
    QVMLNodePtr node = QVMLNode::create("window");
    node->setSource("/ui/a.qvui:12");
    try {
        node->at("size");
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(), "QVML error in '/ui/a.qvui:12': child node with tag 'size' not found");
    }
    node->addChild(QVMLNode::create("a"));
    EXPECT_NO_THROW(node->atIndex(0));
    for(int index : {1, -1}) {
        try {
            node->atIndex(index);
            FAIL();
        } catch(const QVMLException& e) {
            EXPECT_EQ(std::string(e.what()),
                      "QVML error in '/ui/a.qvui:12': child node with index '" + std::to_string(index) + "' not found");
        }
    }
    // a node made in code has no source
    try {
        QVMLNode::create("x")->at("y");
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(), "QVML error: child node with tag 'y' not found");
    }
}

TEST(QVMLNode, TextValues)
{
    struct {
        std::string raw, text;
    } cases[] = {
        {"plain", "plain"},
        {"\"a\\nb\"", "a\nb"},
        {"a\\nb", "a\\nb"},
        {"\"C:\\\\new\"", "C:\\new"},
        {"\"\\\\\\\\n\"", "\\\\n"},
        {"\"say \\\"hi\\\" \\'x\\'\\t!\"", "say \"hi\" 'x'\t!"},
        {"\"\\q\\\"", "\\q\\"},
        {"\"  padded \"", "  padded "},
        {"\"", ""},
        {"\"\"", ""},
        {"\"open", "\"open"},
        {"", ""},
    };
    for(const auto& c : cases) {
        QVMLNodePtr node = valued("k", c.raw);
        EXPECT_EQ(node->value<std::string>(), c.text) << c.raw;
        EXPECT_EQ(node->value(), c.text) << c.raw;
        EXPECT_EQ(node->rawValue(), c.raw);
    }
}

template<typename T>
void expectCastFailure(const std::string& raw, const std::string& typeName)
{
    QVMLNodePtr node = valued("k", raw);
    node->setSource("/a.qvml:3");
    try {
        node->value<T>();
        FAIL() << raw << " read as " << typeName;
    } catch(const QVMLException& e) {
        EXPECT_EQ(std::string(e.what()),
                  "QVML error in '/a.qvml:3': failed to cast node value '" + raw + "' to type '" + typeName + "'");
    }
}

TEST(QVMLNode, TypedValuesAcceptAndReject)
{
    auto num = [](const std::string& raw) { return valued("k", raw); };
    EXPECT_EQ(num("-3")->value<int>(), -3);
    EXPECT_EQ(num("42")->value<int>(), 42);
    EXPECT_EQ(num("")->value<int>(), 0);
    EXPECT_EQ(num("-")->value<int>(), 0);
    EXPECT_EQ(num("2147483647")->value<int>(), 2147483647);
    for(const char* bad : {"3-", "--1", "1.5", " 1", "12a", "+1", "2147483648"})
        expectCastFailure<int>(bad, "int");

    EXPECT_FLOAT_EQ(num("1.5")->value<float>(), 1.5f);
    EXPECT_FLOAT_EQ(num("-0.25")->value<float>(), -0.25f);
    EXPECT_FLOAT_EQ(num("7")->value<float>(), 7.0f);
    EXPECT_DOUBLE_EQ(num("-2.5")->value<double>(), -2.5);
    for(const char* bad : {".5", "5.", "1.2.3", "1e3", "", "-", "5-"})
        expectCastFailure<float>(bad, "float");

    EXPECT_TRUE(num("true")->value<bool>());
    EXPECT_FALSE(num("false")->value<bool>());
    for(const char* bad : {"1", "0", "True", "yes", ""})
        expectCastFailure<bool>(bad, "bool");

    Size size = num("3 4")->value<Size>();
    EXPECT_EQ(size.width(), 3);
    EXPECT_EQ(size.height(), 4);
    Point point = num("-1 2")->value<Point>();
    EXPECT_EQ(point.x, -1);
    EXPECT_EQ(point.y, 2);
    expectCastFailure<Size>("3 4 ", stdext::demangle_type<Size>());

    QVMLNodePtr p = parent({num("1.5")});
    p->atIndex(0)->setTag("f");
    EXPECT_FLOAT_EQ(p->valueAt<float>("f", 0.0f), 1.5f);
    EXPECT_THROW(p->valueAt<int>("f", 0), QVMLException);
}

TEST(QVMLDocument, CreateAndEmitEmpty)
{
    QVMLDocumentPtr doc = QVMLDocument::create();
    EXPECT_EQ(doc->tag(), "doc");
    EXPECT_EQ(doc->size(), 0);
    EXPECT_EQ(doc->emit(), "\n");

    QVMLNodePtr pair = QVMLNode::create("size", "800");
    EXPECT_TRUE(pair->isUnique());
    EXPECT_EQ(pair->rawValue(), "800");
    EXPECT_FALSE(QVMLNode::create("t")->isUnique());
}

} // namespace
