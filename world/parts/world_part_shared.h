// What the client's and the server's world parts do alike.
//
// World positions pack for messages relative to the shared world's extents
// in the extended (high-precision) form, so that a position packed by
// either side's world unpacks the same on the other. With no world loaded
// the extents are zero and every position packs to the minimum.
#pragma once

#include "core/memory/owned.h"
#include "qv_compress.h"

class CPhysicsWorld;

void world_PackPosition(QVCompressedPosition& out, const QVVector& position);
// Zeroes when no compression is registered.
void world_UnpackPosition(QVVector& out, const QVCompressedPosition& packed);

// Releases the side's physics world and has the shared world make another;
// false when none was made.
bool world_RemakePhysicsWorld(QVOwned<CPhysicsWorld>& world);
