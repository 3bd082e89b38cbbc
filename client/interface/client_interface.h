// The engine side of the client interface the client game module gets.
#pragma once

#include "qv_client.h"

struct BaseSide;

// "IQVClient.Default".
IQVClient& cl_GetClientInterface();
// How the shared bodies reach the client: its object manager, no change
// notice.
const BaseSide& cl_ClientSide();
