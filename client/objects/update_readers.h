// Readers of the object records inside the server's update messages, as
// the session's update handlers hand them over. This body reads each record
// whole and applies nothing yet; applying the records to the client's
// objects replaces it without changing how the session calls it.
#pragma once

#include <cstdint>

class CBoundedBits;
class CClientShell;

// One record of STC_UNGUARANTEED_UPDATE after its u16 object id (not
// 0xFFFF). sendTime is that of the message's last time header so far.
// False when the message ends inside the record or the rest of the message
// cannot be read: the session then stops reading it.
bool cl_ReadUnguaranteedObject(CClientShell& session, std::uint16_t objectId, CBoundedBits& bits, double sendTime);

// Reads past an animation section as STC_UPDATE and STC_UNGUARANTEED_UPDATE
// carry it. False when the message ends inside it.
bool cl_SkipAnimTrackers(CBoundedBits& bits);
