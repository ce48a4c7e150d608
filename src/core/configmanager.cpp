// Opening, finding, creating and dropping configs; the settings' save at shutdown.
#include "core/configmanager.h"
#include "core/logger.h"

// Keeps the settings config apart from the list of named configs; the lookup by file name searches
// the list alone. init makes the settings object and loadSettings fills it, giving null when init
// has not run. load and create hand back a config already open under the same name, so its users
// share one object. At shutdown the settings are saved, while the listed configs are unloaded with
// their unsaved changes.
void ConfigManager::init()
{
    m_settings = ConfigPtr(new Config);
}

void ConfigManager::terminate()
{
    if(m_settings) {
        if(m_settings->isUnreadable())
            g_logger.warning(stdext::format("Configuration file '%s' was not saved: it could not be parsed",
                                            m_settings->getFileName()));
        else
            m_settings->save();
        m_settings->unload();
        m_settings = nullptr;
    }

    for(const ConfigPtr& config : m_configs)
        config->unload();
    m_configs.clear();
}

ConfigPtr ConfigManager::get(const std::string& file)
{
    for(const ConfigPtr& config : m_configs) {
        if(config->getFileName() == file)
            return config;
    }
    return nullptr;
}

ConfigPtr ConfigManager::load(const std::string& file)
{
    if(file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }

    if(ConfigPtr config = get(file))
        return config;

    ConfigPtr config(new Config);
    if(!config->load(file))
        return nullptr;
    m_configs.push_back(config);
    return config;
}

ConfigPtr ConfigManager::loadSettings(const std::string& file)
{
    if(file.empty()) {
        g_logger.error("Must provide a configuration file to load.");
        return nullptr;
    }
    // A failed load still sets the file name, so terminate can create a missing settings file.
    if(!m_settings || !m_settings->load(file))
        return nullptr;
    return m_settings;
}

ConfigPtr ConfigManager::create(const std::string& file)
{
    ConfigPtr config = load(file);
    if(config)
        return config;

    config = ConfigPtr(new Config);
    // The object load tried is gone, so this call sets the name and the unreadable flag again.
    config->load(file);
    // a file that exists but did not parse is kept as it is
    if(!config->isUnreadable())
        config->save();
    m_configs.push_back(config);
    return config;
}

bool ConfigManager::unload(const std::string& file)
{
    ConfigPtr config = get(file);
    if(!config)
        return false;
    // This clears the file name, so the lookup must come first.
    config->unload();
    m_configs.remove(config);
    return true;
}
