// World positions packed for messages, relative to the shared world's
// extents with the extended (high-precision) form, so that a position packed
// by either side's world unpacks the same on the other. With no world loaded
// the extents are zero and every position packs to the minimum.
#pragma once

#include "qv_compress.h"

void world_PackPosition(QVCompressedPosition& out, const QVVector& position);
// Zeroes when no compression is registered.
void world_UnpackPosition(QVVector& out, const QVCompressedPosition& packed);
