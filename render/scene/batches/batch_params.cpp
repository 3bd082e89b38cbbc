/*
 * Turns an object's placement and a piece's bones into the shader globals that the batch list sets
 * between draws. r_IsPlacementSound has to pass before r_GetObjectTransforms, which divides by the
 * scale without checking it. The resulting matrices then go to r_SetObjectParams together with the
 * view. The bone, custom transform and colour setters do not depend on that path.
 */
#include "render/scene/batches/batch_params.h"

#include <cmath>

#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/models/model.h"
#include "render/effects/global_shader_params.h"
#include "render/mesh/render_piece.h"
#include "render/scene/scene_math.h"
#include "render/scene/view_params.h"
#include "world/bsp/world_model_object.h"

namespace {

// World models and containers are placed by their stored matrices; a bare
// object of those types has none and is placed like any other.
const CWorldModelObject* StoredPlacement(const CQVObject& object) {
    if (object.GetType() != OBJTYPE_WORLDMODEL && object.GetType() != OBJTYPE_CONTAINER) return nullptr;
    return dynamic_cast<const CWorldModelObject*>(&object);
}

bool AllFinite(const float* values, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!std::isfinite(values[i])) return false;
    }
    return true;
}

ShaderMatrix4x4 ToShader(const QVMatrix& m) {
    ShaderMatrix4x4 out;
    for (int e = 0; e < 16; ++e) out[e] = m.m[e];
    return out;
}

ShaderMatrix3x4 ToShader(const QVMatrix34& m) {
    ShaderMatrix3x4 out;
    for (int e = 0; e < 12; ++e) out[e] = m.m[e];
    return out;
}

}  // namespace

bool r_IsPlacementSound(const CQVObject& object) {
    const float pos[3] = {object.pos.x, object.pos.y, object.pos.z};
    if (!AllFinite(pos, 3)) return false;
    // The stored inverse is tested as well, because it is used as it stands; rotation and scale
    // play no part for these objects.
    if (const CWorldModelObject* const model = StoredPlacement(object)) {
        return AllFinite(model->objectToWorld.m, 12) && AllFinite(model->worldToObject.m, 12);
    }
    const float rotation[4] = {object.rotation.x, object.rotation.y, object.rotation.z, object.rotation.w};
    if (!AllFinite(rotation, 4) || !std::isfinite(object.scale) || object.scale == 0.0f) return false;
    // A scale can be finite and non-zero and still fail: 1e-40 is a valid denormal float, but its
    // inverse, 1e40, exceeds the float range and becomes infinite.
    return std::isfinite(1.0f / object.scale);
}

// The inverse is built directly: the transpose of a pure rotation R undoes it, so worldToObject is
// [R^T / s | -(R^T / s) p]. With no rotation, scale 2 and position (10, 0, 0), objectToWorld takes
// x = 1 to 12, and worldToObject takes 12 back to 12 * 0.5 - 5 = 1.
void r_GetObjectTransforms(const CQVObject& object, ObjectTransforms& out) {
    if (const CWorldModelObject* const model = StoredPlacement(object)) {
        out.objectToWorld = model->objectToWorld;
        out.worldToObject = model->worldToObject;
        return;
    }
    QVMatrix34 rotation;
    object.rotation.ConvertToMatrix(rotation);
    const float s = object.scale;
    const float inverse = s == 1.0f ? 1.0f : 1.0f / s;
    const float p[3] = {object.pos.x, object.pos.y, object.pos.z};
    for (int row = 0; row < 3; ++row) {
        float translation = 0.0f;
        for (int col = 0; col < 3; ++col) {
            out.objectToWorld.At(row, col) = s == 1.0f ? rotation.At(row, col) : rotation.At(row, col) * s;
            // The transpose, scaled by 1/s.
            const float back = rotation.At(col, row) * inverse;
            out.worldToObject.At(row, col) = back;
            translation -= back * p[col];
        }
        out.objectToWorld.At(row, 3) = p[row];
        out.worldToObject.At(row, 3) = translation;
    }
}

void r_SetObjectParams(std::uint32_t space, const ObjectTransforms& transforms, const ViewParams& view) {
    // The case values are those of BatchSpace. World-space vertices need no object matrix;
    // camera-space vertices are already relative to the eye, so only the projection is left and
    // the eye sits at the origin.
    switch (space) {
        case 0: {
            const QVMatrix toWorld = r_Matrix4x4From3x4(transforms.objectToWorld);
            sp::mObjectToWorld = ToShader(toWorld);
            // The product applies toWorld first and worldToClip second, so the operands cannot be
            // swapped.
            sp::mObjectToClip = ToShader(r_MultiplyMatrix4x4(view.worldToClip, toWorld));
            const QVVector eye = transforms.worldToObject.Apply(view.position);
            sp::vObjectSpaceEyePos = ShaderFloat3{eye.x, eye.y, eye.z};
            break;
        }
        case 1:
            sp::mObjectToWorld = ToShader(QVMatrix::Identity());
            sp::mObjectToClip = ToShader(view.worldToClip);
            sp::vObjectSpaceEyePos = ShaderFloat3{view.position.x, view.position.y, view.position.z};
            break;
        case 2:
            sp::mObjectToWorld = ToShader(QVMatrix::Identity());
            sp::mObjectToClip = ToShader(view.projection);
            sp::vObjectSpaceEyePos = ShaderFloat3{0.0f, 0.0f, 0.0f};
            break;
        default:
            break;
    }
}

// Slot i of the palette belongs to the piece's i-th bone, not to node i of the model: with
// boneNodes {5, 9}, slot 0 gets the matrix of node 5 and slot 1 that of node 9.
void r_WriteBoneMatrices(const RenderPiece& piece, const QVMatrix34* nodeMatrices, std::uint32_t nodeCount) {
    const std::uint32_t bones = piece.boneCount < kModelObjectNodeCount ? piece.boneCount : kModelObjectNodeCount;
    sp::mModelObjectNodes.BeginBatch();
    for (std::uint32_t i = 0; i < bones; ++i) {
        const std::uint32_t node = piece.boneNodes[i];
        // A node the instance lacks would read past its matrices.
        const QVMatrix34 matrix = nodeMatrices && node < nodeCount ? nodeMatrices[node] : QVMatrix34::Identity();
        sp::mModelObjectNodes.SetElement(i, ToShader(matrix));
    }
    sp::mModelObjectNodes.EndBatch();
}

void r_SetBoneMatrices(const CQVObject* object, const RenderPiece& piece) {
    if (!sp::mModelObjectNodes.IsBound()) return;
    const auto* const instance = dynamic_cast<const CModelInstance*>(object);
    if (instance) {
        const CModel* const model = instance->GetModel();
        // Without a model the node count is 0, so every bone fails the range test and gets the
        // identity.
        r_WriteBoneMatrices(piece, instance->GetNodeMatrices(), model ? model->nodeCount : 0);
        return;
    }
    std::array<ShaderMatrix3x4, kModelObjectNodeCount> identities;
    identities.fill(ToShader(QVMatrix34::Identity()));
    sp::mModelObjectNodes = identities;
}

void r_SetCustomTransform(const float* transform) {
    QVMatrix expanded = QVMatrix::Identity();
    if (transform) {
        for (int e = 0; e < 12; ++e) expanded.m[e] = transform[e];
    }
    sp::mCustomTransform = ToShader(expanded);
}

void r_SetObjectColour(std::uint32_t colour) {
    constexpr float kScale = 1.0f / 255.0f;
    // The top byte is alpha and goes last: 0x80FF0000 becomes (1, 0, 0, 128 / 255).
    sp::vObjectColor = ShaderFloat4{static_cast<float>((colour >> 16) & 0xFF) * kScale,
                                    static_cast<float>((colour >> 8) & 0xFF) * kScale,
                                    static_cast<float>(colour & 0xFF) * kScale,
                                    static_cast<float>(colour >> 24) * kScale};
}

// The object's bytes are in R, G, B, A order and are rearranged to the layout r_SetObjectColour
// unpacks: {255, 128, 0, 64} gives 0x40FF8000. No object gives opaque white.
std::uint32_t r_PackObjectColour(const CQVObject* object) {
    if (!object) return 0xFFFFFFFFu;
    return (std::uint32_t{object->colour[3]} << 24) | (std::uint32_t{object->colour[0]} << 16) |
           (std::uint32_t{object->colour[1]} << 8) | object->colour[2];
}
