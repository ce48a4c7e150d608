// Markup documents: creation, parsing from files and streams, emitting and saving.
#include "markup/qvmldocument.h"
#include "markup/qvmlemitter.h"
#include "markup/qvmlparser.h"
#include "stdext/exception.h"

#include <sstream>

// Ties parser and emitter to a root node and reaches files only through the hooks in s_files, so
// setFileSystem must run before anything is read by name.
QVMLDocumentPtr QVMLDocument::create()
{
    QVMLDocumentPtr doc(new QVMLDocument);
    doc->setTag("doc");
    return doc;
}

QVMLDocumentPtr QVMLDocument::parse(const std::string& fileName)
{
    if(!s_files.read)
        throw stdext::exception("unable to read '" + fileName + "': no file system is mounted");
    const std::string path = s_files.resolvePath(fileName);
    std::stringstream in;
    s_files.read(path, in);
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
    // Depth -1 skips the root's own line, so its "doc" tag is not written and its children start
    // unindented.
    return QVMLEmitter::emitNode(this, -1) + "\n";
}

bool QVMLDocument::save(const std::string& fileName)
{
    // The source changes even when the write then fails or no write hook is set.
    setSource(fileName);
    return s_files.write && s_files.write(fileName, emit());
}
