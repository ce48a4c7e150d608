// The settings config and the other named configs that scripts open.
#pragma once

#include "core/config.h"

#include <list>
#include <string>

class ConfigManager {
public:
    void init();
    // Saves the settings (unless their file could not be parsed) and drops every config.
    void terminate();

    ConfigPtr getSettings() { return m_settings; }
    ConfigPtr get(const std::string& file);
    ConfigPtr load(const std::string& file);
    ConfigPtr loadSettings(const std::string& file);
    ConfigPtr create(const std::string& file);
    bool unload(const std::string& file);

private:
    ConfigPtr m_settings;
    std::list<ConfigPtr> m_configs;
};

extern ConfigManager g_configs;
