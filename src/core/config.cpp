// Settings entries over a markup document, and their loading and saving through the file system.
#include "core/config.h"
#include "core/logger.h"
#include "core/resourcemanager.h"
#include "markup/qvmldocument.h"
#include "markup/qvmlemitter.h"

namespace {

// The raw form whose text reading gives back exactly the given text.
std::string storedForm(const std::string& text)
{
    // Only text that both starts and ends with a quote needs a changed form. A single quote
    // character passes too, being its own front and back.
    if(text.empty() || text.front() != '"' || text.back() != '"')
        return text;
    // The three characters "a" become "\"a\"": an outer pair is added and the inner quotes are
    // escaped.
    std::string raw = "\"";
    for(char c : text) {
        // Backslashes are escaped as well, or one standing before a quote would read as that
        // quote's escape.
        if(c == '\\' || c == '"')
            raw += '\\';
        raw += c;
    }
    raw += '"';
    return raw;
}

// Goes through all descendants, depth first. The root's own tag is not checked, since storedNode
// replaces it with the key.
void checkWritableTree(const QVMLNode* node)
{
    for(int i = 0; i < node->size(); ++i) {
        const QVMLNodePtr child = node->atIndex(i);
        QVMLEmitter::checkWritableTag(child.get(), child->tag());
        checkWritableTree(child.get());
    }
}

// The copy stored under key. Checked first, so that one bad tag cannot make the whole file unsavable.
QVMLNodePtr storedNode(const std::string& key, const QVMLNodePtr& node)
{
    QVMLEmitter::checkWritableTag(nullptr, key);
    checkWritableTree(node.get());
    // The tag and the unique flag are set on a clone, so the caller's node keeps its own.
    QVMLNodePtr clone = node->clone();
    clone->setTag(key);
    clone->setUnique(true);
    return clone;
}

} // namespace

// Starts with an empty document, so entries can be set without any load.
Config::Config() : m_confsDoc(QVMLDocument::create()) {}

bool Config::load(const std::string& file)
{
    // Set before the file is looked for, so that a later save can create a missing one.
    m_fileName = file;
    m_unreadable = false;
    if(!g_resources.fileExists(file))
        return false;

    try {
        // Parsed into a local first: when this throws, the entries held so far stay.
        QVMLDocumentPtr doc = QVMLDocument::parse(file);
        m_confsDoc = doc;
        return true;
    } catch(const std::exception& e) {
        g_logger.error(stdext::format("Unable to parse configuration file '%s': ", file) + e.what());
        // an empty file holds nothing to lose, so it may be written over
        try {
            m_unreadable = !g_resources.readFileContents(file).empty();
        } catch(const std::exception&) {
            // A file that cannot even be read counts as holding something.
            m_unreadable = true;
        }
        return false;
    }
}

bool Config::unload()
{
    if(m_fileName.empty() || !m_confsDoc)
        return false;
    // Nothing is saved here; unsaved changes go with the document.
    m_confsDoc = nullptr;
    m_fileName.clear();
    m_unreadable = false;
    return true;
}

bool Config::save()
{
    if(m_fileName.empty() || !m_confsDoc)
        return false;
    try {
        return m_confsDoc->save(m_fileName);
    } catch(const stdext::exception& e) {
        g_logger.error(stdext::format("Unable to save configuration file '%s': %s", m_fileName, e.what()));
        return false;
    }
}

void Config::setValue(const std::string& key, const std::string& value)
{
    if(!m_confsDoc)
        return;
    // An empty value is kept as no entry at all: getValue gives the same empty string, but exists
    // turns false.
    if(value.empty()) {
        remove(key);
        return;
    }
    QVMLEmitter::checkWritableTag(nullptr, key);
    m_confsDoc->addChild(QVMLNode::create(key, storedForm(value)));
}

void Config::setList(const std::string& key, const std::vector<std::string>& list)
{
    if(!m_confsDoc)
        return;
    // Checked before the removal, so a refused key leaves the old list in place.
    QVMLEmitter::checkWritableTag(nullptr, key);
    remove(key);
    if(list.empty())
        return;

    QVMLNodePtr node = QVMLNode::create(key, true);
    for(const std::string& item : list) {
        // Items carry no tag, just a value; getList reads them back in child order.
        QVMLNodePtr child = QVMLNode::create();
        child->setValue(storedForm(item));
        node->addChild(child);
    }
    m_confsDoc->addChild(node);
}

std::string Config::getValue(const std::string& key)
{
    if(!m_confsDoc)
        return std::string();
    if(QVMLNodePtr node = m_confsDoc->get(key))
        return node->value<std::string>();
    return std::string();
}

std::vector<std::string> Config::getList(const std::string& key)
{
    std::vector<std::string> list;
    if(!m_confsDoc)
        return list;
    if(QVMLNodePtr node = m_confsDoc->get(key)) {
        for(const QVMLNodePtr& child : node->children())
            list.push_back(child->value<std::string>());
    }
    return list;
}

void Config::setNode(const std::string& key, const QVMLNodePtr& node)
{
    if(!m_confsDoc || !node)
        return;
    // Copied before the removal, so a refused tag loses nothing and the node passed in may be the
    // current entry itself.
    QVMLNodePtr stored = storedNode(key, node);
    remove(key);
    m_confsDoc->addChild(stored);
}

void Config::mergeNode(const std::string& key, const QVMLNodePtr& node)
{
    if(!m_confsDoc || !node)
        return;
    // Unlike setNode, this leaves an entry already under the key for addChild to deal with.
    m_confsDoc->addChild(storedNode(key, node));
}

QVMLNodePtr Config::getNode(const std::string& key)
{
    if(!m_confsDoc)
        return nullptr;
    return m_confsDoc->get(key);
}

bool Config::exists(const std::string& key)
{
    return m_confsDoc && m_confsDoc->get(key);
}

void Config::remove(const std::string& key)
{
    if(!m_confsDoc)
        return;
    if(QVMLNodePtr node = m_confsDoc->get(key))
        m_confsDoc->removeChild(node);
}
