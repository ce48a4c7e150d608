// Script API of the resource file system: the g_resources table.
#pragma once

void registerResourcesApi();
