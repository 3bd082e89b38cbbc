// Small models for the reader tests, written with the model writer.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "files/streams/mem_streams.h"
#include "objects/models/model.h"
#include "tools/model/model_writer.h"
#include "tools/physics/shape_record_writer.h"

inline QVRigidTransform At(float x, float y, float z) { return QVRigidTransform({x, y, z}, {}); }

// root -> spine -> head, root -> tail; one stored animation of two keys,
// a weight set and a socket.
inline ModelDesc BaseModel() {
    ModelDesc desc;
    desc.nodes = {{"root", -1, 0, At(0, 0, 0)},
                  {"spine", 0, 0, At(0, 10, 0)},
                  {"head", 1, 2, At(0, 25, 0)},
                  {"tail", 0, 0, At(0, 0, -5)}};
    desc.radius = 40.0f;
    ModelAnimDesc walk;
    walk.name = "walk";
    walk.keyframes = {{0, ""}, {500, "step"}};
    std::vector<std::vector<QVRigidTransform>> poses(2, std::vector<QVRigidTransform>(4));
    poses[1][0] = At(0, 0, 30);
    AddStoredAnimation(desc, walk, poses);
    desc.weightSets = {{"upper", {0, 1, 1, 0}}};
    desc.sockets = {{2, "hat", {}, {0, 5, 0}, 1.0f}};
    return desc;
}

inline std::vector<std::uint8_t> ShapeBox(float half) {
    CShapeRecordWriter shape;
    shape.Box({half, half, half});
    return shape.Bytes();
}

inline std::vector<std::uint8_t> ShapeSphere(float radius) {
    CShapeRecordWriter shape;
    shape.Sphere(radius);
    return shape.Bytes();
}

// BaseModel with geometry: physics nodes on root and head, a hinge between
// them, one physics weight set and one piece of two LODs.
inline ModelDesc GeometryModel() {
    ModelDesc desc = BaseModel();
    desc.geometry = true;
    desc.physicsVisNode = 0;
    desc.physicsVisRadius = 50.0f;
    desc.physicsNodes = {{0, At(0, 0, 0), 0.1f, 0.5f, 130, ShapeBox(10)}, {2, At(0, 25, 0), 0.0f, 0.5f, 1, ShapeSphere(5)}};
    ModelConstraintDesc hinge;
    hinge.kind = 2;
    hinge.nodeA = 0;
    hinge.nodeB = 2;
    hinge.fields.pivotA = {0, 100, 0};
    hinge.fields.pivotB = {0, 0, 0};
    hinge.fields.vectors = {{1, 0, 0}, {1, 0, 0}};
    desc.constraints = {hinge};
    desc.physicsWeightSets = {{"limp", {{true, 1, 2}, {false, 3, 4}}}};
    desc.pieces = {{"body", {{0, 3, false, true, {1, 2, 3}}, {100, 1, true, false, {4}}}}};
    return desc;
}

inline QVResult ReadBytes(CModel& model, const std::vector<std::uint8_t>& bytes, const char* name = "test.Model00p") {
    CMemInStream stream(bytes.data(), bytes.size(), false);
    return model.ReadModel00p(stream, name);
}

inline void SetHeaderWord(std::vector<std::uint8_t>& bytes, std::uint32_t word, std::uint32_t value) {
    const std::size_t at = ModelHeaderWordOffset(word);
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline std::uint32_t GetHeaderWord(const std::vector<std::uint8_t>& bytes, std::uint32_t word) {
    std::uint32_t value = 0;
    std::memcpy(&value, &bytes[ModelHeaderWordOffset(word)], 4);
    return value;
}

// True when the model holds nothing read from a file.
inline bool IsEmptyModel(const CModel& model) {
    return model.block == nullptr && model.nodeCount == 0 && model.animList.Count() == 0 && model.pieceCount == 0 &&
           model.physicsNodeCount == 0 && model.constraintCount == 0 && !model.ownEntry.next;
}
