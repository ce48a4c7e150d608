// One settings file: key-value, list and node entries of a markup document.
#pragma once

#include "lua/luaobject.h"
#include "markup/declarations.h"

#include <string>
#include <vector>

class Config : public LuaObject {
public:
    Config();

    // Sets the file name even when it fails; false for a missing or unparsable file.
    bool load(const std::string& file);
    bool unload();
    bool save();

    // Values and list items read back exactly as they were set, also after a save and load.
    void setValue(const std::string& key, const std::string& value);
    void setList(const std::string& key, const std::vector<std::string>& list);
    std::string getValue(const std::string& key);
    std::vector<std::string> getList(const std::string& key);

    void setNode(const std::string& key, const QVMLNodePtr& node);
    void mergeNode(const std::string& key, const QVMLNodePtr& node);
    QVMLNodePtr getNode(const std::string& key);

    bool exists(const std::string& key);
    void remove(const std::string& key);

    std::string getFileName() const { return m_fileName; }
    // The file exists but could not be read as markup: it must not be overwritten unasked.
    bool isUnreadable() const { return m_unreadable; }

private:
    std::string m_fileName;
    // Null after unload: entry operations then read nothing and write nothing.
    QVMLDocumentPtr m_confsDoc;
    bool m_unreadable = false;
};

typedef stdext::shared_object_ptr<Config> ConfigPtr;
