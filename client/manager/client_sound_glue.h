// The client manager's side of the sound manager: the hooks through which
// sounds enter the object-id table and read the client timer, and the start
// of a server sound tracker's sound, which the update reader calls.
#pragma once

#include <cstdint>

#include "qv_sound_info.h"

// Installed by the client manager from Init to Term.
void cl_InstallSoundHooks();
void cl_RemoveSoundHooks();

// A sound tracker's creation: whatever the object-id table holds under the
// server id goes first (an object is removed, a sound instance too, but a
// replicated object stays and the tracker gets no sound), then
// the sound starts with that id. The tracker's item: the instance, or null
// when no sound started.
void* cl_StartTrackerSound(std::uint16_t serverId, PlaySoundInfo& info, const char* fileName,
                           const char* alternateFileName);
