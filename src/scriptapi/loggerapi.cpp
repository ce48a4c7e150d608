// Script API of the logger: the g_logger table.
#include "scriptapi/loggerapi.h"

#include "core/logger.h"
#include "scriptapi/bindingtable.h"
#include "stdext/format.h"

void registerLoggerApi()
{
    bindSingleton<"g_logger", g_logger>({
        // The level is taken as a number so that one outside the five levels never becomes an enum value.
        {"log",
         [](const int& level, const std::string& text) {
             if(level < Fw::LogDebug || level > Fw::LogFatal)
                 throw stdext::exception(stdext::format("invalid log level %d", level));
             g_logger.log(static_cast<Fw::LogLevel>(level), text);
         }},
        {"fireOldMessages", &Logger::fireOldMessages},
        {"setLogFile", &Logger::setLogFile},
        {"setOnLog", &Logger::setOnLog},
        // The level helpers are overloaded for formats; scripts pass finished texts.
        {"debug", [](const std::string& text) { g_logger.debug(text); }},
        {"info", [](const std::string& text) { g_logger.info(text); }},
        {"warning", [](const std::string& text) { g_logger.warning(text); }},
        {"error", [](const std::string& text) { g_logger.error(text); }},
        {"fatal", [](const std::string& text) { g_logger.fatal(text); }},
    });
}
