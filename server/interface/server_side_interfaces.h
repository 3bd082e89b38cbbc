// The server's smaller game interfaces: common object services, models,
// physics and sound. Each is one static object over the bodies both sides
// share; the server's own slots mark what the clients must see.
#pragma once

#include "qv_common.h"
#include "qv_model.h"
#include "qv_physics.h"
#include "qv_sound_mgr.h"

class CSoundTracker;
struct CAttachment;

// "IQVCommon.Server", "IQVModel.Server", "IQVPhysics.Server", "IQVSoundMgr.Server".
IQVCommon& sm_GetCommonInterface();
IQVModel& sm_GetModelInterface();
IQVPhysics& sm_GetPhysicsInterface();
IQVSoundMgr& sm_GetSoundMgrInterface();

// The live server object whose attachment list holds the record, or null:
// a record the game kept after it was removed names nothing.
CQVObject* sm_FindAttachmentParent(const CAttachment* attachment);
// The running server's tracker behind a game's handle, or null for one that
// ended and went back to the pool.
CSoundTracker* sm_CheckSoundTracker(HQVSoundHandle handle);
