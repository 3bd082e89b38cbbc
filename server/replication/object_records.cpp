// The object records of STC_UPDATE as the client reads them: the change
// record and the creation record that leads into it.
#include <bit>
#include <cstring>

#include "core/errors/error_report.h"
#include "net/file_ids/file_id_table.h"
#include "net/messages/message_hooks.h"
#include "net/messages/message_packing.h"
#include "net/packets/packet_writer.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/anim_tracker.h"
#include "objects/models/model.h"
#include "server/clients/server_client.h"
#include "server/manager/server_mgr.h"
#include "server/objects/server_obj_data.h"
#include "server/replication/object_replication.h"
#include "server/replication/replication_bits.h"
#include "world/bsp/world_model_object.h"

namespace {

constexpr std::uint32_t kMaterialNameBuffer = 261;
// Two bits hold 0 to 3.
constexpr std::uint32_t kShadowLodBits = 2;
constexpr std::uint32_t kDetailBits = 2;
// Children write their entries inside their parent's; a cycle of
// attachments must not recurse for ever.
constexpr std::uint32_t kMaxChildDepth = 16;
// Shared by all nested calls of WriteChildEntries, which raises it before its loop and lowers it
// after; a return between the two would use up a level for good.
std::uint32_t g_childDepth = 0;

// The bit pattern is sent unchanged, so the value arrives exactly.
void WriteFloat(CPacketWriter& writer, float value) { writer.WriteBits(std::bit_cast<std::uint32_t>(value), 32); }

void WriteRawVector(CPacketWriter& writer, const QVVector& v) {
    WriteFloat(writer, v.x);
    WriteFloat(writer, v.y);
    WriteFloat(writer, v.z);
}

void WriteRawRotation(CPacketWriter& writer, const QVRotation& r) {
    WriteFloat(writer, r.x);
    WriteFloat(writer, r.y);
    WriteFloat(writer, r.z);
    WriteFloat(writer, r.w);
}

// A null name is looked up as the empty string, so 16 bits are written in either case.
void WriteFileId(CPacketWriter& writer, const char* name) {
    writer.WriteBits(GetFileIDTable().FindOrAdd(name ? name : ""), 16);
}

// The record keeps its width; the client just gets less than was meant.
void ReportCut(const CQVObject& object, const char* what, std::uint32_t value, std::uint32_t sent) {
    if (sys_ShouldReport(kReportFailure)) {
        sys_DebugPrint("Replication: object %u sends %s %u as %u", static_cast<unsigned>(object.objectId), what,
                       static_cast<unsigned>(value), static_cast<unsigned>(sent));
    }
}

bool IsWhite(const CQVObject& object) {
    return object.colour[0] == 255 && object.colour[1] == 255 && object.colour[2] == 255 && object.colour[3] == 255;
}

std::uint16_t ShadowLodOf(const CQVObject& object) {
    if (const auto* const model = dynamic_cast<const CModelInstance*>(&object)) return model->shadowLod;
    if (const auto* const worldModel = dynamic_cast<const CWorldModelObject*>(&object)) return worldModel->shadowLod;
    return 0;
}

// The fields carry no tags or lengths, so their order and widths are the format; a change here has
// to be matched by whatever reads the record.
void WriteLightData(const CLightObject& light, CPacketWriter& writer) {
    writer.WriteBits(light.lightType, 8);
    WriteFloat(writer, light.lightRadius);
    WriteFloat(writer, light.intensityScale);
    WriteFloat(writer, light.fadeDistances[0]);
    WriteFloat(writer, light.fadeDistances[1]);
    for (const std::uint8_t c : light.translucentColour) writer.WriteBits(c, 8);
    for (const std::uint8_t c : light.specularColour) writer.WriteBits(c, 8);
    WriteFloat(writer, light.spotAngleX);
    WriteFloat(writer, light.spotAngleY);
    WriteFloat(writer, light.spotThird);
    WriteRawVector(writer, light.directionalDims);
    for (const std::uint8_t d : light.detailSettings) writer.WriteBits(d, kDetailBits);
    writer.WriteString(light.GetLightTexture());
    writer.WriteString(light.GetAttenuationTexture());
}

void WriteColourAndTypeData(const CQVObject& object, CPacketWriter& writer) {
    // White, the usual colour, costs one bit; any other costs 33, the marker and four channels of
    // 8.
    if (IsWhite(object)) {
        writer.WriteBits(0, 1);
    } else {
        writer.WriteBits(1, 1);
        for (const std::uint8_t c : object.colour) writer.WriteBits(c, 8);
    }
    // Lights are recognised by class, the others by type. A container gets neither block, even
    // though ShadowLodOf could read a value from a world model object.
    if (const auto* const light = dynamic_cast<const CLightObject*>(&object)) {
        WriteLightData(*light, writer);
    } else if (object.GetType() == OBJTYPE_MODEL || object.GetType() == OBJTYPE_WORLDMODEL) {
        writer.WriteBits(ShadowLodOf(object), kShadowLodBits);
    }
}

// A local client gets full precision for every object, a remote one only for objects flagged with
// kObjFullPrecision.
bool Reduced(bool localClient, const CQVObject& object) {
    return !localClient && !(object.flags & kObjFullPrecision);
}

void WriteOffsetPosition(CPacketWriter& writer, const QVVector& offset, bool reduced) {
    // The comparison is exact, so even a tiny offset takes the long form.
    if (offset == QVVector{}) {
        writer.WriteBits(0, 1);
        return;
    }
    writer.WriteBits(1, 1);
    if (reduced) {
        WriteCompressedPosition(writer, offset, msg_GetCompress());
    } else {
        WriteRawVector(writer, offset);
    }
}

void WriteOffsetRotation(CPacketWriter& writer, const QVRotation& offset, bool reduced) {
    if (offset == QVRotation::Identity()) {
        writer.WriteBits(0, 1);
        return;
    }
    writer.WriteBits(1, 1);
    if (reduced) {
        WriteCompressedRotation(writer, offset, msg_GetCompress());
    } else {
        WriteRawRotation(writer, offset);
    }
}

void WriteAttachments(const CQVObject& object, bool reduced, CPacketWriter& writer) {
    // The list has no count: each attachment is preceded by a 1 bit and the 0 bit after the loop
    // ends it. An object without attachments writes just that 0.
    for (const CAttachment* a = object.attachments; a; a = a->next) {
        writer.WriteBits(1, 1);
        writer.WriteBits(a->childId, 16);
        // A node too large for its field is reported together with the masked value that is sent
        // in its place.
        if (a->nodeId > kMaxAttachmentNode) ReportCut(object, "attachment node", a->nodeId, a->nodeId & kMaxAttachmentNode);
        writer.WriteBits(a->nodeId, kAttachmentNodeBits);
        WriteOffsetPosition(writer, a->offset.pos, reduced);
        WriteOffsetRotation(writer, a->offset.rot, reduced);
    }
    writer.WriteBits(0, 1);
    if (const auto* const model = dynamic_cast<const CModelInstance*>(&object)) {
        // The 64-bit mask goes out as two halves, the low one first, and only for model instances.
        writer.WriteBits(static_cast<std::uint32_t>(model->hiddenPieces), 32);
        writer.WriteBits(static_cast<std::uint32_t>(model->hiddenPieces >> 32), 32);
    }
}

void WriteChildEntries(CServerMgr& server, std::uint32_t row, const CQVObject& object, CPacketWriter& writer) {
    CServerReplicationTable* const table = server.GetReplicationTable();
    // At the depth limit nothing is written for the children, and the parent's record still ends
    // normally.
    if (!table || g_childDepth >= kMaxChildDepth) return;
    ++g_childDepth;
    for (const CAttachment* a = object.attachments; a; a = a->next) {
        const CQVObject* const child = server.FindObject(a->childId);
        const CServerObjData* const data = child ? sm_GetServerData(*child) : nullptr;
        // A child that cannot be found, or that has no replication index, is passed over without a
        // trace in the record.
        if (data && data->replicationIndex != kNoReplicationIndex) {
            table->WriteEntry(row, static_cast<std::uint32_t>(data->replicationIndex), writer);
        }
    }
    --g_childDepth;
}

// The animation's length and a time, in the section's units of 8 ms.
std::uint32_t EightMsUnits(std::uint32_t ms) { return static_cast<std::uint32_t>((std::uint64_t{ms} + 7) / 8); }

// The field's width follows from the animation's length, and a 2-bit code in front tells which was
// used. A length of 1000 ms is (1000 + 7) / 8 = 125 units, which gives code 2 and 10 bits; 500 ms
// is 63 units, which gives code 1 and 6 bits; 8192 ms is 1024 units and takes all 32 bits.
void WriteTrackerTime(const CAnimTracker& tracker, CPacketWriter& writer) {
    const CModelAnim* const anim = tracker.GetToAnim();
    // The conversion rounds up, so 1 ms is 1 unit and 9 ms are 2. The sum is done in 64 bits,
    // which keeps a time near the 32-bit limit from wrapping to 0. A tracker without an animation
    // counts as length 0.
    const std::uint32_t length = EightMsUnits(anim ? anim->GetLength() : 0);
    const std::uint32_t time = EightMsUnits(tracker.time);
    if (length >= 1024) {
        writer.WriteBits(3, 2);
        writer.WriteBits(time, 32);
    } else if (length >= 64) {
        writer.WriteBits(2, 2);
        writer.WriteBits(time, 10);
    } else if (length > 8) {
        writer.WriteBits(1, 2);
        writer.WriteBits(time, 6);
    } else {
        writer.WriteBits(0, 2);
        writer.WriteBits(time, 1);
    }
}

void WriteTracker(const CAnimTracker& tracker, CPacketWriter& writer) {
    // The bit is the reverse of the flag: 1 unless the tracker was started without a blend.
    writer.WriteBits((tracker.flags & kTrackerStartedWithoutBlend) ? 0 : 1, 1);
    const std::uint32_t index = tracker.keys.toAnim;
    // The short form has no playing bit because it implies playing. Index 40 while playing takes 9
    // bits (0, then 40 in 8); the same index stopped takes 16 (1, 40 in 14 bits, then 0).
    if (index < 256 && tracker.IsPlaying()) {
        writer.WriteBits(0, 1);
        writer.WriteBits(index, 8);
    } else {
        writer.WriteBits(1, 1);
        writer.WriteBits(index, 14);
        writer.WriteBits(tracker.IsPlaying() ? 1 : 0, 1);
    }
    writer.WriteBits(tracker.IsLooping() ? 1 : 0, 1);
    WriteTrackerTime(tracker, writer);
    // The main tracker sends neither id nor weight set. A reader can tell it by its place, since
    // sm_WriteAnimTrackers starts with it and writes no others when it is left out.
    if (tracker.id != kMainTrackerId) {
        writer.WriteBits(tracker.id, 8);
        const auto weightSet = static_cast<std::uint32_t>(tracker.weightSet);
        // Set 3 goes out as a 0 bit and 3 bits, set 12 as a 1 bit and 8 bits.
        if (weightSet > 7) {
            writer.WriteBits(1, 1);
            writer.WriteBits(weightSet, 8);
        } else {
            writer.WriteBits(0, 1);
            writer.WriteBits(weightSet, 3);
        }
    }
    // The usual rate and blend weight of 1 cost one bit each; the full float follows only when the
    // value differs.
    writer.WriteBits(tracker.rate != 1.0f ? 1 : 0, 1);
    if (tracker.rate != 1.0f) WriteFloat(writer, tracker.rate);
    writer.WriteBits(tracker.blendWeight != 1.0f ? 1 : 0, 1);
    if (tracker.blendWeight != 1.0f) WriteFloat(writer, tracker.blendWeight);
}

// The marker has the opposite sense to the one in WriteTracker: here 1 announces the 3-bit form
// and 0 the long one, which is 16 bits wide.
void WriteWeightSet(const CModelInstance& model, CPacketWriter& writer) {
    const auto set = static_cast<std::uint32_t>(model.GetPhysicsWeightSet());
    if (set <= 7) {
        writer.WriteBits(1, 1);
        writer.WriteBits(set, 3);
    } else {
        writer.WriteBits(0, 1);
        writer.WriteBits(set, 16);
    }
}

// Picks the pending bits that sm_WriteObjectChange hands back to its caller, for the parts of the
// object marked as unguaranteed. With position and colour pending and kNetPosUnguaranteed set,
// only the position bit is returned. A bit that was not pending is never added.
std::uint32_t KeptMarks(const CQVObject& object, std::uint32_t pending) {
    const CServerObjData* const data = sm_GetServerData(object);
    const std::uint16_t net = data ? data->netFlags : 0;
    std::uint32_t mask = 0;
    if (net & kNetPosUnguaranteed) mask |= kRepPendingPosition;
    if (net & kNetRotUnguaranteed) mask |= kRepPendingRotation;
    if (object.GetType() == OBJTYPE_MODEL && (net & kNetAnimUnguaranteed)) mask |= kRepPendingAnimation;
    if (object.unguaranteedData != 0) mask |= kRepPendingData;
    return pending & mask;
}

// Must run before the type byte is written, because it adds the flags that announce a message and
// the width of its length. Without server data or a message the length is 0 and the type byte is
// left alone.
void WriteSFXHeader(const CQVObject& object, std::uint32_t& length, std::uint8_t& typeByte) {
    const CServerObjData* const data = sm_GetServerData(object);
    length = data ? data->sfxMessage.GetLength() : 0;
    if (length > kMaxSFXMessageBits) {
        ReportCut(object, "special-effect message bits", length, kMaxSFXMessageBits);
        length = kMaxSFXMessageBits;
    }
    // The choice uses the length after the cut; a length of exactly kShortSFXMessageBits already
    // takes the long form.
    if (length != 0) typeByte |= length < kShortSFXMessageBits ? kTypeByteHasSFX : kTypeByteHasSFX | kTypeByteLongSFX;
}

}  // namespace

void sm_WriteModelFiles(const CQVObject& object, CPacketWriter& writer) {
    const auto* const instance = dynamic_cast<const CModelInstance*>(&object);
    const CModel* const model = instance ? instance->GetModel() : nullptr;
    if (!model) {
        // An instance without a model still writes all three fields, a reserved id and two zero
        // counts, so that whatever follows in the record stays aligned.
        writer.WriteBits(kNoModelFileId, 16);
        writer.WriteBits(0, kChildModelCountBits);
        writer.WriteBits(0, kMaterialCountBits);
        if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("sm_WriteModelFiles:  Writing modelinstance without a model.");
        return;
    }
    WriteFileId(writer, model->name);
    std::uint32_t children = model->nonForcedChildCount;
    if (children > kMaxSentChildModels) {
        ReportCut(object, "child models", children, kMaxSentChildModels);
        children = kMaxSentChildModels;
    }
    // Forced children do not count; a shorter chain than the count is not
    // made up with ids the client cannot tell from real ones.
    std::uint32_t written = 0;
    // The ids are collected first because the count goes in front of them and is known only after
    // the walk. With a count of 3 but two usable children in the chain, a 2 and two ids are
    // written.
    std::uint32_t named[kMaxSentChildModels] = {};
    // The walk starts after the model's own entry, so the model is not listed among its children.
    for (const CChildModel* child = model->ownEntry.next.get(); child && written < children; child = child->next.get()) {
        if (child->forced || !child->model) continue;
        named[written++] = GetFileIDTable().FindOrAdd(child->model->name ? child->model->name : "");
    }
    writer.WriteBits(written, kChildModelCountBits);
    for (std::uint32_t i = 0; i < written; ++i) writer.WriteBits(named[i], 16);
    std::uint32_t materials = instance->GetMaterialCount();
    if (materials > kMaxSentMaterials) {
        ReportCut(object, "materials", materials, kMaxSentMaterials);
        materials = kMaxSentMaterials;
    }
    writer.WriteBits(materials, kMaterialCountBits);
    for (std::uint32_t slot = 0; slot < materials; ++slot) {
        // Cleared for each slot, so a slot for which no name is filled in is sent as the empty
        // name and not as the previous slot's.
        char name[kMaterialNameBuffer] = {};
        instance->GetMaterialFilename(slot, name, sizeof(name));
        WriteFileId(writer, name);
    }
}

void sm_WriteAnimTrackers(const CModelInstance& model, CPacketWriter& writer) {
    const CAnimTracker* tracker = &model.mainTracker;
    do {
        // A secondary tracker that is invalid or not replicated is skipped and the walk goes on,
        // but the main tracker in that state ends the list at once, leaving only the closing 0
        // bit.
        const bool written = tracker->keys.IsValid() && !(tracker->flags & kTrackerNotReplicated);
        if (written) {
            writer.WriteBits(1, 1);
            WriteTracker(*tracker, writer);
        } else if (tracker->id == kMainTrackerId) {
            break;
        }
        // The links may form a ring, so the walk stops on returning to the main tracker as well as
        // on a null link.
        tracker = tracker->link.next;
    } while (tracker && tracker != &model.mainTracker);
    writer.WriteBits(0, 1);
}

// Writes the change bits and then each section they select, in a fixed order that the reader
// depends on. The return value is the set of bits to stay pending for this row: the unguaranteed
// ones from KeptMarks, plus a settle where one is owed. Children follow inside the same record.
std::uint32_t sm_WriteObjectChange(CServerMgr& server, std::uint32_t row, CQVObject& object, std::uint32_t pending,
                                   CPacketWriter& writer) {
    CServerReplicationTable* const table = server.GetReplicationTable();
    const bool local = table && table->GetClientFlag(row) != 0;
    // From here on, bits decides what is written, while pending drives the settle logic below. A
    // move must be noticed there even when the filter removes the position from the record.
    const std::uint32_t bits = sm_FilterObjectBits(local, object, pending);
    std::uint32_t keep = KeptMarks(object, pending);
    const bool isModel = object.GetType() == OBJTYPE_MODEL;
    // Null for an object whose type says model but whose class is not CModelInstance. The sections
    // below then write fillers of the same layout.
    auto* const model = isModel ? dynamic_cast<CModelInstance*>(&object) : nullptr;

    if (bits & kRepHighByteBits) {
        // The low byte always goes first; kRepSecondByte in it tells the reader that the high byte
        // follows.
        writer.WriteBits((bits & 0xFF) | kRepSecondByte, 8);
        writer.WriteBits((bits >> 8) & 0xFF, 8);
    } else {
        writer.WriteBits(bits & 0xFF, 8);
    }
    if ((bits & kRepModelFiles) && isModel) sm_WriteModelFiles(object, writer);
    if ((bits & (kRepAnimation | kRepAnimRestart)) && isModel) {
        if (model) {
            sm_WriteAnimTrackers(*model, writer);
        } else {
            // The same single 0 bit that ends an empty tracker list.
            writer.WriteBits(0, 1);
        }
    }
    if (bits & kRepFlags) {
        writer.WriteBits(object.flags & kObjSentFlags, 16);
        writer.WriteBits(object.flags2, 16);
        writer.WriteBits(object.userFlags, 32);
    }
    if (bits & kRepColour) WriteColourAndTypeData(object, writer);
    if (bits & kRepScale) {
        WriteFloat(writer, object.scale);
        if (isModel) {
            if (model) {
                WriteWeightSet(*model, writer);
            } else {
                // Takes the long form of WriteWeightSet, a 0 bit and 16 bits.
                writer.WriteBits(0, 1);
                writer.WriteBits(0xFFFF, 16);
            }
        }
    }
    CServerObjData* const data = sm_GetServerData(object);
    // Each remote client is owed its own settle; a local client's record (of
    // its own player above all, whose position it is not sent) owes nothing.
    const auto* const client = table && !local ? static_cast<const CServerClient*>(table->GetClientData(row)) : nullptr;
    // Looked up only when both the server data and the client exist, which is why the branches
    // below use data without testing it.
    ServerObjectState* const state = data && client ? client->ObjectStateOf(object.objectId) : nullptr;
    if (state) {
        // A creation owes nothing for an earlier object of the same id.
        if (pending & kRepNew) state->settleOwed = false;
        // A settle is one more position sent after the object has stopped. A record with a
        // position pending sets settleOwed; the next one without a position clears it and adds
        // kRepSettle to the kept bits; the record that then has kRepSettle pending delivers the
        // position and leaves nothing owed. A new move in between simply starts the sequence
        // again.
        if ((pending & kRepPosition) && !(pending & kRepSettle)) {
            data->netFlags |= kNetSettleMarker;
            state->settleOwed = true;
        } else if (pending & kRepSettle) {
            // This record carries the resting position, whoever asked for it.
            state->settleOwed = false;
        } else if (state->settleOwed) {
            state->settleOwed = false;
            // The marker sits in the object's own flags, shared by all clients, whereas settleOwed
            // belongs to one client.
            data->netFlags &= static_cast<std::uint16_t>(~kNetSettleMarker);
            keep |= kRepSettle;
        }
    }
    // The local client gets no unguaranteed update, whose pass sends the
    // settle: without one more position after a move its copy would
    // extrapolate past the place the object stopped at.
    if (data && local && (pending & kRepPosition)) keep |= kRepSettle;
    const bool reduced = Reduced(local, object);
    if (bits & kRepAnyPosition) {
        if (reduced) {
            WritePackedWorldPos(writer, object.pos, msg_GetWorldHooks(MessageFamily::Server));
        } else {
            WriteRawVector(writer, object.pos);
        }
    }
    if (bits & kRepAnyRotation) {
        // Tested before precision, so a yaw-only object sends the yaw byte even to a local client
        // or with kObjFullPrecision set.
        if (object.flags & kObjYawOnly) {
            WriteYawByte(writer, object.rotation);
        } else if (reduced) {
            WriteCompressedRotation(writer, object.rotation, msg_GetCompress());
        } else {
            WriteRawRotation(writer, object.rotation);
        }
    }
    if (bits & kRepAttachments) WriteAttachments(object, reduced, writer);
    if (bits & kRepDims) WriteRawVector(writer, object.dims);
    if (bits & kRepUnguaranteedData) writer.WriteBits(object.unguaranteedData, 32);
    // Runs whatever the bits are, so an object's children are offered to the row even when none of
    // its own sections were selected.
    WriteChildEntries(server, row, object, writer);
    return keep;
}

// Selects only what differs from the state a new object is taken to start with: white, unrotated,
// scale 1 and nothing attached. A plain object in that state yields just kRepNew and
// kRepPositionJump.
std::uint32_t sm_InitialObjectBits(const CQVObject& object) {
    std::uint32_t bits = kRepNew | kRepPositionJump;
    if (!(object.rotation == QVRotation::Identity())) bits |= kRepRotationJump;
    if (object.scale != 1.0f) bits |= kRepScale;
    const ObjectType type = object.GetType();
    const bool shadowed = (type == OBJTYPE_MODEL || type == OBJTYPE_WORLDMODEL) && ShadowLodOf(object) != 0;
    // The colour section also carries the light data and the shadow level, so a light, or a white
    // model with a shadow level other than 0, needs it too.
    if (!IsWhite(object) || type == OBJTYPE_LIGHT || shadowed) bits |= kRepColour;
    if (type == OBJTYPE_MODEL) bits |= kRepAnimRestart;
    bool attached = object.attachments != nullptr;
    if (const auto* const model = dynamic_cast<const CModelInstance*>(&object)) {
        // Hidden pieces travel in the attachment section, so they call for it even when nothing is
        // attached.
        attached = attached || model->hiddenPieces != 0;
    }
    if (attached) bits |= kRepAttachments;
    return bits;
}

std::uint32_t sm_WriteObjectCreation(CServerMgr& server, std::uint32_t row, CQVObject& object,
                                     CPacketWriter& writer) {
    std::uint8_t typeByte = object.type;
    std::uint32_t sfxBits = 0;
    WriteSFXHeader(object, sfxBits, typeByte);
    writer.WriteBits(typeByte, 8);
    writer.WriteBits(object.objectId, 16);
    if (sfxBits != 0) {
        // The width must match the flag already sent in the type byte, since the reader has only
        // that to go by.
        writer.WriteBits(sfxBits, (typeByte & kTypeByteLongSFX) ? 16 : 8);
        CPacketReader message;
        // The server data cannot be null here, because WriteSFXHeader gives a length above 0 only
        // when it exists. The sub-range stops at the cut length, so exactly the announced number
        // of bits is sent.
        message.InitSubRange(sm_GetServerData(object)->sfxMessage, 0, sfxBits);
        writer.WritePacket(message);
    }
    const ObjectType type = object.GetType();
    if (type == OBJTYPE_WORLDMODEL || type == OBJTYPE_CONTAINER) {
        const auto* const worldModel = dynamic_cast<const CWorldModelObject*>(&object);
        // An object of the wrong class sends a reserved index, keeping the 16-bit field in place;
        // the container code below does the same.
        writer.WriteBits(worldModel ? worldModel->worldModelIndex : kNoWorldModelIndex, 16);
        if (type == OBJTYPE_CONTAINER) {
            const auto* const container = dynamic_cast<const CContainerObject*>(&object);
            writer.WriteBits(container ? container->containerCode : kNoContainerCode, 16);
        }
    } else if (type == OBJTYPE_MODEL) {
        // Written here, ahead of the change record, because sm_InitialObjectBits does not set
        // kRepModelFiles and the files are therefore not sent twice.
        sm_WriteModelFiles(object, writer);
    }
    return sm_WriteObjectChange(server, row, object, sm_InitialObjectBits(object), writer);
}
