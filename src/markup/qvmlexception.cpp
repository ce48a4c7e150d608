// Builds the located messages of markup errors.
#include "markup/qvmlexception.h"
#include "markup/qvmldocument.h"

// Both constructors build the whole message up front, so what() only hands out stored text.
QVMLException::QVMLException(const QVMLNode* node, const std::string& text)
{
    m_message = "QVML error";
    if(node && !node->source().empty())
        m_message += " in '" + node->source() + "'";
    m_message += ": " + text;
}

QVMLException::QVMLException(const QVMLDocument* doc, const std::string& text, int line)
{
    m_message = "QVML error";
    if(doc && !doc->source().empty()) {
        m_message += " in '" + doc->source() + "'";
        if(line >= 0)
            m_message += " at line " + std::to_string(line);
    }
    m_message += ": " + text;
}
