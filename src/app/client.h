// The game side of start-up and shutdown: the client's script API and singletons, in their order.
#pragma once

#include <string>
#include <vector>

// Holds nothing: the two steps call the client singletons in a fixed order.
class Client {
public:
    // After the framework, window, graphics, widgets and sound are up, before "init.lua".
    static void init(const std::vector<std::string>& args);
    // After the scripts have stopped, before the framework releases its services.
    static void terminate();
};
