// Markup writer: indentation, list items, null nodes, block values and quoting.
#include "markup/qvmlemitter.h"
#include "markup/qvmlnode.h"
#include "markup/qvmlparser.h"
#include "stdext/format.h"

namespace {

// A non-empty text that would read back as a list, or as a quoted text.
bool readsAsListOrQuoted(const std::string& v)
{
    return (v.front() == '[' && v.back() == ']') || (v.front() == '"' && v.back() == '"');
}

// Single-line texts that the parser would read as something else, or trim.
bool needsQuotes(const std::string& v)
{
    if(v.empty())
        return false;
    if(QVMLParser::isBlank(v.front()) || QVMLParser::isBlank(v.back()))
        return true;
    if(v == "~" || v == "|" || v == "|-" || v == "|+")
        return true;
    return readsAsListOrQuoted(v);
}

void writeQuoted(const std::string& v, std::string& out)
{
    out += '"';
    for(char c : v) {
        switch(c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            out += c;
            break;
        }
    }
    out += '"';
}

void writeIndent(int depth, std::string& out)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

void writeValue(const std::string& v, bool hasChildren, int depth, std::string& out)
{
    const bool multiline = v.find('\n') != std::string::npos;
    if(!multiline) {
        if(needsQuotes(v))
            writeQuoted(v, out);
        else
            out += v;
        return;
    }

    // A block would swallow the children that follow it, and a block read back as
    // "[...]" or in double quotes would change meaning: such values are quoted.
    if(hasChildren || readsAsListOrQuoted(v)) {
        writeQuoted(v, out);
        return;
    }

    const std::size_t n = v.size();
    if(n >= 2 && v[n - 1] == '\n' && v[n - 2] == '\n')
        out += "|+";
    else if(v[n - 1] == '\n')
        out += '|';
    else
        out += "|-";
    // the final line feed (or the last two, for "|+") is carried by the marker
    std::size_t pos = 0;
    do {
        out += '\n';
        writeIndent(depth + 1, out);
        const std::size_t lf = v.find('\n', pos);
        if(lf == std::string::npos) {
            out.append(v, pos, std::string::npos);
            break;
        }
        out.append(v, pos, lf - pos);
        pos = lf + 1;
    } while(pos < n);
}

} // namespace

bool QVMLEmitter::isWritableTag(std::string_view tag)
{
    if(tag.empty())
        return true;
    if(QVMLParser::isBlank(tag.front()) || QVMLParser::isBlank(tag.back()))
        return false;
    if(tag.front() == '-' || tag.starts_with("//"))
        return false;
    return tag.find_first_of(":\n") == std::string_view::npos;
}

void QVMLEmitter::checkWritableTag(const QVMLNode* node, const std::string& tag)
{
    if(!isWritableTag(tag))
        throw QVMLException(node, stdext::format("cannot write tag '%s'", tag));
}

std::string QVMLEmitter::emitNode(const QVMLNode* node, int depth)
{
    std::string out;
    if(node)
        emit(node, depth, out);
    return out;
}

void QVMLEmitter::emit(const QVMLNode* node, int depth, std::string& out)
{
    if(depth >= 0) {
        writeIndent(depth, out);
        if(node->hasTag()) {
            checkWritableTag(node, node->tag());
            out += node->tag();
            if(node->hasValue() || node->isUnique() || node->isNull())
                out += ':';
        } else
            out += '-';

        if(node->isNull())
            out += " ~";
        else if(node->hasValue()) {
            const std::string v = node->value<std::string>();
            if(!v.empty()) {
                out += ' ';
                writeValue(v, node->size() > 0, depth, out);
            }
        }
    }

    bool first = true;
    for(const QVMLNodePtr& child : node->list()) {
        if(!first || depth >= 0)
            out += '\n';
        first = false;
        emit(child.get(), depth + 1, out);
    }
}
