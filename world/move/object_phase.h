// The object phase of a move that the collision query does not resolve: the
// object is placed at its target, and then the objects whose boxes the move
// sweeps are pushed, stop it, back it off or are merely touched.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_math_vector.h"
#include "world/move/move_context.h"

// Candidates one move considers at most.
inline constexpr std::uint32_t kMaxPhaseCandidates = 128;
// Resolutions after which a move gives up and goes back to its start.
inline constexpr std::uint32_t kMaxPhaseResolutions = 10;

// The context's object is at its target; `start` is where it came from.
void RunObjectPhase(MoveContext& context, const QVVector& start, std::uint32_t moveFlags);
// True when the mover's target was changed and the mover placed there.
bool CollideWithObject(MoveContext& context, CQVObject& other, std::uint32_t moveFlags);

// The smallest of the six signed overlaps of b with a (ties keep the
// earlier face): moving b by `push` puts its nearest face onto a's opposite
// face. Faces 0-5 are the normals +x, -x, +y, -y, +z, -z.
struct NearestFaceResult {
    QVVector push;
    int face = 0;
};
NearestFaceResult NearestFace(const QVBox& a, const QVBox& b);

// The tree-query gather of the object phase: objects that take part in
// collision, at most kMaxPhaseCandidates, one console line per object
// dropped beyond them.
struct PhaseGather {
    CQVObject* mover = nullptr;
    std::uint8_t side = 0;
    std::vector<CQVObject*>* found = nullptr;
};
void FindObjectsCB(CQVObject& object, void* gather);
