// The object creation record, filled by the game through the client or the
// server interface and read by the engine when it makes the object. Shared
// with the game modules: read by field name, never by byte offset.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_object_props.h"

inline constexpr std::uint32_t kObjectCreateNameChars = 128;
inline constexpr std::uint32_t kObjectCreateChildModels = 8;
inline constexpr std::uint32_t kObjectCreateMaterials = 16;
// A world model's requested layer when the engine should pick it from the BSP.
inline constexpr std::uint32_t kObjectLayerFromBsp = 32;

struct ObjectCreateInfo {
    std::uint16_t objectType = 0;
    std::uint16_t containerCode = 0;
    std::uint32_t flags = 0;
    std::uint16_t flags2 = 0;
    QVVector pos;
    float scale = 1.0f;
    QVRotation rotation;
    std::uint32_t collisionLayer = kObjectLayerFromBsp;
    // Error reports print it as their detail.
    char fileName[kObjectCreateNameChars] = {};

    char name[kObjectCreateNameChars] = {};
    char childModels[kObjectCreateChildModels][kObjectCreateNameChars] = {};
    char materials[kObjectCreateMaterials][kObjectCreateNameChars] = {};
    float nextUpdate = 0.0f;
    const void* classRecord = nullptr;
    std::uint32_t creationValue = 0;
    // Filled by the engine; a create info owns its list, so it can be moved
    // but not copied.
    ObjectPropList props;

    // Gives the properties back.
    void FreeProps() { props.Free(); }
    // Frees the properties, then every field takes its initial value.
    void Clear() {
        FreeProps();
        *this = ObjectCreateInfo{};
    }
};
