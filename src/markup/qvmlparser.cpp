// Markup syntax: two-space indentation, tags and values, lists, null nodes and block values.
#include "markup/qvmlparser.h"
#include "markup/qvmldocument.h"

#include <sstream>

namespace {

// Turns the unread text of a stream into nodes below a document. parse() feeds single lines to
// parseLine(), which finds the parent from the indentation, and parseNode() builds the node,
// taking further lines itself for a block value or splitting a bracketed list. getNextLine()
// advances m_pos and m_currentLine together, so code that steps back must restore both. Lines,
// tags and values are views into m_text, which must stay unchanged until parsing ends.
std::string_view trimmed(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    while(b < e && QVMLParser::isBlank(s[b]))
        ++b;
    while(e > b && QVMLParser::isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

QVMLParser::QVMLParser(const QVMLDocumentPtr& doc, std::istream& in) : m_doc(doc), m_in(in)
{
    // The document is the parent at depth 0. parseLine() never shrinks the vector below one entry,
    // so back() is valid in parseNode().
    m_parents.push_back(QVMLNodePtr(doc.get()));
    m_sourceFile = new QVMLNode::SourceFile(doc->source());
}

void QVMLParser::fail(const std::string& text, int line)
{
    throw QVMLException(m_doc.get(), text, line);
}

void QVMLParser::parse()
{
    if(!m_in.good())
        fail("cannot read from input stream", -1);

    // Documents come from string streams: reading one in place saves a copy of the whole text
    // and the allocation of a buffer that grows with it.
    bool inPlace = false;
    if(auto* buffer = dynamic_cast<std::stringbuf*>(m_in.rdbuf())) {
        // Seeking by 0 only reports the position. The view covers the whole buffer, so what the
        // caller already read has to be skipped; a failed seek gives -1 and leads to the copy
        // below.
        const std::streamoff start = buffer->pubseekoff(0, std::ios::cur, std::ios::in);
        const std::string_view all = buffer->view();
        if(start >= 0 && static_cast<std::size_t>(start) <= all.size()) {
            m_text = all.substr(static_cast<std::size_t>(start));
            buffer->pubseekoff(0, std::ios::end, std::ios::in);
            inPlace = true;
        }
    }
    if(!inPlace) {
        std::ostringstream copy;
        copy << m_in.rdbuf();
        m_copy = std::move(copy).str();
        m_text = m_copy;
    }
    m_pos = 0;

    // A final line feed ends the last line; it does not start an empty one.
    while(m_pos < m_text.size())
        parseLine(getNextLine());
}

std::string_view QVMLParser::getNextLine()
{
    ++m_currentLine;
    const std::size_t start = m_pos;
    const std::size_t lf = m_text.find('\n', start);
    if(lf == std::string::npos) {
        m_pos = m_text.size();
        return m_text.substr(start);
    }
    m_pos = lf + 1;
    return m_text.substr(start, lf - start);
}

int QVMLParser::getLineDepth(std::string_view line, bool multiline)
{
    std::size_t spaces = 0;
    while(spaces < line.size() && line[spaces] == ' ')
        ++spaces;

    const std::size_t depth = spaces / 2;
    // Deeper lines of a block return before the checks, because their extra spaces and tabs are
    // text. At depth 0 a block line with three spaces has depth 1 and passes.
    if(multiline && depth > static_cast<std::size_t>(m_currentDepth))
        return static_cast<int>(std::min<std::size_t>(depth, 0x7fffffff));

    if(spaces < line.size() && line[spaces] == '\t')
        fail("indentation with tabs are not allowed", m_currentLine);
    if(spaces % 2 != 0)
        fail("must indent every 2 spaces", m_currentLine);
    return static_cast<int>(std::min<std::size_t>(depth, 0x7fffffff));
}

void QVMLParser::parseLine(std::string_view line)
{
    const int depth = getLineDepth(line, false);

    line = trimmed(line);
    // Blank lines and comments leave before the depth is compared, so they neither open nor close
    // a level.
    if(line.empty() || line.starts_with("//"))
        return;

    // Depth may grow by one level at a time but drop by several. Going from 3 to 1 keeps
    // m_parents[0] and m_parents[1]; going from 0 to 2 fails.
    if(depth == m_currentDepth + 1) {
        // a first node indented one level would have no parent
        if(!m_previousNode)
            fail("invalid indentation depth, are you indenting correctly?", m_currentLine);
        m_parents.push_back(m_previousNode);
    } else if(depth < m_currentDepth)
        m_parents.resize(depth + 1);
    else if(depth != m_currentDepth)
        fail("invalid indentation depth, are you indenting correctly?", m_currentLine);

    m_currentDepth = depth;
    parseNode(line);
}

void QVMLParser::parseNode(std::string_view line)
{
    const int nodeLine = m_currentLine;
    const std::size_t colon = line.find(':');

    std::string_view tag, value;
    if(line.front() == '-')
        value = line.substr(1);
    else if(colon != std::string_view::npos) {
        tag = line.substr(0, colon);
        value = line.substr(colon + 1);
    } else
        tag = line;
    tag = trimmed(tag);
    value = trimmed(value);

    QVMLNode* parent = m_parents.back().get();
    const std::uint32_t hash = parent->prepareTag(tag);
    QVMLNodePtr node(new QVMLNode);
    node->m_tag = tag;
    node->m_unique = colon != std::string_view::npos;
    node->m_sourceFile = m_sourceFile;
    node->m_sourceLine = nodeLine;

    std::string block;
    if(value == "|" || value == "|-" || value == "|+") {
        // Only the block's own indentation is cut. For a node at depth 1 that is 4 spaces, so a
        // line with 6 keeps 2. Lines that reach substr() have at least this many.
        const std::size_t cut = static_cast<std::size_t>(m_currentDepth + 1) * 2;
        while(m_pos < m_text.size()) {
            const std::size_t mark = m_pos;
            const std::string_view next = getNextLine();
            if(getLineDepth(next, true) > m_currentDepth) {
                block.append(next.substr(cut));
                block += '\n';
            } else if(!trimmed(next).empty()) {
                // This line belongs to the next node, so position and line number both go back for
                // parse() to read it again.
                m_pos = mark;
                --m_currentLine;
                break;
            } else
                block += '\n';
        }
        // For the text "a" and one empty line, "|+" keeps both line feeds, "|" leaves one and "|-"
        // none.
        if(value != "|+") {
            while(!block.empty() && block.back() == '\n')
                block.pop_back();
            if(value == "|")
                block += '\n';
        }
        value = block;
    }

    if(value == "~")
        node->m_null = true;
    else if(value.size() >= 2 && value.front() == '[' && value.back() == ']')
        parseList(node.get(), value.substr(1, value.size() - 2), nodeLine);
    else
        node->m_value = value;

    parent->addChild(node, hash);
    m_previousNode = std::move(node);
}

void QVMLParser::parseList(QVMLNode* node, std::string_view items, int line)
{
    // Without this, "[]" would get one empty child from the addItem() after the loop.
    if(items.empty())
        return;

    std::string item;
    bool quoted = false;
    auto addItem = [&] {
        QVMLNodePtr child(new QVMLNode);
        child->m_value = trimmed(item);
        node->addChild(child);
        item.clear();
    };

    for(std::size_t i = 0; i < items.size(); ++i) {
        const char c = items[i];
        // Escapes come before the comma and quote tests, so a\,b,c gives the two items "a,b" and
        // "c".
        if(c == '\\') {
            if(++i == items.size())
                fail("cannot end with escape", line);
            const char e = items[i];
            if(e == 'n')
                item += '\n';
            else if(e == '\\' || e == '"' || e == ',')
                item += e;
            else
                fail("unknown escape sequence", line);
        } else if(c == ',' && !quoted)
            addItem();
        else if(c == '"')
            quoted = !quoted;
        else
            item += c;
    }
    // No comma follows the last item, so it is added here; "[a,]" therefore has a second, empty
    // child.
    addItem();
}
