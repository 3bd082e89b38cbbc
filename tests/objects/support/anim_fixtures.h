// Models for the tracker and evaluator tests, written in memory with the
// model compiler's library. The chain model's numbers are the golden
// script's (golden/make_anim_golden.py): change both together.
#pragma once

#include <string>
#include <vector>

#include "model_fixtures.h"

// Poses relative to the parent: one row per key, one entry per node.
using KeyPoses = std::vector<std::vector<QVRigidTransform>>;

inline ModelAnimDesc AnimWithKeys(const std::string& name, const std::vector<ModelKeyFrameDesc>& keys,
                                  std::uint16_t interpolationMs = 200) {
    ModelAnimDesc anim;
    anim.name = name;
    anim.keyframes = keys;
    anim.interpolationMs = interpolationMs;
    return anim;
}

inline KeyPoses StillPoses(const ModelDesc& desc, std::size_t keys) {
    KeyPoses poses(keys);
    for (std::vector<QVRigidTransform>& key : poses) {
        for (std::size_t n = 0; n < desc.nodes.size(); ++n) {
            const QVRigidTransform& bind = desc.nodes[n].bindPose;
            const std::int32_t parent = desc.nodes[n].parent;
            key.push_back(parent < 0 ? bind : desc.nodes[parent].bindPose.GetRelative(bind));
        }
    }
    return poses;
}

// Two nodes; "walk" keys at 0, 100 and 200 ms calling out "k0", "k100",
// "k200"; "turn" keys at 0 and 200 ms; "golden" with the golden script's keys.
inline ModelDesc TrackerModel() {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"body", 0, 0, At(0, 10, 0)}};
    AddStoredAnimation(desc, AnimWithKeys("walk", {{0, "k0"}, {100, "k100"}, {200, "k200"}}), StillPoses(desc, 3));
    AddStoredAnimation(desc, AnimWithKeys("turn", {{0, ""}, {200, ""}}, 200), StillPoses(desc, 2));
    AddStoredAnimation(desc, AnimWithKeys("golden", {{0, "a"}, {40, ""}, {90, "b"}, {90, "c"}, {150, "d"}}),
                       StillPoses(desc, 5));
    AddStoredAnimation(desc, AnimWithKeys("still", {{0, ""}, {0, ""}}), StillPoses(desc, 2));
    return desc;
}

inline QVRigidTransform Pose(float x, float y, float z, QVRotation r = {}) { return QVRigidTransform({x, y, z}, r); }

// root -> arm -> hand, 10 apart; "swing" and "lift" of two keys each; weight
// sets "upper" (0, 0.5, 2) and "whole" (1, 1, 1).
inline ModelDesc ChainModel() {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)}, {"arm", 0, 0, At(0, 10, 0)}, {"hand", 1, 0, At(0, 20, 0)}};
    const QVRigidTransform root = Pose(0, 0, 0);
    const QVRigidTransform bind = Pose(0, 10, 0);
    AddStoredAnimation(desc, AnimWithKeys("swing", {{0, ""}, {100, ""}}),
                       {{root, bind, bind},
                        {root, Pose(0, 10, 0, {0, 0, 0.70710678f, 0.70710678f}), Pose(5, 10, 0, {0.6f, 0, 0, 0.8f})}});
    AddStoredAnimation(desc, AnimWithKeys("lift", {{0, ""}, {200, ""}}),
                       {{root, Pose(0, 10, 0, {0, 0.28f, 0, 0.96f}), bind},
                        {root, Pose(2, 12, 0, {0, 0.6f, 0, 0.8f}), Pose(0, 10, 3, {0, 0, 0.28f, 0.96f})}});
    desc.weightSets = {{"upper", {0.0f, 0.5f, 2.0f}}, {"whole", {1.0f, 1.0f, 1.0f}}};
    return desc;
}
