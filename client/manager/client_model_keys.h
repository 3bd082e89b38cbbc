// Animation keys of client models reaching the game.
#pragma once

#include "qv_model.h"

// The trackers' key call-back, with the model instance as its user data:
// each command of the key string that has words reaches the game shell's
// OnModelKey, when the object's client record asks for keys.
void cl_DeliverModelKey(void* user, TrackerId tracker, const char* keyString);
