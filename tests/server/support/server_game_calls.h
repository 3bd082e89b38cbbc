// The server interface calls a game makes on objects, lights, the console,
// object lists, clients, streams and compression, with what each answered,
// one line per call. Built into the test modules and into the test
// programs, so the same calls can be run across the module boundary and
// in-process; it reaches the engine only through the interface.
#pragma once

#include <string>

#include "qv_server.h"
#include "tests/server/support/test_server_script.h"

std::string tsc_RunServerGameCalls(IQVServer& server, const ServerCallTargets& targets);
