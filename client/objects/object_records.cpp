// Objects from the server's records: the creation record, the change record
// and the model files they carry.
#include <cstring>

#include "client/interface/client_object_slots.h"
#include "client/manager/client_mgr.h"
#include "client/objects/object_type_hooks.h"
#include "client/objects/record_bits.h"
#include "client/objects/update_readers.h"
#include "client/prediction/object_prediction.h"
#include "client/session/client_shell.h"
#include "core/base/strings.h"
#include "core/console/console_print.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_factory.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_types.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "qv_client_shell.h"
#include "qv_message.h"
#include "qv_object_create_info.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IWorldSharedBSP, g_pSharedWorld, kWorldSharedBSPName, kWorldSharedBSPVersion);

// The creation record's first byte holds the object type in its low six bits. 0x41 is type 1
// followed by a block with an 8-bit length; 0xC1 is the same type with a 16-bit length.
constexpr std::uint8_t kTypeByteSFX = 0x40;
constexpr std::uint8_t kTypeByteLongSFX = 0x80;
constexpr std::uint8_t kTypeMask = 0x3F;
constexpr std::uint32_t kLightTextureChars = 260;
// The low 13 flag bits belong to the server; the bits above them are the client's own and survive
// a flags section.
constexpr std::uint32_t kServerFlagBits = 0x1FFF;
constexpr std::uint32_t kFlagFullPrecision = 0x0002;
constexpr std::uint32_t kFlagYawOnly = 0x0008;

// The low eight bits travel in the first byte, and kSecondByte announces another byte with the
// upper eight. ReadChange sets the order of the sections, which is not the order of these bits.
enum ChangeBit : std::uint32_t {
    kNew = 0x0001,
    kPosition = 0x0002,
    kRotation = 0x0004,
    kFlags = 0x0008,
    kScale = 0x0010,
    kTrackers = 0x0020,
    kColour = 0x0040,
    kSecondByte = 0x0080,
    kAttachments = 0x0100,
    kPositionJump = 0x0200,
    kRotationJump = 0x0400,
    kModelFiles = 0x0800,
    kTrackersToo = 0x1000,
    kDims = 0x4000,
    kUnguaranteed = 0x8000,
};

// A file id's name into a create-info slot; false for an id the table does
// not name or a name the slot cannot hold whole.
// The name the table holds at the id; an empty one only where allowed.
bool NameOfFile(std::uint32_t fileId, char* slot, bool emptyAllowed = false) {
    const char* const name = GetFileIDTable().GetName(fileId);
    // A name must leave room for its terminator. Cutting a longer one would yield the name of some
    // other file, so it is refused instead.
    if (!name || (!*name && !emptyAllowed) || std::strlen(name) >= kObjectCreateNameChars) return false;
    SafeStrcpy(slot, name, kObjectCreateNameChars);
    return true;
}

// The order of the reads is the record's layout. Both texture names are read before either is
// stored, and both are stored before the reload, which takes them from the light.
bool ReadLight(RecordBits& bits, CLightObject& light) {
    light.SetLightType(static_cast<std::uint8_t>(bits.Take(8)));
    light.SetLightRadius(bits.Float());
    light.intensityScale = bits.Float();
    light.fadeDistances[0] = bits.Float();
    light.fadeDistances[1] = bits.Float();
    for (std::uint8_t& c : light.translucentColour) c = static_cast<std::uint8_t>(bits.Take(8));
    for (std::uint8_t& c : light.specularColour) c = static_cast<std::uint8_t>(bits.Take(8));
    light.spotAngleX = bits.Float();
    light.spotAngleY = bits.Float();
    light.SetSpotThirdValue(bits.Float());
    light.SetDirectionalDims(bits.Vector());
    for (std::uint8_t& d : light.detailSettings) d = static_cast<std::uint8_t>(bits.Take(2));
    char texture[kLightTextureChars + 1];
    char attenuation[kLightTextureChars + 1];
    if (!bits.String(texture, sizeof(texture)) || !bits.String(attenuation, sizeof(attenuation))) return false;
    light.SetLightTexture(texture);
    light.SetAttenuationTexture(attenuation);
    cl_ReloadLightTextures(light);
    return bits.Ok();
}

bool ReadColourAndTypeData(RecordBits& bits, CQVObject& object) {
    // A record without the colour flag sets all four channels to 255; it does not keep the
    // object's previous colour.
    std::uint8_t colour[4] = {255, 255, 255, 255};
    if (bits.Flag()) {
        for (std::uint8_t& c : colour) c = static_cast<std::uint8_t>(bits.Take(8));
    }
    if (!bits.Ok()) return false;
    for (int i = 0; i < 4; ++i) object.colour[i] = colour[i];
    switch (object.type) {
        case OBJTYPE_LIGHT:
            return ReadLight(bits, static_cast<CLightObject&>(object));
        case OBJTYPE_MODEL:
            static_cast<CModelInstance&>(object).shadowLod = static_cast<std::uint16_t>(bits.Take(2));
            break;
        case OBJTYPE_WORLDMODEL:
            if (auto* const worldModel = dynamic_cast<CWorldModelObject*>(&object)) {
                worldModel->shadowLod = static_cast<std::uint16_t>(bits.Take(2));
            } else {
                // The two bits are in the record whatever the cast gives, so they are consumed
                // here to keep the following fields aligned.
                bits.Take(2);
            }
            break;
        default:
            break;
    }
    return bits.Ok();
}

// The record carries the complete list, so the old attachments go first and an empty list leaves
// none. Each child has a leading flag, and its offset parts have flags of their own; a part not
// sent keeps the transform's default.
bool ReadAttachments(CClientMgr& manager, RecordBits& bits, CQVObject& object, bool reduced) {
    manager.GetObjectMgr().RemoveAllAttachments(object);
    while (bits.Flag()) {
        const auto childId = static_cast<std::uint16_t>(bits.Take(16));
        const std::uint32_t node = bits.Take(7);
        QVRigidTransform offset;
        if (bits.Flag()) offset.pos = reduced ? bits.CompressedPosition() : bits.Vector();
        if (bits.Flag()) offset.rot = reduced ? bits.CompressedRotation() : bits.Rotation();
        if (!bits.Ok()) return false;
        // A cycle or a self-attachment is refused by the object manager;
        // the rest of the record still applies.
        CAttachment* attachment = nullptr;
        om_CreateAttachment(manager.GetObjectMgr(), &object, childId, node, offset, &attachment);
    }
    if (!bits.Ok()) return false;
    cl_ProcessAttachments(&object);
    if (object.type == OBJTYPE_MODEL) {
        // One bit per piece in 64 bits, low word first: a high word of 1 hides piece 32.
        const std::uint64_t low = bits.Take(32);
        const std::uint64_t high = bits.Take(32);
        if (!bits.Ok()) return false;
        static_cast<CModelInstance&>(object).hiddenPieces = low | (high << 32);
    }
    return true;
}

// Shared by creation and update. The sections must be read in exactly this order, as nothing in
// the record marks where one starts. Some also depend on earlier ones: trackers refer to the model
// bound just before, and the flags decide how position and rotation are packed.
bool ReadChange(CClientMgr& manager, CClientShell* session, CQVObject& object, RecordBits& bits) {
    std::uint32_t changes = bits.Take(8);
    // For example, 0x82 followed by 0x01 gives 0x0182: a position and attachments, with
    // kSecondByte still set.
    if (changes & kSecondByte) changes = (changes & 0xFF) | (bits.Take(8) << 8);
    if (!bits.Ok()) return false;
    const bool isModel = object.type == OBJTYPE_MODEL;

    if (changes & kModelFiles) {
        ObjectCreateInfo info;
        info.objectType = object.type;
        if (isModel && !cl_ReadModelFiles(bits, info)) return false;
        // Runs the type's init hook again on a living object, so those hooks have to cope with a
        // model or texture references it already has.
        if (CallObjectInitHook(object, info) != QV_OK) return false;
    }
    if ((changes & (kTrackers | kTrackersToo)) && isModel) {
        // A new object has no earlier pose to blend from, so interpolation is off for it. Force is
        // on, so the animation starts at the time sent even if it is the current one.
        if (!cl_ReadAnimTrackers(&object, bits, (changes & kNew) == 0, true)) return false;
    }
    if (changes & kFlags) {
        const std::uint32_t flags = bits.Take(16);
        const auto flags2 = static_cast<std::uint16_t>(bits.Take(16));
        const std::uint32_t userFlags = bits.Take(32);
        if (!bits.Ok()) return false;
        // Merged, not replaced: a sent value of 0x2003 contributes only 0x0003, and the object's
        // bits from 0x2000 up stay as they are.
        object.SetFlags((flags & kServerFlagBits) | (object.flags & ~kServerFlagBits));
        object.SetFlags2(flags2);
        object.SetUserFlags(userFlags);
    }
    if ((changes & kColour) && !ReadColourAndTypeData(bits, object)) return false;
    if (changes & kScale) {
        const float scale = bits.Float();
        if (!bits.Ok()) return false;
        manager.SetObjectScale(&object, scale);
        if (isModel) {
            const bool small = bits.Flag();
            // The short form covers sets 0 to 7 in three bits; the wide form is needed for larger
            // ones and for "none".
            const std::uint32_t set = bits.Take(small ? 3 : 16);
            if (!bits.Ok()) return false;
            // 0xFFFF is how the wide form carries "none".
            const std::int32_t index = set == 0xFFFF ? -1 : static_cast<std::int32_t>(set);
            static_cast<CModelInstance&>(object).SetPhysicsWeightSet(index);
        }
    }
    const bool local = session && session->IsLocal();
    // Worked out after the flags section, so a precision flag changed by this record already
    // governs its own position, rotation and attachment offsets. A local session uses the full
    // form whatever the flag says.
    const bool reduced = !local && (object.flags & kFlagFullPrecision) == 0;
    if (changes & (kPosition | kPositionJump)) {
        const QVVector position = reduced ? bits.PackedWorldPos() : bits.Vector();
        if (!bits.Ok()) return false;
        AddPositionSample(session, object, position, (changes & (kNew | kPositionJump)) != 0, (changes & kNew) != 0,
                          session ? session->GetLastUpdateTime() : 0.0);
    }
    if (changes & (kRotation | kRotationJump)) {
        QVRotation rotation;
        // A yaw-only object sends one byte in both the reduced and the full form, so this test
        // comes before the choice between them.
        if (object.flags & kFlagYawOnly) {
            rotation = bits.YawByte();
        } else {
            rotation = reduced ? bits.CompressedRotation() : bits.Rotation();
        }
        if (!bits.Ok()) return false;
        // A jump in position counts as one in rotation too, so a moved object does not turn
        // gradually at its new place.
        AddRotationSample(session, object, rotation, session ? session->GetLastUpdateTime() : 0.0,
                          (changes & (kNew | kPositionJump | kRotationJump)) != 0);
    }
    if ((changes & kAttachments) && !ReadAttachments(manager, bits, object, reduced)) return false;
    if (changes & kDims) {
        const QVVector dims = bits.Vector();
        if (!bits.Ok()) return false;
        object.SetDims(dims);
    }
    if (changes & kUnguaranteed) {
        // Here the word comes as a plain 32 bits, unlike the flagged bytes of the unguaranteed
        // record.
        const std::uint32_t word = bits.Take(32);
        if (!bits.Ok()) return false;
        object.unguaranteedData = word;
    }
    return bits.Ok();
}

// The creation record's fields up to the change record.
bool ReadCreation(RecordBits& bits, ObjectCreateInfo& info, std::uint16_t& objectId, CPacketReader& sfx) {
    const auto typeByte = static_cast<std::uint8_t>(bits.Take(8));
    objectId = static_cast<std::uint16_t>(bits.Take(16));
    if (!bits.Ok()) return false;
    info.objectType = typeByte & kTypeMask;
    // Six bits can hold values up to 63, so types beyond the known ones are refused before
    // anything is chosen by type.
    if (info.objectType >= kObjectTypeCount) return false;
    if (typeByte & kTypeByteSFX) {
        const std::uint32_t length = bits.Take((typeByte & kTypeByteLongSFX) ? 16 : 8);
        // The length is checked against what is left before the sub-range is made and the reader
        // moved past it.
        if (!bits.Need(length)) return false;
        CPacketReader& reader = bits.Reader();
        const std::uint32_t at = reader.GetPosition();
        sfx.InitSubRange(reader, at, length);
        sfx.SetPosition(at);
        // The main reader skips the whole block, so the fields after it are found however much of
        // the block the game later reads.
        reader.SetPosition(at + length);
    }
    if (info.objectType == OBJTYPE_MODEL) return cl_ReadModelFiles(bits, info);
    if (info.objectType == OBJTYPE_WORLDMODEL || info.objectType == OBJTYPE_CONTAINER) {
        const std::uint32_t index = bits.Take(16);
        if (info.objectType == OBJTYPE_CONTAINER) info.containerCode = static_cast<std::uint16_t>(bits.Take(16));
        if (!bits.Ok()) return false;
        const char* const name = g_pSharedWorld ? g_pSharedWorld->GetBspName(index) : nullptr;
        // An index without a name does not fail here; the name stays empty and the type's init
        // hook decides whether the object can be bound.
        SafeStrcpy(info.fileName, name ? name : "", kObjectCreateNameChars);
    }
    return bits.Ok();
}

// The game gets the creation message before OnObjectAdded, and by then the change record has been
// applied. The message reader is released as soon as the call returns.
void TellGame(CQVObject& object, const CPacketReader& sfx, bool hasSfx) {
    if (!g_pGameShell) return;
    if (hasSfx) {
        if (IQVMessageReader* const message = CreateClientMessageReader(sfx)) {
            g_pGameShell->OnSFXMessage(&object, message);
            message->Release();
        }
    }
    g_pGameShell->OnObjectAdded(&object);
}

}  // namespace

// Layout: a 16-bit model id, a 3-bit count of up to 7 child models, then a 4-bit count of up to 15
// materials, each a 16-bit id. One id without a usable name fails the whole record, because the
// caller cannot build the model from part of it.
bool cl_ReadModelFiles(RecordBits& bits, ObjectCreateInfo& info) {
    const std::uint32_t modelFile = bits.Take(16);
    if (!bits.Ok() || !NameOfFile(modelFile, info.fileName)) return bits.Fail();
    const std::uint32_t children = bits.Take(3);
    for (std::uint32_t i = 0; i < children; ++i) {
        const std::uint32_t file = bits.Take(16);
        if (!bits.Ok()) return false;
        if (!NameOfFile(file, info.childModels[i])) return bits.Fail();
    }
    const std::uint32_t materials = bits.Take(4);
    for (std::uint32_t i = 0; i < materials; ++i) {
        const std::uint32_t file = bits.Take(16);
        if (!bits.Ok()) return false;
        // A slot the model leaves empty travels as the id of "".
        if (!NameOfFile(file, info.materials[i], true)) return bits.Fail();
    }
    return bits.Ok();
}

// Creation runs in fixed steps: read the creation fields, add the object, note its replication id,
// apply the change record, then tell the game. Null means no object is left behind, and the game
// has not been told of one.
CQVObject* cl_AddObjectFromMsg(CClientMgr& manager, CClientShell* session, std::uint32_t replicationId,
                               CPacketReader& reader) {
    RecordBits bits(reader);
    ObjectCreateInfo info;
    std::uint16_t objectId = 0;
    CPacketReader sfx;
    if (!ReadCreation(bits, info, objectId, sfx)) return nullptr;
    const bool hasSfx = sfx.GetLength() != 0;
    if (!bits.Need(8)) return nullptr;
    // Read through a copy of the reader, so ReadChange meets the same byte again. One byte is
    // enough, as the position and rotation bits both lie in it; AddObject is told which of the two
    // the record does not bring.
    const std::uint32_t peek = CPacketReader(reader).ReadBits(8);

    CQVObject* object = nullptr;
    if (manager.AddObject(objectId, info, &object, (peek & kPosition) == 0, (peek & kRotation) == 0) != QV_OK) {
        // The world offset is added for the printed text only; the create info keeps its own
        // position.
        QVVector shown = info.pos;
        if (g_pSharedWorld) {
            if (const QVVector* const offset = g_pSharedWorld->GetWorldOffset()) shown = shown + *offset;
        }
        con_PrintfDefault("Error adding object #%d to world. (%0.2f, %0.2f, %0.2f)", objectId, shown.x, shown.y,
                          shown.z);
        return nullptr;
    }
    if (CClientObjData* const record = CClientMgr::GetClientRecord(*object)) record->replicationId = replicationId;
    if (!ReadChange(manager, session, *object, bits)) {
        // The object is already in the manager at this point, so a change record that cannot be
        // read must take it out again.
        manager.RemoveObject(object);
        return nullptr;
    }
    TellGame(*object, sfx, hasSfx);
    return object;
}

// Unlike creation, a failure here does not remove the object; what to do with it is left to the
// caller.
bool cl_UpdateObjectFromMsg(CClientMgr& manager, CClientShell* session, CQVObject& object, CPacketReader& reader) {
    RecordBits bits(reader);
    return ReadChange(manager, session, object, bits);
}
