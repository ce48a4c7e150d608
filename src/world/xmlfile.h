// XML documents of the map-editing files: read whole through the resources, written as text into the write directory.
#pragma once

#include <string>

#include <tinyxml.h>

#include "core/filestream.h"
#include "core/resourcemanager.h"
#include "stdext/exception.h"
#include "stdext/format.h"
#include "stdext/xmlattribute.h"

// The parse error of the text, the nesting guard's or TinyXML's; empty when doc holds it.
inline std::string parseXmlText(TiXmlDocument& doc, const std::string& text)
{
    const std::string nesting = xmlNestingError(text);
    if(!nesting.empty())
        return nesting;
    doc.Parse(text.c_str());
    return doc.Error() ? std::string(doc.ErrorDesc()) : std::string();
}

// Written through the resources: a name can reach nothing outside the write directory.
// Throws failure formatted with the file and the reason.
inline void saveXmlDocument(const TiXmlDocument& doc, const std::string& file, const char* failure)
{
    TiXmlPrinter printer;
    doc.Accept(&printer);
    try {
        const FileStreamPtr out = g_resources.createFile(file);
        out->write(printer.CStr(), static_cast<uint32_t>(printer.Size()));
        out->flush();
        out->close();
    } catch(const stdext::exception& e) {
        stdext::throw_exception(stdext::format(failure, file, e.what()));
    }
}

inline TiXmlElement* newXmlDeclaredRoot(TiXmlDocument& doc, const char* root)
{
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "UTF-8", ""));
    return static_cast<TiXmlElement*>(doc.LinkEndChild(new TiXmlElement(root)));
}
