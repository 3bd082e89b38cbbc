// The port of a client socket: "IPClientPort" with a range of
// "IPClientPortRange" ports, walked from the most recently used one
// ("IPClientPortMRU"), so that a firewall can be opened for a few ports.
#pragma once

#include <cstdint>

#include "net/udp/udp_settings.h"

// The port to try first: 0 (any) without a client port; the client port when
// the range is 1 or less or the MRU is -1; a random port of the range while
// the MRU is 0; else the port after the MRU (back to the first past the
// range), which becomes the MRU. `mruChanged` tells the caller to save it.
std::int32_t udp_FirstClientPort(UdpClientPorts& ports, bool* mruChanged);
// The port after `attempts` failed binds: 0 (any) once the attempts reach
// the range; with MRU -1 the client port + attempts; else the port after the
// MRU, wrapping to the first, stored as the MRU.
std::int32_t udp_NextClientPort(UdpClientPorts& ports, std::int32_t attempts, bool* mruChanged);
