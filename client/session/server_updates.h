// The handlers of the server's two update messages: the time headers, the
// replication lists, the one-shot sounds and the unguaranteed records.
#pragma once

#include "qv_result.h"

class CClientShell;
class CPacketReader;

// STC_UPDATE: 1 when the replication lists cannot be applied, else 0.
QVResult cl_OnUpdate(CClientShell& session, CPacketReader& message);
// STC_UNGUARANTEED_UPDATE: 0.
QVResult cl_OnUnguaranteedUpdate(CClientShell& session, CPacketReader& message);
