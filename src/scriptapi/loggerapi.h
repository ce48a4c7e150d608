// Script API of the logger: the g_logger table.
#pragma once

void registerLoggerApi();
