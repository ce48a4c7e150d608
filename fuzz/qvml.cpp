// Fuzzes the markup parser: any text either parses or fails with a markup error, and
// whatever parses is written back to text that parses to the same tree.
#include "markup/qvmldocument.h"

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void describe(const QVMLNode* node, std::string& out)
{
    for(int i = 0; i < node->size(); ++i) {
        const QVMLNodePtr child = node->atIndex(i);
        out += child->tag();
        out += child->hasTag() && child->isUnique() ? "\x01" : "\x02";
        out += child->isNull() ? "\x03" : "\x04";
        out += child->value();
        out += '\x05';
        describe(child.get(), out);
        out += '\x06';
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    QVMLDocumentPtr doc;
    try {
        std::istringstream in(text);
        doc = QVMLDocument::parse(in, "/fuzz.qvml");
    } catch(const QVMLException&) {
        return 0;
    }

    const std::string written = doc->emit();
    std::istringstream again(written);
    QVMLDocumentPtr back = QVMLDocument::parse(again, "/fuzz.qvml");

    std::string a, b;
    describe(doc.get(), a);
    describe(back.get(), b);
    if(a != b || back->emit() != written)
        std::abort();
    return 0;
}
