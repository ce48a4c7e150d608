// Writes a markup tree back as text that the parser reads to the same tree.
#pragma once

#include "markup/declarations.h"

#include <string>
#include <string_view>

class QVMLEmitter {
public:
    // depth -1 writes only the children (documents); 0 and more the node's own line at that indentation.
    // Throws QVMLException for a tag that cannot be written.
    static std::string emitNode(const QVMLNode* node, int depth);
    static std::string emitNode(const QVMLNodePtr& node, int depth) { return emitNode(node.get(), depth); }

    // A tag survives writing and reading when it holds no ":" or line feed, has no blanks at
    // either end and does not start like a list item or a comment.
    static bool isWritableTag(std::string_view tag);
    // Throws QVMLException, located at node, for a tag that isWritableTag refuses.
    static void checkWritableTag(const QVMLNode* node, const std::string& tag);

private:
    static void emit(const QVMLNode* node, int depth, std::string& out);
};
