// One object record of a save as it is read back: everything from the
// class name to the internal flags. The check pass and the restore read
// records through the same code.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_object_create_info.h"
#include "server/save/save_format.h"
#include "server/save/save_stream.h"

struct SavedLightFields {
    std::uint8_t type = 0;
    float radius = 0.0f;
    float intensityScale = 0.0f;
    float fadeDistances[2] = {};
    std::uint8_t translucentColour[3] = {};
    std::uint8_t specularColour[3] = {};
    float spot[3] = {};
    QVVector directionalDims;
    std::uint8_t detailSettings[3] = {};
    char texture[kSaveLightTextureChars] = {};
    char attenuationTexture[kSaveLightTextureChars] = {};
};

struct SavedTracker {
    std::uint8_t id = 0;
    std::uint8_t state[kSaveTrackerBytes] = {};
};

struct SavedRecordHead {
    std::uint32_t endPosition = 0;
    std::uint32_t gameDataPosition = 0;
    char className[kSaveClassChars] = {};
    std::uint8_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t flags2 = 0;
    QVVector pos;
    float scale = 1.0f;
    QVRotation rotation;
    std::uint32_t userFlags = 0;
    char name[kSaveNameChars] = {};
    char typeText[kSaveNameChars] = {};
    // Model: only the first ones the create info holds are kept.
    std::uint32_t childModelCount = 0;
    char childModels[kObjectCreateChildModels][kSaveExtraNameChars] = {};
    std::uint32_t materialCount = 0;
    char materials[kObjectCreateMaterials][kSaveExtraNameChars] = {};
    std::uint16_t containerCode = 0;
    float nextUpdate = 0.0f;
    SavedLightFields light;
    std::uint8_t blockingPriority = 0;
    std::uint16_t effectBits = 0;  // 0: no effect message
    std::uint8_t effect[kSaveMaxEffectBytes] = {};
    QVRigidTransform movementTransform;
    std::uint32_t trackerCount = 0;
    SavedTracker trackers[kSaveMaxTrackers];
    std::uint64_t hiddenPieces = 0;
    float lodDistanceBias = 0.0f;
    std::uint8_t shadowLod = 0;
    std::uint8_t colour[4] = {};
    QVVector dims;
    float mass = 0.0f;
    QVVector velocity;
    float motionCoefficient = 0.0f;
    QVVector acceleration;
    float forceIgnoreLimitSqr = 0.0f;
    std::uint32_t internalFlags = 0;
};

// Reads the record's two positions; false at the end marker (*atEnd) or on
// a failed read.
bool save_ReadRecordPositions(CSaveReader& in, SavedRecordHead& head, bool* atEnd);
// Reads the class name through the internal flags. False when a read fails
// or a count runs past the record's end.
bool save_ReadRecordHead(CSaveReader& in, SavedRecordHead& head);
// The extras every type carries, by the type saved.
bool save_TypeHasModelFields(std::uint8_t type);
bool save_TypeHasLightFields(std::uint8_t type);
bool save_TypeIsWorldModel(std::uint8_t type);
bool save_TypeIsContainer(std::uint8_t type);
