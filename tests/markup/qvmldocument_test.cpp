// Markup documents on the real virtual file system: parsing files, their errors, saving.
#include "markup/qvmldocument.h"
#include "markup/qvmltreedump.h"
#include "support/vfsfixture.h"

#include <gtest/gtest.h>

namespace {

using QVMLDocumentFiles = qvtest::VfsFixture;

// The relative name is resolved to "/a.qvui", and nodes carry that form with their line, here 2
// for size.
TEST_F(QVMLDocumentFiles, ParsesFileWithResolvedSource)
{
    write("a.qvui", "window\n  size: 1 2\n");
    QVMLDocumentPtr doc = QVMLDocument::parse("a.qvui");
    EXPECT_EQ(doc->source(), "/a.qvui");
    EXPECT_EQ(doc->tag(), "");
    EXPECT_EQ(qvmltest::dump(doc), "window{size:=1 2}");
    EXPECT_EQ(doc->at("window")->at("size")->source(), "/a.qvui:2");
}

TEST_F(QVMLDocumentFiles, FileErrors)
{
    try {
        QVMLDocument::parse("/missing.qvml");
        FAIL();
    } catch(const QVMLException&) {
        // This handler comes before the general one so that a markup error cannot pass as the
        // expected file error.
        FAIL() << "a missing file is a file error";
    } catch(const stdext::exception& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("unable to open file '/missing.qvml': ")) << e.what();
    }

    // The file opens, so the failure comes from the parser and names the source without a line.
    write("empty.qvml", "");
    try {
        QVMLDocument::parse("/empty.qvml");
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(), "QVML error in '/empty.qvml': cannot read from input stream");
    }

    // c is indented by six blanks under b's two, skipping a level.
    write("bad.qvml", "a\n  b\n      c\n");
    try {
        QVMLDocument::parse("/bad.qvml");
        FAIL();
    } catch(const QVMLException& e) {
        EXPECT_STREQ(e.what(),
                     "QVML error in '/bad.qvml' at line 3: invalid indentation depth, are you indenting correctly?");
    }
}

TEST_F(QVMLDocumentFiles, SaveWritesTheEmittedText)
{
    QVMLDocumentPtr doc = QVMLDocument::create();
    doc->addChild(QVMLNode::create("name", "x"));
    QVMLNodePtr note = QVMLNode::create("note", true);
    // The raw value is quoted but holds real line breaks; it is decoded before being written as a
    // block.
    note->setValue("\"a\nb\n\"");
    doc->addChild(note);
    ASSERT_TRUE(doc->save("out.qvml"));
    // Saving records the path as given, without the leading slash that parsing adds.
    EXPECT_EQ(doc->source(), "out.qvml");
    EXPECT_EQ(read("out.qvml"), "name: x\nnote: |\n  a\n  b\n");

    QVMLDocumentPtr back = QVMLDocument::parse("/out.qvml");
    EXPECT_EQ(back->at("note")->value(), "a\nb\n");
}

} // namespace
