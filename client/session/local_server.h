// Making the local server of a session: the one CServerMgr of a local or
// hosted game, which shares the client's services. The session owns it;
// the server test harness makes its servers the same way.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "qv_result.h"

class CServerMgr;

// QV_ERROR while a server exists (that one is left alone). Otherwise the
// server is made on the engine heap, named in g_pServerMgr, started (a
// hosted one keeps the asset CRC record) and given the application GUID
// (null: all zeros); QV_CANTCREATESERVER, reported, when it cannot start,
// with nothing left and g_pServerMgr null.
QVResult cl_CreateServerMgr(bool hosted, const std::uint8_t* appGuid, QVOwned<CServerMgr>* out);
