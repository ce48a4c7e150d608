// The markup error: names the file, and the line or node, where it arose.
#pragma once

#include "markup/declarations.h"
#include "stdext/exception.h"

#include <string>

class QVMLException : public stdext::exception {
public:
    // For a node: its source (file:line for parsed nodes) goes into the message.
    QVMLException(const QVMLNode* node, const std::string& text);
    // For a parse error: the document's file and, when line >= 0, the line.
    QVMLException(const QVMLDocument* doc, const std::string& text, int line = -1);
    ~QVMLException() noexcept override = default;

    const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};
