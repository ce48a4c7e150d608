// Markup documents: creation, parsing from files and streams, emitting and saving.
#include "markup/qvmldocument.h"
#include "markup/qvmlemitter.h"
#include "markup/qvmlparser.h"
#include "core/resourcemanager.h"

#include <sstream>

QVMLDocumentPtr QVMLDocument::create()
{
    QVMLDocumentPtr doc(new QVMLDocument);
    doc->setTag("doc");
    return doc;
}

QVMLDocumentPtr QVMLDocument::parse(const std::string& fileName)
{
    const std::string path = g_resources.resolvePath(fileName);
    std::stringstream in;
    g_resources.readFileStream(path, in);
    return parse(in, path);
}

QVMLDocumentPtr QVMLDocument::parse(std::istream& in, const std::string& source)
{
    QVMLDocumentPtr doc(new QVMLDocument);
    doc->setSource(source);
    QVMLParser parser(doc, in);
    parser.parse();
    return doc;
}

std::string QVMLDocument::emit()
{
    return QVMLEmitter::emitNode(this, -1) + "\n";
}

bool QVMLDocument::save(const std::string& fileName)
{
    setSource(fileName);
    return g_resources.writeFileContents(fileName, emit());
}
