/*
 * Reads the fixed fields of one object record into a SavedRecordHead. save_ReadRecordPositions
 * comes first and either finds the end marker or stores the two offsets that save_ReadRecordHead
 * needs for its limits. The type byte then decides which optional groups follow, through the
 * save_Type predicates. The fields carry no tags, so reading one too many or too few shifts
 * everything after it.
 */
#include "server/save/save_record.h"

#include <cmath>

#include "objects/base/object_types.h"

bool save_TypeHasModelFields(std::uint8_t type) { return type == OBJTYPE_MODEL; }
bool save_TypeHasLightFields(std::uint8_t type) { return type == OBJTYPE_LIGHT; }
bool save_TypeIsWorldModel(std::uint8_t type) { return type == OBJTYPE_WORLDMODEL; }
bool save_TypeIsContainer(std::uint8_t type) { return type == OBJTYPE_CONTAINER; }

namespace {

bool Finite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const QVRotation& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}

// A list of names of which the first `kept` are held; the rest are read
// and dropped. A count that cannot fit in the record fails.
void ReadNames(CSaveReader& in, const SavedRecordHead& head, std::uint32_t* count, char (*names)[kSaveExtraNameChars],
               std::uint32_t kept) {
    *count = in.U32();
    if (!in.Ok()) return;
    // Each string takes at least its 2-byte count, so a count of 100 needs 200 bytes before the
    // record's end. This bounds the loop for a damaged count.
    if (std::uint64_t{*count} * 2 > head.endPosition - in.Pos()) {
        in.Fail();
        return;
    }
    char dropped[kSaveExtraNameChars];
    for (std::uint32_t i = 0; i < *count && in.Ok(); ++i) {
        // Surplus names are still read to keep the stream in step. The count keeps the stored
        // number, which may exceed what the array holds, so users of the names must limit it
        // themselves.
        in.String(i < kept ? names[i] : dropped, kSaveExtraNameChars);
    }
}

// Reads in stored order; the colours and detail settings are 3 raw bytes each, with no padding
// between the fields.
void ReadLight(CSaveReader& in, SavedLightFields& light) {
    light.type = in.U8();
    light.radius = in.F32();
    light.intensityScale = in.F32();
    light.fadeDistances[0] = in.F32();
    light.fadeDistances[1] = in.F32();
    in.Bytes(light.translucentColour, 3);
    in.Bytes(light.specularColour, 3);
    for (float& value : light.spot) value = in.F32();
    light.directionalDims = in.Vector();
    in.Bytes(light.detailSettings, 3);
    in.String(light.texture, sizeof(light.texture));
    in.String(light.attenuationTexture, sizeof(light.attenuationTexture));
}

}  // namespace

// False means either the end marker or a failed read, and only atEnd tells them apart.
bool save_ReadRecordPositions(CSaveReader& in, SavedRecordHead& head, bool* atEnd) {
    *atEnd = false;
    head.endPosition = in.U32();
    // The read is tested first, so a cut stream is not taken for the end of the objects.
    if (in.Ok() && head.endPosition == kSaveEndOfObjects) {
        *atEnd = true;
        return false;
    }
    head.gameDataPosition = in.U32();
    return in.Ok();
}

// Needs the positions already in head, since ReadNames and the final test measure against them.
// Fields of other types are left as they were.
bool save_ReadRecordHead(CSaveReader& in, SavedRecordHead& head) {
    in.String(head.className, sizeof(head.className));
    head.type = in.U8();
    head.flags = in.U32();
    head.flags2 = in.U32();
    head.pos = in.Vector();
    head.scale = in.F32();
    head.rotation = in.Rotation();
    head.userFlags = in.U32();
    in.String(head.name, sizeof(head.name));
    in.String(head.typeText, sizeof(head.typeText));
    if (save_TypeHasModelFields(head.type)) {
        ReadNames(in, head, &head.childModelCount, head.childModels, kObjectCreateChildModels);
        ReadNames(in, head, &head.materialCount, head.materials, kObjectCreateMaterials);
    }
    if (save_TypeIsContainer(head.type)) head.containerCode = in.U16();
    head.nextUpdate = in.F32();
    if (save_TypeHasLightFields(head.type)) ReadLight(in, head.light);
    head.blockingPriority = in.U8();
    // Cleared because the byte below may say there is no effect, and a reused head would otherwise
    // keep the last record's length.
    head.effectBits = 0;
    if (in.U8() != 0) {
        head.effectBits = in.U16();
        // Rounds bits up to bytes: 9 bits read 2 bytes, and the largest count, 65535, reads 8192,
        // which is kSaveMaxEffectBytes.
        in.Bytes(head.effect, (head.effectBits + 7u) / 8u);
    }
    if (save_TypeHasModelFields(head.type)) {
        head.movementTransform.pos = in.Vector();
        head.movementTransform.rot = in.Rotation();
        // One byte limits the count to 255, the value of kSaveMaxTrackers.
        head.trackerCount = in.U8();
        for (std::uint32_t i = 0; i < head.trackerCount && in.Ok(); ++i) {
            head.trackers[i].id = in.U8();
            in.Bytes(head.trackers[i].state, kSaveTrackerBytes);
        }
        std::uint8_t hidden[8];
        in.Bytes(hidden, sizeof(hidden));
        head.hiddenPieces = 0;
        // The first byte is the lowest, so going down from index 7 builds the value on any host:
        // bytes 01 02 followed by zeros give 0x0201.
        for (int i = 7; i >= 0; --i) head.hiddenPieces = head.hiddenPieces << 8 | hidden[i];
        head.lodDistanceBias = in.F32();
        head.shadowLod = in.U8();
    }
    // A world model shares the shadowLod field but stores it without the rest of the model group.
    if (save_TypeIsWorldModel(head.type)) head.shadowLod = in.U8();
    in.Bytes(head.colour, 4);
    head.dims = in.Vector();
    head.mass = in.F32();
    head.velocity = in.Vector();
    head.motionCoefficient = in.F32();
    head.acceleration = in.Vector();
    head.forceIgnoreLimitSqr = in.F32();
    head.internalFlags = in.U32();
    // A position, size or motion that is not a number could never be
    // placed, moved or taken out of the world again.
    const bool finite = Finite(head.pos) && std::isfinite(head.scale) && Finite(head.rotation) && Finite(head.dims) &&
                        Finite(head.velocity) && Finite(head.acceleration) && std::isfinite(head.mass) &&
                        std::isfinite(head.motionCoefficient);
    // The fields may end before the game data, because the timer reference and type state come
    // between, but they must not reach past its start.
    return in.Ok() && finite && in.Pos() <= head.gameDataPosition;
}
