/*
 * Resolves an untyped item to its sound tracker before passing it on; null is ignored.
 */
#include "server/clients/sounds_done.h"

#include "server/sounds/sound_tracker.h"

void sm_TrackerDoneForClient(CServerMgr& server, CServerClient& client, void* tracker) {
    if (tracker) sm_TrackerDoneForClient(server, client, *static_cast<CSoundTracker*>(tracker));
}
