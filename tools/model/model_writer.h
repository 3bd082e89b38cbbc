// Writes "MODL" version 34 files from a description, for tests, fuzz seeds
// and the model compiler. The header's counts are worked out from the
// description; tests that want a damaged file change the bytes afterwards
// (HeaderWordOffset gives where each count sits).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv_math_transform.h"
#include "tools/physics/constraint_record_writer.h"

struct ModelNodeDesc {
    std::string name;
    std::int32_t parent = -1;  // an earlier node; the first node is the root
    std::uint8_t flags = 0;
    QVRigidTransform bindPose;  // model space
};

struct ModelBindingDesc {
    std::uint16_t firstBlock = 0;
    std::uint16_t blockStride = 0;
    std::vector<std::uint16_t> channels;  // position, rotation per node
};

struct ModelKeyFrameDesc {
    std::uint32_t time = 0;
    std::string keyString;
};

struct ModelAnimDesc {
    std::string name;
    QVVector userDims{128.0f, 16.0f, 16.0f};
    float visPad = 100.0f;
    std::uint16_t interpolationMs = 200;
    std::uint32_t binding = 0;
    std::uint32_t keyOffset = 0;
    bool compressedPositions = false;
    std::vector<ModelKeyFrameDesc> keyframes;
};

struct ModelWeightSetDesc {
    std::string name;
    std::vector<float> weights;
};

struct ModelSocketDesc {
    std::uint32_t node = 0;
    std::string name;
    QVRotation rotation;
    QVVector pos;
    float scale = 1.0f;
};

struct ModelPhysicsNodeDesc {
    std::uint8_t node = 0;
    QVRigidTransform transform;
    float restitution = 0.0f;
    float friction = 0.5f;
    std::uint32_t group = 0;
    std::vector<std::uint8_t> shapeRecord;  // from CShapeRecordWriter
};

struct ModelConstraintDesc {
    std::uint32_t kind = 0;
    std::uint32_t nodeA = 0;
    std::uint32_t nodeB = 0;
    ConstraintRecordFields fields;
};

struct ModelPhysicsWeightSetDesc {
    std::string name;
    struct Entry {
        bool flag = false;
        float a = 0.0f;
        float b = 0.0f;
    };
    std::vector<Entry> entries;  // one per physics node
};

struct ModelLodDesc {
    float switchDistance = 0.0f;
    std::uint8_t material = 0;
    bool translucent = false;
    bool castShadow = false;
    std::vector<std::uint32_t> indices;
};

struct ModelPieceDesc {
    std::string name;
    std::vector<ModelLodDesc> lods;
};

struct ModelDesc {
    std::vector<ModelNodeDesc> nodes;
    float radius = 0.0f;
    std::vector<ModelBindingDesc> bindings;
    std::vector<std::uint8_t> keyData;
    std::vector<ModelAnimDesc> anims;
    std::vector<ModelWeightSetDesc> weightSets;
    std::vector<ModelSocketDesc> sockets;
    std::vector<std::string> childModels;
    bool geometry = false;
    std::uint32_t physicsVisNode = 0;
    float physicsVisRadius = 0.0f;
    std::vector<ModelPhysicsNodeDesc> physicsNodes;
    std::vector<ModelConstraintDesc> constraints;
    std::vector<ModelPhysicsWeightSetDesc> physicsWeightSets;
    std::vector<ModelPieceDesc> pieces;
    std::vector<std::uint8_t> renderData;
    std::uint32_t version = 34;
};

// The file's bytes. Nodes must list parents before children, and the
// children of a node in the order they should be read.
std::vector<std::uint8_t> WriteModelFile(const ModelDesc& desc);
// The byte offset of header word i (0-20) in a written file.
constexpr std::size_t ModelHeaderWordOffset(std::uint32_t word) { return 8 + 4 * std::size_t{word}; }

// Adds an animation whose keys store every node's position (3 floats, or 3
// i16 x 64 when compressed) and rotation (4 i16 x 32767) per keyframe, with
// its own binding; poses[k][n] is node n's pose relative to its parent at
// keyframe k.
void AddStoredAnimation(ModelDesc& desc, ModelAnimDesc anim, const std::vector<std::vector<QVRigidTransform>>& poses);
