// The function-pointer members of the client interface: plain functions over
// the client manager, its session, net manager and console, the sound
// queries, the renderer glue and the main window.
#pragma once

#include "qv_client.h"

// Puts every member in place (member 38 stays null). Run once when the
// interface object is made.
void cl_FillClientMembers(IQVClient& client);
