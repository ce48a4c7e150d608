// Box layout settings read from a style.
#include "ui/uiboxlayout.h"

#include "markup/qvmlnode.h"

namespace {

// Spacing needs digits: a bare "-" or an empty value is not a number here.
int spacingValue(const QVMLNodePtr& node)
{
    const std::string& raw = node->rawValue();
    if(raw.empty() || raw == "-")
        throw QVMLException(node.get(), stdext::format("failed to cast node value '%s' to type '%s'", raw,
                                                       stdext::demangle_type<int>()));
    return node->value<int>();
}

} // namespace

void UIBoxLayout::applyStyle(const QVMLNodePtr& styleNode)
{
    for(const QVMLNodePtr& node : styleNode->children()) {
        if(node->tag() == "spacing")
            setSpacing(spacingValue(node));
        else if(node->tag() == "fit-children")
            setFitChildren(node->value<bool>());
    }
}
