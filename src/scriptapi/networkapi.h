// Script API of the network layer: servers, connections, the framed and text protocols and the message buffers.
#pragma once

void registerNetworkClasses();
