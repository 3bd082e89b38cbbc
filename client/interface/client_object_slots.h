// Slots of the client interface that the client manager and its callbacks
// need before that interface exists: the client's physics interface (slot 2)
// and the attachment walk (slot 113). The interface puts these same
// functions in its slots. Main thread only.
#pragma once

#include "qv_result.h"

class CQVObject;
class IQVPhysics;

// "IQVPhysics.Client"; null while it is not registered.
IQVPhysics* cl_GetPhysics();

// Moves the objects attached to the object after it, and theirs after them:
// for each attachment whose child still exists and whose world transform the
// client's common interface gives, the game hears of the new position and
// rotation (where they differ) before the child takes them, and a scale
// that differs by more than 0.01 follows. 0.
QVResult cl_ProcessAttachments(CQVObject* object);
