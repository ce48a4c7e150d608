// The document model: child rules, lookups, copies and typed values with their errors.
#include "markup/qvmldocument.h"
#include "markup/qvmltreedump.h"
#include "stdext/point.h"
#include "stdext/size.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <sstream>
#include <unordered_map>

namespace {

using qvmltest::dump;

// The value is stored raw through setValue, quotes and backslashes included. Nodes are unique
// unless the last argument says otherwise, so two calls with the same tag give children that
// replace one another under a common parent.
QVMLNodePtr valued(const std::string& tag, const std::string& value, bool unique = true)
{
    QVMLNodePtr node = QVMLNode::create(tag, unique);
    node->setValue(value);
    return node;
}

// Children go in one at a time through addChild, so the rules under test already act here: a later
// child may replace an earlier one or merge with it. The nodes themselves are put in, not copies,
// so a test can compare atIndex with the pointer it passed.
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
    // The dump shows the children of p but not p itself. A colon after the tag marks a unique
    // child, so "size:=2" is unique and "item=1" is not.
    EXPECT_EQ(dump(p), "a:=1 size:=2 b:=2");
    EXPECT_EQ(p->atIndex(1), replacement);

    // a non-unique newcomer replaces a unique child too, and becomes unique
    p->addChild(valued("a", "3", false));
    EXPECT_EQ(dump(p), "a:=3 size:=2 b:=2");
}

TEST(QVMLNode, NonUniqueSiblingsStandSideBySide)
{
    // An empty tag never counts as a match, so the last two children both stay although they are
    // unique and equal.
    QVMLNodePtr p = parent(
        {valued("item", "1", false), valued("item", "2", false), valued("", "x:y", true), valued("", "x:y", true)});
    EXPECT_EQ(dump(p), "item=1 item=2 -:=x:y -:=x:y");
}

TEST(QVMLNode, ReplacementRemovesEveryOtherSameTag)
{
    // Three children share the tag "item" and one of them is null. The unique newcomer takes slot
    // 0, where the first stood, and the value 2 and the null one are both dropped, so x moves from
    // index 1 to 1 behind a single item.
    QVMLNodePtr nullItem = QVMLNode::create("item", false);
    nullItem->setNull(true);
    QVMLNodePtr p = parent({valued("item", "1", false), valued("x", "0"), valued("item", "2", false), nullItem});
    p->addChild(valued("item", "3"));
    EXPECT_EQ(dump(p), "item:=3 x:=0");
}

TEST(QVMLNode, MergingKeepsOldChildrenThenNew)
{
    // Both style nodes have children, so adding the second merges instead of replacing. The old
    // width is overwritten in its own slot, the untagged child stays where it was, and height goes
    // to the end.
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
    // newStyle was created unique, so this shows that the flag came from the old node and not from
    // the newcomer.
    EXPECT_FALSE(newStyle->isUnique());
}

TEST(QVMLNode, LookupsSkipNullNodesButIndexCountsThem)
{
    // The null node comes first on purpose: a lookup that took the first matching tag without
    // looking at the null flag would return it instead of k.
    QVMLNodePtr nullK = QVMLNode::create("k", false);
    nullK->setNull(true);
    QVMLNodePtr k = valued("k", "1", false);
    QVMLNodePtr p = parent({nullK, k});

    EXPECT_EQ(p->get("k"), k);
    EXPECT_EQ(p->atIndex(0), nullK);
    // size and atIndex count null nodes, children() leaves them out. An index into one list is
    // therefore not valid for the other: k is at 1 here but at 0 in children().
    EXPECT_EQ(p->size(), 2);
    ASSERT_EQ(p->children().size(), 1u);
    EXPECT_EQ(p->children()[0], k);
    EXPECT_TRUE(p->hasChildren());
    EXPECT_EQ(p->valueAt<int>("k", 7), 1);

    QVMLNodePtr onlyNull = parent({nullK});
    EXPECT_FALSE(onlyNull->hasChildren());
    EXPECT_FALSE(onlyNull->get("k"));
    // With nothing but a null match the default is returned, just as for a tag that is not there
    // at all.
    EXPECT_EQ(onlyNull->valueAt<int>("k", 7), 7);
    EXPECT_EQ(onlyNull->valueAt<std::string>("missing", "d"), "d");
}

TEST(QVMLNode, RemoveChildByIdentity)
{
    QVMLNodePtr a = valued("a", "1", false);
    // The twin has the same tag and value as a, so only a comparison of pointers can tell them
    // apart.
    QVMLNodePtr twin = valued("a", "1", false);
    QVMLNodePtr p = parent({a});
    EXPECT_FALSE(p->removeChild(twin));
    EXPECT_TRUE(p->removeChild(a));
    EXPECT_EQ(p->size(), 0);
}

TEST(QVMLNode, CloneCopyAndMerge)
{
    // The source gets a nested child, a value, a source and the null flag, so a field lost by
    // clone, copy or merge shows up in one of the comparisons below.
    QVMLNodePtr inner = parent({valued("x", "1")}, "inner");
    QVMLNodePtr source = parent({inner, valued("y", "2")}, "src");
    source->setValue("v");
    source->setSource("/s.qvml:3");
    source->setNull(true);

    QVMLNodePtr clone = source->clone();
    // Each node is wrapped in a parent because dump prints children only; without it the node's
    // own tag, value and flags would not be compared.
    EXPECT_EQ(dump(parent({clone})), dump(parent({source})));
    EXPECT_NE(clone->atIndex(0), inner);
    EXPECT_EQ(clone->source(), "/s.qvml:3");
    // The change is made two levels down, so a clone that shared its grandchildren with the
    // original would fail the next check.
    clone->atIndex(0)->atIndex(0)->setValue("changed");
    EXPECT_EQ(inner->atIndex(0)->rawValue(), "1");

    QVMLNodePtr target = parent({valued("gone", "1")}, "target");
    target->copy(source);
    EXPECT_EQ(dump(parent({target})), dump(parent({source})));
    // copying from its own child is safe
    target->copy(target->atIndex(0));
    // The value and the null flag that came from source are gone as well: target has become its
    // former child, with that child's tag, flag and children.
    EXPECT_EQ(dump(parent({target})), "inner:{x:=1}");

    // Unlike copy, merge keeps what base already holds: value, unique flag and null flag stay, tag
    // and source come from the other node, and the other's children are added after a.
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
    // The node has one child, so 1 is just past the end and -1 is below the start. Both must give
    // the same message, with the index as it was passed.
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
    // Escapes are read only inside a pair of quotes, and in one pass from the left: four
    // backslashes and an n become two backslashes and an n, not a line feed. An unknown escape
    // keeps its backslash, an unclosed quote leaves the text as it is, and a lone quote gives
    // empty text. The last character counts as the closing quote even after a backslash.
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
        // Reading the value decodes a copy of the text; the raw form must still be there
        // afterwards.
        EXPECT_EQ(node->rawValue(), c.raw);
    }
}

// The type name is passed in, because the message is compared as a whole. A value that reads
// without an exception fails the test too, so each rejected text must really throw.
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
    // For int an empty text or a lone minus reads as 0, while the float cases below reject both.
    // The bad list ends with 2147483648, one above the largest accepted value, so overflow is an
    // error and does not wrap.
    EXPECT_EQ(num("")->value<int>(), 0);
    EXPECT_EQ(num("-")->value<int>(), 0);
    EXPECT_EQ(num("2147483647")->value<int>(), 2147483647);
    for(const char* bad : {"3-", "--1", "1.5", " 1", "12a", "+1", "2147483648"})
        expectCastFailure<int>(bad, "int");

    EXPECT_FLOAT_EQ(num("1.5")->value<float>(), 1.5f);
    EXPECT_FLOAT_EQ(num("-0.25")->value<float>(), -0.25f);
    EXPECT_FLOAT_EQ(num("7")->value<float>(), 7.0f);
    EXPECT_DOUBLE_EQ(num("-2.5")->value<double>(), -2.5);
    // A float needs digits on both sides of its dot, or no dot at all; exponents are refused.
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
    // One trailing space is enough to refuse the text. The type name is taken from demangle_type,
    // so the test does not depend on how a compiler spells it.
    expectCastFailure<Size>("3 4 ", stdext::demangle_type<Size>());

    QVMLNodePtr p = parent({num("1.5")});
    p->atIndex(0)->setTag("f");
    EXPECT_FLOAT_EQ(p->valueAt<float>("f", 0.0f), 1.5f);
    // The default covers a missing child only. The child exists here and "1.5" is no int, so the
    // call throws instead of returning 0.
    EXPECT_THROW(p->valueAt<int>("f", 0), QVMLException);
}

TEST(QVMLDocument, CreateAndEmitEmpty)
{
    QVMLDocumentPtr doc = QVMLDocument::create();
    EXPECT_EQ(doc->tag(), "doc");
    EXPECT_EQ(doc->size(), 0);
    EXPECT_EQ(doc->emit(), "\n");

    // A string literal converts to bool more readily than to std::string, and create also takes a
    // flag in second place. Checking the raw value shows that the text really arrived as the
    // value.
    QVMLNodePtr pair = QVMLNode::create("size", "800");
    EXPECT_TRUE(pair->isUnique());
    EXPECT_EQ(pair->rawValue(), "800");
    EXPECT_FALSE(QVMLNode::create("t")->isUnique());
}

// The child rules read plainly, scanning every time: what large nodes, which look tags up in an
// index, must agree with after any mix of operations.
struct Model {
    std::string tag, value, source;
    bool unique = false, null = false;
    // Children are shared pointers, so one model can stand in several places or parents at once,
    // as a node can.
    std::vector<std::shared_ptr<Model>> children;
};
using ModelPtr = std::shared_ptr<Model>;

// Null children do not count. A node whose children are all null is therefore replaced and not
// merged in modelAdd.
bool modelHasChildren(const ModelPtr& node)
{
    return std::any_of(node->children.begin(), node->children.end(), [](const ModelPtr& c) { return !c->null; });
}

// Declared ahead because the functions call each other: modelClone adds children through modelAdd,
// and modelAdd clones when it merges.
void modelAdd(const ModelPtr& parent, const ModelPtr& node);

ModelPtr modelClone(const ModelPtr& node)
{
    // Copying the struct also copies the child pointers, so the list is cleared and refilled with
    // clones. Refilling through modelAdd applies the child rules again: two unique siblings that
    // came to share a tag by renaming become one in the clone.
    ModelPtr copy = std::make_shared<Model>(*node);
    copy->children.clear();
    for(const ModelPtr& child : node->children)
        modelAdd(copy, modelClone(child));
    return copy;
}

// The clones are complete before the caller changes anything, so the other node may be the changed
// node itself or lie beneath it.
std::vector<ModelPtr> modelCloneChildren(const ModelPtr& node)
{
    std::vector<ModelPtr> clones;
    for(const ModelPtr& child : node->children)
        clones.push_back(modelClone(child));
    return clones;
}

void modelCopy(const ModelPtr& node, const ModelPtr& other)
{
    if(node == other)
        return;
    // The reference passed in may be an element of the child list cleared below. This second
    // pointer keeps the node alive until its children have been added.
    ModelPtr keep = other;
    std::vector<ModelPtr> clones = modelCloneChildren(keep);
    node->tag = keep->tag;
    node->value = keep->value;
    node->source = keep->source;
    node->unique = keep->unique;
    node->null = keep->null;
    node->children.clear();
    for(const ModelPtr& child : clones)
        modelAdd(node, child);
}

// Value, unique flag and null flag are left alone, which is how a merged newcomer ends up with the
// old ones in modelAdd.
void modelMerge(const ModelPtr& node, const ModelPtr& other)
{
    ModelPtr keep = other;
    for(const ModelPtr& child : modelCloneChildren(keep))
        modelAdd(node, child);
    node->tag = keep->tag;
    node->source = keep->source;
}

void modelAdd(const ModelPtr& parent, const ModelPtr& node)
{
    auto& list = parent->children;
    for(std::size_t i = 0; !node->tag.empty() && i < list.size(); ++i) {
        // One unique side is enough for a match; two plain nodes of the same tag fall through and
        // the newcomer is appended.
        if((list[i]->unique || node->unique) && list[i]->tag == node->tag) {
            ModelPtr existing = list[i];
            node->unique = true;
            if(modelHasChildren(existing) && modelHasChildren(node)) {
                // The merge is built in a clone, because the existing node may also stand under
                // another parent and must not change there. Copying the result back into node
                // keeps the newcomer's identity; it also overwrites the unique flag set above with
                // the existing node's flag.
                ModelPtr combined = modelClone(existing);
                modelMerge(combined, node);
                modelCopy(node, combined);
            }
            list[i] = node;
            // Node itself is spared wherever it stands. With the children e and n, both tagged t,
            // adding n again gives n, n, not a single n.
            std::erase_if(list, [&](const ModelPtr& c) { return c != node && c->tag == node->tag; });
            return;
        }
    }
    list.push_back(node);
}

// Compares pointers and erases the first place only, so a child that stands twice is still there
// once afterwards.
bool modelRemove(const ModelPtr& parent, const ModelPtr& node)
{
    auto it = std::find(parent->children.begin(), parent->children.end(), node);
    if(it == parent->children.end())
        return false;
    parent->children.erase(it);
    return true;
}

// Per tag, the position of the first child that is not null.
std::unordered_map<std::string, int> modelFirsts(const ModelPtr& parent)
{
    // emplace leaves an entry that is already there, so the lowest position wins: children t, t, u
    // give t at 0 and u at 2.
    std::unordered_map<std::string, int> firsts;
    for(std::size_t i = 0; i < parent->children.size(); ++i) {
        if(!parent->children[i]->null)
            firsts.emplace(parent->children[i]->tag, static_cast<int>(i));
    }
    return firsts;
}

// Same fields, same children, and (where nodes get shared) the same children in several places.
void expectSameTree(const QVMLNodePtr& node, const ModelPtr& model, const std::string& where, bool shares = false)
{
    ASSERT_EQ(node->tag(), model->tag) << where;
    ASSERT_EQ(node->rawValue(), model->value) << where;
    ASSERT_EQ(node->source(), model->source) << where;
    ASSERT_EQ(node->isUnique(), model->unique) << where;
    ASSERT_EQ(node->isNull(), model->null) << where;
    // Must come before the loop, which uses the node's size to index the model's list.
    ASSERT_EQ(node->size(), static_cast<int>(model->children.size())) << where;
    // Pointers cannot be compared between the two trees, so each child is reduced to the index
    // where it first appeared. If one node stands at 2 and 5, both maps must answer 2 for index 5.
    std::unordered_map<const QVMLNode*, int> firstOfNode;
    std::unordered_map<const Model*, int> firstOfModel;
    for(int i = 0; i < node->size(); ++i) {
        const QVMLNodePtr child = node->atIndex(i);
        if(shares) {
            const int a = firstOfNode.emplace(child.get(), i).first->second;
            const int b = firstOfModel.emplace(model->children[i].get(), i).first->second;
            ASSERT_EQ(a, b) << where << " sharing at " << i;
        }
        expectSameTree(child, model->children[i], where + "/" + std::to_string(i));
    }
}

// A node and its model. They stay comparable only while every change is made to both.
struct Pair {
    QVMLNodePtr node;
    ModelPtr model;
};

// Runs random operations on three parents that can share children, each paired with a model. step
// makes one change to both sides, and check compares lookups and whole trees. Child positions are
// used for both sides, so a difference in order spoils the steps that follow.
class TagIndexRun {
public:
    explicit TagIndexRun(unsigned seed) : m_random(seed)
    {
        for(int i = 0; i < 3; ++i)
            m_parents.push_back(make("root" + std::to_string(i), true, false, "", 0));
    }

    void step()
    {
        Pair& parent = m_parents[pick(m_parents.size())];
        const int size = parent.node->size();
        const int roll = pick(100);
        // grow to a few hundred children, then hover there
        if(roll < 30 || size < 40)
            add(parent, make(randomTag(), pick(2), pick(10) == 0, randomValue(), pick(3) == 0 ? 1 + pick(3) : 0));
        else if(roll < 36)
            addShared(parent);
        else if(roll < 40) {
            collapse(parent);
            // the writer reads a node whose replaced children may not be closed up yet
            if(pick(2)) {
                const std::string first = parent.node->emit();
                EXPECT_EQ(first, parent.node->emit());
            }
        } else if(roll < 48 + (size > 300 ? 20 : 0)) {
            // Above 300 children the removal range grows from 40-47 to 40-67, so 28 rolls in 100
            // remove instead of 8, at the cost of the changes in the next branch. That holds the
            // size down.
            Pair child = childOf(parent);
            // The child may be a loose node that was never added; both sides must then report
            // false.
            const bool removed = parent.node->removeChild(child.node);
            ASSERT_EQ(removed, modelRemove(parent.model, child.model));
        } else if(roll < 76) {
            // a change to a child, then at once a lookup and an add of its tag, before anything
            // else could make the index start afresh
            Pair child = childOf(parent);
            switch(pick(5)) {
            case 0:
            case 1: {
                const std::string tag = randomTag();
                child.node->setTag(tag);
                child.model->tag = tag;
                break;
            }
            case 2:
                child.node->setUnique(!child.node->isUnique());
                child.model->unique = !child.model->unique;
                break;
            case 3:
                child.node->setNull(!child.node->isNull());
                child.model->null = !child.model->null;
                break;
            case 4: {
                // The other node may be the child itself, or one that contains it or lies beneath
                // it, so merge and copy also meet overlapping trees.
                Pair other = childOf(m_parents[pick(m_parents.size())]);
                if(pick(2)) {
                    child.node->merge(other.node);
                    modelMerge(child.model, other.model);
                } else {
                    child.node->copy(other.node);
                    modelCopy(child.model, other.model);
                }
                break;
            }
            }
            // All three parents are asked, because the changed child may stand in more than one of
            // them through addShared.
            for(const Pair& each : m_parents)
                checkTag(each, child.node->tag());
            if(child.node->hasTag())
                add(parent, make(child.node->tag(), pick(2), false, randomValue(), 0));
        } else if(roll < 78) {
            // remade from a copy of another large node: its index starts afresh
            Pair& other = m_parents[pick(m_parents.size())];
            // Other may be the parent itself. Going through a clone makes it a real copy, since
            // copying a node onto itself does nothing.
            QVMLNodePtr from = other.node->clone();
            ModelPtr fromModel = modelClone(other.model);
            expectSameTree(from, fromModel, "clone");
            parent.node->copy(from);
            modelCopy(parent.model, fromModel);
        } else
            add(parent, make(randomTag(), pick(2), false, randomValue(), 0));
    }

    void check()
    {
        for(std::size_t p = 0; p < m_parents.size(); ++p) {
            const Pair& parent = m_parents[p];
            // looked up first, while slots emptied by replacements may still be open
            std::vector<std::string> tags = {"missing"};
            for(int t = 0; t < 8; ++t)
                tags.push_back("t" + std::to_string(t));
            // Every seventh of the fifty tags that collapse uses: d0, d7 and so on up to d49.
            for(int d = 0; d < 50; d += 7)
                tags.push_back("d" + std::to_string(d));
            std::vector<QVMLNodePtr> found;
            for(const std::string& tag : tags)
                found.push_back(parent.node->get(tag));
            tags.push_back("");
            found.push_back(parent.node->get(""));
            for(int i = 0; i < parent.node->size(); i += 7) {
                tags.push_back(parent.node->atIndex(i)->tag());
                found.push_back(parent.node->get(tags.back()));
            }

            // This scan uses atIndex and isNull but not get, so it gives an answer of its own to
            // hold the lookups against. The model's position gives a second one.
            std::unordered_map<std::string, QVMLNodePtr> firstOfTag;
            for(int i = 0; i < parent.node->size(); ++i) {
                const QVMLNodePtr child = parent.node->atIndex(i);
                if(!child->isNull())
                    firstOfTag.emplace(child->tag(), child);
            }
            std::unordered_map<std::string, int> modelFirst = modelFirsts(parent.model);
            for(std::size_t t = 0; t < tags.size(); ++t) {
                const QVMLNodePtr scanned = firstOfTag.contains(tags[t]) ? firstOfTag[tags[t]] : nullptr;
                const int at = modelFirst.contains(tags[t]) ? modelFirst[tags[t]] : -1;
                ASSERT_EQ(found[t], scanned) << "get('" << tags[t] << "') of parent " << p;
                ASSERT_EQ(found[t], at < 0 ? nullptr : parent.node->atIndex(at)) << "get('" << tags[t] << "')";
            }
            expectSameTree(parent.node, parent.model, "parent " + std::to_string(p), true);
            // A fatal assertion ends only the function it is in, so a failure inside
            // expectSameTree has to be asked for here.
            if(::testing::Test::HasFatalFailure())
                return;
        }
    }

    int largest() const
    {
        int size = 0;
        for(const Pair& parent : m_parents)
            size = std::max(size, parent.node->size());
        return size;
    }

private:
    // Gives 0 to n - 1, so n must not be 0. The plain remainder is used because standard
    // distributions may give other numbers with another library.
    int pick(std::size_t n) { return static_cast<int>(m_random() % n); }

    // A few tags that meet often, and many that make the node large.
    std::string randomTag()
    {
        // Out of ten rolls one gives no tag, four give t0 to t7, which collide often, and five
        // give k0 to k399, which mostly do not.
        const int roll = pick(10);
        if(roll == 0)
            return "";
        if(roll < 5)
            return "t" + std::to_string(pick(8));
        return "k" + std::to_string(pick(400));
    }

    std::string randomValue() { return pick(4) ? "v" + std::to_string(pick(1000)) : std::string(); }

    Pair make(const std::string& tag, bool unique, bool null, const std::string& value, int children)
    {
        Pair pair{QVMLNode::create(tag, unique), std::make_shared<Model>()};
        pair.node->setValue(value);
        pair.node->setNull(null);
        // Each made node gets its own number in its source, so comparing sources shows which node
        // survived a replacement.
        pair.node->setSource("/r.qvml:" + std::to_string(++m_made));
        pair.model->tag = tag;
        pair.model->value = value;
        pair.model->unique = unique;
        pair.model->null = null;
        pair.model->source = pair.node->source();
        // The children have three possible tags, so they can replace one another and fewer may
        // remain than were asked for. They are made with no children of their own, which ends the
        // recursion.
        for(int i = 0; i < children; ++i)
            add(pair, make("c" + std::to_string(pick(3)), pick(2), false, randomValue(), 0));
        return pair;
    }

    void add(Pair& parent, const Pair& child)
    {
        parent.node->addChild(child.node);
        modelAdd(parent.model, child.model);
    }

    Pair childOf(const Pair& parent)
    {
        // One time in twenty, and whenever the parent is empty, the result is a loose pair, so
        // operations also meet nodes outside the parent.
        if(parent.node->size() == 0 || pick(20) == 0)
            return make(randomTag(), true, false, "", 0); // not a child
        const int i = pick(parent.node->size());
        return Pair{parent.node->atIndex(i), parent.model->children[i]};
    }

    // A child of any large node, this one included, added again: it then stands in two places.
    // Then a newcomer of its tag, which must find every place it stands in.
    void addShared(Pair& parent)
    {
        Pair child = childOf(m_parents[pick(m_parents.size())]);
        add(parent, child);
        if(child.node->hasTag() && pick(2))
            add(parent, make(child.node->tag(), pick(2), false, randomValue(), 0));
    }

    void checkTag(const Pair& parent, const std::string& tag)
    {
        const QVMLNodePtr found = parent.node->get(tag);
        const std::unordered_map<std::string, int> firsts = modelFirsts(parent.model);
        const auto at = firsts.find(tag);
        ASSERT_EQ(found, at == firsts.end() ? nullptr : parent.node->atIndex(at->second)) << "get('" << tag << "')";
    }

    // Several plain nodes of one tag, then a unique one that replaces the first and drops the rest.
    void collapse(Pair& parent)
    {
        const std::string tag = "d" + std::to_string(pick(50));
        // Adds one to four plain nodes. A third of the time no unique one follows, and they are
        // left for a later step to replace.
        for(int i = pick(4); i >= 0; --i)
            add(parent, make(tag, false, pick(5) == 0, randomValue(), 0));
        if(pick(3))
            add(parent, make(tag, true, false, randomValue(), pick(2)));
    }

    std::mt19937 m_random;
    std::vector<Pair> m_parents;
    int m_made = 0;
};

TEST(QVMLNode, LargeNodesAgreeWithAPlainScanAfterMixedOperations)
{
    for(unsigned seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TagIndexRun run(seed);
        int largest = 0;
        for(int step = 0; step < 2000; ++step) {
            run.step();
            // a wrong index stays wrong, so every few steps is enough to catch it
            if(step % 4 == 3)
                run.check();
            // An assertion that failed inside run does not stop this loop, and later steps would
            // work on trees that already differ.
            if(HasFatalFailure())
                return;
            largest = std::max(largest, run.largest());
        }
        // well past the size at which a node indexes its tags
        EXPECT_GT(largest, 150);
    }
}

TEST(QVMLNode, RenamingAChildOfTwoLargeNodesReachesBoth)
{
    QVMLNodePtr a = QVMLNode::create("a"), b = QVMLNode::create("b");
    for(int i = 0; i < 100; ++i) {
        a->addChild(QVMLNode::create("x" + std::to_string(i), "1"));
        b->addChild(QVMLNode::create("y" + std::to_string(i), "2"));
    }
    QVMLNodePtr shared = QVMLNode::create("s", "3");
    a->addChild(shared);
    b->addChild(shared);
    // Looked up before the rename, so that an answer remembered for the old tag would show in the
    // checks below.
    ASSERT_EQ(a->get("s"), shared);
    ASSERT_EQ(b->get("s"), shared);

    // a already has a unique x5 at index 5. Renaming does not apply the child rules, so both stand
    // in a until the next add of that tag.
    shared->setTag("x5");
    EXPECT_FALSE(a->get("s"));
    EXPECT_FALSE(b->get("s"));
    EXPECT_EQ(a->get("x5"), a->atIndex(5)); // the earlier one stays first
    EXPECT_EQ(b->get("x5"), shared);

    // in b a newcomer of its new tag replaces it
    QVMLNodePtr newcomer = QVMLNode::create("x5", "4");
    b->addChild(newcomer);
    EXPECT_EQ(b->atIndex(100), newcomer);
    EXPECT_EQ(b->size(), 101);

    shared->setNull(true);
    EXPECT_EQ(a->get("x5"), a->atIndex(5));
    a->atIndex(5)->setNull(true);
    EXPECT_FALSE(a->get("x5"));
    // Index 5 is now plain and null, yet the newcomer is unique, which is enough for it to replace
    // that child.
    a->atIndex(5)->setUnique(false);
    a->addChild(QVMLNode::create("x5", "5"));
    // the first of that tag is replaced in place, the other one dropped
    EXPECT_EQ(a->atIndex(5)->rawValue(), "5");
    // a had 101 children. The newcomer took slot 5 and the shared node at index 100 was dropped
    // although it was null.
    EXPECT_EQ(a->size(), 100);
    EXPECT_EQ(a->get("x5"), a->atIndex(5));
}

TEST(QVMLNode, ChildAddedAgainCanStandTwice)
{
    // a small node scans, a large one looks its tags up: both end alike
    for(int filler : {0, 100}) {
        SCOPED_TRACE(filler);
        QVMLNodePtr p = QVMLNode::create("p");
        for(int i = 0; i < filler; ++i)
            p->addChild(QVMLNode::create("f" + std::to_string(i), "x"));
        QVMLNodePtr e = QVMLNode::create("t", "e"), n = QVMLNode::create("n", "n");
        p->addChild(e);
        p->addChild(n);
        n->setTag("t");

        // n replaces the first t and keeps its own place as well
        p->addChild(n);
        // Without filler there were e and n, and now n twice: e was replaced in slot 0 and nothing
        // was appended, so the size stays 2.
        ASSERT_EQ(p->size(), filler + 2);
        EXPECT_EQ(p->atIndex(filler), n);
        EXPECT_EQ(p->atIndex(filler + 1), n);

        // a newcomer of that tag replaces n in both places
        QVMLNodePtr m = QVMLNode::create("t", "m");
        p->addChild(m);
        ASSERT_EQ(p->size(), filler + 1);
        EXPECT_EQ(p->atIndex(filler), m);
        EXPECT_EQ(p->get("t"), m);
    }
}

} // namespace
