// A client's way through the connection states on the server: accepted by
// the game (0 -> 1), sent the running world (1 -> 2), in it (2 -> 3). The
// record's own steps are in server_client.h; these are the ones that speak
// to the game and the client.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CServerClient;
class CServerMgr;
struct ObjectIdEntry;

// Nothing while the world is not running. Else every variable of the
// server's console store as STC_CONSOLE_VAR, then STC_LOAD_WORLD (the game
// time and the world file's id), all guaranteed; state 2, not ready. A
// local client enters the world at once.
void sm_StartClientWorldLoad(CServerMgr& server, CServerClient& client);
// Nothing (0) until the client is ready or local. Then STC_GLOBAL_STATE and
// the game's object for the client: null prints "Error:
// ServerShell::OnClientEnterWorld returned NULL!" and gives 1, the client
// staying in state 2 to be asked again; else the client controls it, the
// saved-client record of that object goes, and the client is in the world.
QVResult sm_ClientEnterWorld(CServerMgr& server, CServerClient& client);
// The game accepts a client of the running server: state 0 becomes 1 (0);
// a client in any other state, or one the server does not know, gives 1.
QVResult sm_FinishClientConnect(CServerClient* client);

// The lowest id from 0 up that no client uses; 30000 when all below are
// taken.
std::uint16_t sm_FindFreeClientID(CServerMgr& server);
// The first client with that id, or null.
CServerClient* sm_FindClientByID(CServerMgr& server, std::uint16_t id);
// Whether the record is one of the server's clients now.
bool sm_IsServerClient(CServerMgr& server, const CServerClient* client);
// The id-table entry of an id inside the table, else null.
const ObjectIdEntry* sm_FindIDEntry(CServerMgr& server, std::uint16_t id);
