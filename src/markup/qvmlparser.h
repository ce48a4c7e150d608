// Reads markup text line by line into the tree of a document.
#pragma once

#include "markup/declarations.h"
#include "markup/qvmlnode.h"

#include <istream>
#include <string>
#include <string_view>
#include <vector>

class QVMLParser {
public:
    QVMLParser(const QVMLDocumentPtr& doc, std::istream& in);

    // Throws QVMLException, located at the document and line, on the first error.
    void parse();

    // What the parser trims from tags and values; the emitter quotes what it would lose.
    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

private:
    std::string_view getNextLine();
    int getLineDepth(std::string_view line, bool multiline);
    void parseLine(std::string_view line);
    void parseNode(std::string_view line);
    void parseList(QVMLNode* node, std::string_view items, int line);
    [[noreturn]] void fail(const std::string& text, int line);

    int m_currentDepth = 0;
    int m_currentLine = 0;
    QVMLDocumentPtr m_doc;
    // m_parents[d] receives the nodes of depth d; holding them keeps a parent alive even
    // after a later unique sibling replaced it in the tree.
    std::vector<QVMLNodePtr> m_parents;
    QVMLNodePtr m_previousNode;
    std::istream& m_in;
    // The text being read: the stream's own buffer when it is a string stream, else a copy.
    std::string_view m_text;
    std::string m_copy;
    std::size_t m_pos = 0;
    stdext::shared_object_ptr<QVMLNode::SourceFile> m_sourceFile;
};
