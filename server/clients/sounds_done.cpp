#include "server/clients/sounds_done.h"

void sm_TrackerDoneForClient(CServerMgr& /*server*/, CServerClient& /*client*/, void* /*tracker*/) {}
