// The engine's entry for a sound the game starts on the server: a tracker
// for a sound the server must follow, else a one-shot record for the
// clients in the world.
#pragma once

#include "qv_result.h"

class CServerMgr;
class CSoundTracker;
struct PlaySoundInfo;

// QV_INVALIDPARAMS for a null info; 1 without a world, for an attached
// sound without its parent, a counted one without a handle, or when no
// tracker can be made; QV_MISSINGFILE for a file the server does not have.
// The handle is the tracker of a sound played with PLAYSOUND_GETHANDLE,
// else null; the info's handle field says the same.
QVResult sm_PlaySound(CServerMgr& server, PlaySoundInfo* info, CSoundTracker** handle);
// A sound played with a handle stops on every client at once: QV_ERROR
// (reported) for one without.
QVResult sm_KillSound(CServerMgr& server, CSoundTracker& tracker);
// A looping sound with a handle plays its loop out: QV_ERROR (reported)
// otherwise.
QVResult sm_KillSoundLoop(CServerMgr& server, CSoundTracker& tracker);
