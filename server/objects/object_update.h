// The frame's pass over the server's active objects: their animations, the
// game's updates when their countdowns run out, and their movement by
// velocity.
#pragma once

#include "qv_model.h"

class CServerMgr;

// From the front of the object list to the first deactivated object, for
// each object in the world:
//   - a Model's animations advance by its timer's frame time (its own timer,
//     else the game timer), keys reaching the game object (object flag
//     0x400000) as message 5, one per command;
//   - a countdown above 0 goes down by the timer's frame seconds, and the
//     game object's update runs once it reaches 0;
//   - an object that moves by velocity takes this frame's step over the game
//     timer's frame seconds. An object linked to anything (and not itself a
//     contact object) is first carried by each contact object it touches,
//     and never has its working velocity and acceleration written back; a
//     carry marks its movement to run again. It moves when the step is
//     longer than 0.01 and is marked moved past 0.0316.
// The game may add and remove objects meanwhile: new ones wait for the next
// frame, removed ones are passed over.
void sm_UpdateObjects(CServerMgr& server);

// The server's animation key call-back (user data: the model object): a
// game object that asked for its model's keys (object flag 0x400000) hears
// each command of the key string as message 5.
void sm_DeliverModelKey(void* user, TrackerId tracker, const char* keyString);
