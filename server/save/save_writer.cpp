// Writing a save: the stream head, one record per object with its two
// positions filled in afterwards, then every object's attachments and links.
#include <vector>

#include "core/base/hash_table.h"
#include "core/base/strings.h"
#include "files/streams/stream_transfer.h"
#include "core/errors/error_report.h"
#include "net/messages/message_factory.h"
#include "net/messages/message_writer.h"
#include "net/packets/packet_reader.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "qv_game_object.h"
#include "qv_object_dll.h"
#include "server/classes/class_mgr.h"
#include "server/clients/server_client.h"
#include "server/console/server_console_state.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_objects.h"
#include "server/save/save_record.h"
#include "world/bsp/world_model_object.h"
#include "world/file/world_shared_bsp.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_world.h"

namespace {

// Class chains deeper than this are taken as a loop (the class manager
// refuses loops when the module loads).
constexpr int kMaxClassDepth = 256;

// Writes the server's objects to a save stream. Collect picks the objects, leaving out classes
// that NeverSaved finds flagged, and numbers them in saveIndex; WriteHead puts down timers, global
// state and console variables; WriteObjects follows with the records and then the attachments and
// links, which refer to objects by that number. Fields go through out_ while timers, trackers and
// physics state write to checked_ directly, and both meet in the same failure status. The numbers
// sit on the live objects, so End has to clear them after success and failure alike.
bool NeverSaved(const CServerObjData& data) {
    const ClassDef* def = data.cls ? data.cls->def : nullptr;
    for (int depth = 0; def && depth < kMaxClassDepth; ++depth, def = def->parent) {
        // A flag on a parent class counts as well, so a class derived from an unsaved one is not
        // saved either.
        if (def->classFlags & kClassFlagNeverSaved) return true;
    }
    return false;
}

// The bits of a message writer, copied out whole bytes at a time.
struct MessageBits {
    std::uint32_t bits = 0;
    std::vector<std::uint8_t> bytes;

    // Copies the packet out, so the bytes outlast the writer. The length stays in bits while the
    // storage is rounded up: 9 bits take two bytes. The cast relies on the writer coming from the
    // message factory.
    void Take(IQVMessageWriter& writer) {
        CPacketReader reader;
        reader.FromWriter(static_cast<CMessageWriterBase&>(writer).Packet());
        bits = reader.GetLength();
        bytes.assign((bits + 7) / 8, 0);
        if (bits) reader.ReadData(bytes.data(), bits);
    }
};

class CSaveRun {
public:
    // out_ writes through checked_, not to the caller's stream, so both share one position and one
    // failure status.
    CSaveRun(CServerMgr& server, IOutStream& stream, std::uint32_t gameFlags)
        : server_(server), checked_(stream), out_(checked_), gameFlags_(static_cast<float>(gameFlags)) {}

    // Numbers the objects in list order, which is also the order of their records. Objects that
    // are gone, being removed, without a game object or of an unsaved class are passed over and
    // keep kNoSaveIndex, which later leaves out attachments and links to them.
    bool Collect(const ObjectList* list) {
        server_.GetObjectMgr().ResetSaveIndices();
        std::uint32_t walked = 0;
        // Stops at the end of the links or after the list's own count, whichever comes first, so
        // links that form a ring do not loop forever.
        for (const ObjectLink* link = list ? list->first : nullptr; link && walked < list->count;
             link = link->next, ++walked) {
            CQVObject* const object = link->object;
            if (!object || !server_.GetObjectMgr().IsLive(object)) continue;
            const CServerObjData* const data = sm_GetServerData(*object);
            if (!data || !data->gameObject || (object->internalFlags & kServerRemoved) || NeverSaved(*data)) continue;
            // Listed twice: saved once.
            if (object->saveIndex != kNoSaveIndex) continue;
            // kNoSaveIndex means "not saved" and cannot be given out as a number. With that many
            // objects already taken the whole save fails instead of dropping the rest.
            if (objects_.size() >= kNoSaveIndex) return false;
            object->saveIndex = static_cast<std::uint16_t>(objects_.size());
            objects_.push_back(object);
        }
        return true;
    }

    // Writes version, global state flag, timers, global state if asked for, and the console
    // variables. The restore walks the same order without any positions, so a change here needs
    // the same change there.
    bool WriteHead(std::uint32_t engineFlags) {
        const bool global = (engineFlags & kSaveGlobalState) != 0;
        out_.U32(kSaveVersion);
        out_.U8(global ? 1 : 0);
        if (!out_.Ok() || !server_.SaveTimers(checked_)) return false;
        if (global) {
            const ServerGlobalState& state = server_.GetGlobalState();
            for (float value : state.position) out_.F32(value);
            for (float value : state.rotation) out_.F32(value);
            CPhysicsWorld* const physics = PhysicsWorld();
            // Without a physics world the save fails: the flag already written promises filter
            // bytes that a reader will expect.
            if (!physics || !physics->SaveFilter(checked_)) return false;
        }
        if (engineFlags & kSaveConsoleVars) WriteConsoleVars();
        // Ends the variable list, and is the whole list when variables were not asked for.
        out_.U8(0);
        return out_.Ok();
    }

    bool WriteObjects() {
        out_.U32(static_cast<std::uint32_t>(objects_.size()));
        for (CQVObject* object : objects_) {
            if (!WriteRecord(*object)) return false;
        }
        // Stands where the next record's positions would be, which is how a reader can tell that
        // the records are over.
        out_.U32(kSaveEndOfObjects);
        // A second pass in the same order, so the nth block belongs to the nth record and needs no
        // number of its own.
        for (CQVObject* object : objects_) {
            WriteAttachments(*object);
            WriteInterlinks(*object);
        }
        out_.U8(0);
        return out_.Ok();
    }

    void End() { server_.GetObjectMgr().ResetSaveIndices(); }

private:
    CPhysicsWorld* PhysicsWorld() {
        IWorldServerBSP* const world = sm_GetServerWorld();
        return world ? world->GetPhysicsWorld() : nullptr;
    }

    void WriteConsoleVars() {
        IServerConsoleState* const console = sm_GetServerConsole();
        ConsoleState* const state = console ? console->GetConsoleState() : nullptr;
        if (!state || !state->varTable) return;
        // ht_GetNext moves pos on as it hands out the entry, so the loop has no step of its own.
        for (HashPos pos = ht_GetFirst(state->varTable); pos;) {
            const auto* const variable = static_cast<const ConsoleVar*>(ht_GetData(ht_GetNext(&pos)));
            out_.U8(1);
            WriteCut(variable->name);
            WriteCut(variable->value);
        }
    }
    // Cuts the text to kSaveVarMaxLength characters before writing; a null one is written as
    // empty.
    void WriteCut(const char* text) {
        char cut[kSaveVarMaxLength + 1];
        SafeStrcpy(cut, text ? text : "", sizeof(cut));
        out_.String(cut);
    }

    // Writes one record: two positions, the fields, the game data and a marker. Fields that belong
    // to one type stand between the common ones without a mark of their own, so a reader must go
    // by the type byte and keep exactly this order.
    bool WriteRecord(CQVObject& object) {
        CServerObjData& data = *sm_GetServerData(object);
        const std::uint64_t start = out_.Pos();
        // Placeholders for the record's end and its game data position, filled in once both are
        // known.
        out_.U32(0);
        out_.U32(0);
        MessageBits game;
        MessageBits effect;
        // The hooks run before the fields are written, so what they change on the object is saved
        // with it.
        if (!SaveHookMessages(object, data, game, effect)) return false;

        out_.String(data.cls && data.cls->def ? data.cls->def->name : "");
        out_.U8(object.type);
        out_.U32(object.flags);
        out_.U32(object.flags2);
        out_.Vector(object.pos);
        out_.F32(object.scale);
        out_.Rotation(object.rotation);
        out_.U32(object.userFlags);
        out_.String(NameOf(data));
        out_.String(TypeText(object));
        if (object.type == OBJTYPE_MODEL) WriteModelFiles(static_cast<CModelInstance&>(object));
        if (object.type == OBJTYPE_CONTAINER) out_.U16(static_cast<CContainerObject&>(object).containerCode);
        out_.F32(data.nextUpdate);
        if (object.type == OBJTYPE_LIGHT) WriteLight(static_cast<CLightObject&>(object));
        out_.U8(object.movementByte);
        // The length is stored in 16 bits, so a message of more than 65535 bits fails the save
        // instead of being cut.
        if (effect.bits > 0xFFFF) return false;
        out_.U8(effect.bits ? 1 : 0);
        if (effect.bits) {
            out_.U16(static_cast<std::uint16_t>(effect.bits));
            out_.Bytes(effect.bytes.data(), static_cast<std::uint32_t>(effect.bytes.size()));
        }
        if (object.type == OBJTYPE_MODEL) WriteModelState(static_cast<CModelInstance&>(object));
        if (object.type == OBJTYPE_WORLDMODEL) {
            out_.U8(static_cast<std::uint8_t>(static_cast<CWorldModelObject&>(object).shadowLod));
        }
        out_.Bytes(object.colour, 4);
        out_.Vector(object.dims);
        out_.F32(object.mass);
        out_.Vector(object.velocity);
        out_.F32(object.motionCoefficient);
        out_.Vector(object.acceleration);
        out_.F32(object.forceIgnoreLimitSqr);
        out_.U32(object.internalFlags);
        // Refers to the timers that WriteHead saved earlier. Ok is asked first so that nothing is
        // referenced after a failed write.
        if (!out_.Ok() || !server_.GetTimers().List().WriteTimerRef(checked_, object.timer)) return false;
        // Writes to checked_ without a result here; a failed write shows up in the Ok test further
        // down.
        object.SavePhysicsState(checked_);
        CServerClient* const client = data.controllingClient;
        out_.U8(client ? 1 : 0);
        if (client) {
            out_.U32(client->flags);
            out_.String(client->GetName());
        }

        // The restore seeks here for the load hooks and also treats it as the limit for the fields
        // before it, so nothing but game data may follow.
        const std::uint64_t gameData = out_.Pos();
        out_.U32(game.bits);
        out_.Bytes(game.bytes.data(), static_cast<std::uint32_t>(game.bytes.size()));
        out_.U32(kSaveRecordMarker);
        const std::uint64_t end = out_.Pos();
        // Positions are stored in 32 bits, so a save growing past that fails here rather than
        // storing a wrapped one.
        if (!out_.Ok() || end > 0xFFFFFFFEu) return false;
        // Goes back to fill in the placeholders: for a record starting at 100, the end goes to 100
        // and the game data position to 104. Then it returns to the end, where the next record is
        // appended.
        out_.Seek(start);
        out_.U32(static_cast<std::uint32_t>(end));
        out_.U32(static_cast<std::uint32_t>(gameData));
        out_.Seek(end);
        return out_.Ok() && out_.Pos() == end;
    }

    // Collects what the game wants saved with the object, as two messages. Returns false if a
    // writer cannot be made or if the object is gone after its own hook, and either one fails the
    // whole save.
    bool SaveHookMessages(CQVObject& object, CServerObjData& data, MessageBits& game, MessageBits& effect) {
        IQVMessageWriter* const gameWriter = CreateFamilyMessageWriter(MessageFamily::Saved);
        IQVMessageWriter* const effectWriter = CreateFamilyMessageWriter(MessageFamily::Saved);
        if (!gameWriter || !effectWriter) {
            // A new writer starts without a reference, so taking one and giving it back is what
            // frees the writer that was made.
            if (gameWriter) gameWriter->AddRef(), gameWriter->Release();
            if (effectWriter) effectWriter->AddRef(), effectWriter->Release();
            return false;
        }
        gameWriter->AddRef();
        effectWriter->AddRef();
        data.gameObject->OnSaveGameData(gameWriter, gameFlags_);
        // The hooks may remove objects; this one must still be there.
        const bool live = server_.GetObjectMgr().IsLive(&object) && sm_GetServerData(object) == &data;
        if (live) data.gameObject->OnSaveEffectMessage(effectWriter, gameFlags_);
        // If the hook wrote nothing, the effect message the object has now is saved in its place.
        if (live && effectWriter->IsEmpty()) {
            static_cast<CMessageWriterBase*>(effectWriter)->Packet().WritePacket(data.sfxMessage);
        }
        // The bits are copied out before the writers are released, since the packets live inside
        // them.
        game.Take(*gameWriter);
        effect.Take(*effectWriter);
        gameWriter->Release();
        effectWriter->Release();
        return live;
    }

    static const char* NameOf(const CServerObjData& data) {
        return data.nameEntry ? static_cast<const char*>(ht_GetKey(data.nameEntry)) : "";
    }

    // The restore hands this text back as the create info's file name: the model's name, the world
    // model's name, or nothing for other types.
    static const char* TypeText(const CQVObject& object) {
        if (object.type == OBJTYPE_MODEL) {
            const CModel* const model = static_cast<const CModelInstance&>(object).GetModel();
            return model && model->name ? model->name : "";
        }
        if (object.type == OBJTYPE_WORLDMODEL) {
            IWorldSharedBSP* const shared = sm_GetSharedWorld();
            const auto& worldModel = static_cast<const CWorldModelObject&>(object);
            const char* const name =
                shared && worldModel.worldModelIndex != kNoWorldModelIndex ? shared->GetBspName(worldModel.worldModelIndex)
                                                                           : nullptr;
            return name ? name : "";
        }
        return "";
    }

    // The counts come before the names, so both walks over the children must apply the same test.
    // With three children, one of them forced, 2 is written and then two names.
    void WriteModelFiles(const CModelInstance& instance) {
        const CModel* const model = instance.GetModel();
        std::uint32_t children = 0;
        for (const CChildModel* child = model ? model->ownEntry.next.get() : nullptr; child; child = child->next.get()) {
            if (!child->forced && child->model) ++children;
        }
        out_.U32(children);
        for (const CChildModel* child = model ? model->ownEntry.next.get() : nullptr; child; child = child->next.get()) {
            if (!child->forced && child->model) out_.String(child->model->name);
        }
        const std::uint32_t materials = model ? instance.GetMaterialCount() : 0;
        out_.U32(materials);
        for (std::uint32_t slot = 0; slot < materials; ++slot) {
            char name[kMaterialNameChars];
            // A slot without a name is written as an empty one, so the later slots keep their
            // numbers.
            if (!instance.GetMaterialFilename(slot, name, sizeof(name))) name[0] = '\0';
            out_.String(name);
        }
    }

    void WriteModelState(CModelInstance& instance) {
        out_.Vector(instance.movementTransform.pos);
        out_.Rotation(instance.movementTransform.rot);
        std::vector<CAnimTracker*> trackers;
        CAnimTracker* tracker = &instance.mainTracker;
        // The main tracker comes first and is written even when alone. The walk ends at a null
        // link, on coming round to the main tracker, or at kSaveMaxTrackers, where further
        // trackers are left out.
        do {
            trackers.push_back(tracker);
            tracker = tracker->link.next;
        } while (tracker && tracker != &instance.mainTracker && trackers.size() < kSaveMaxTrackers);
        out_.U8(static_cast<std::uint8_t>(trackers.size()));
        for (CAnimTracker* each : trackers) {
            out_.U8(each->id);
            CStreamTransfer transfer(checked_);
            // Serialize reports its own failure, which is passed on to out_ so that the record
            // fails with it.
            if (!each->Serialize(transfer)) out_.Fail();
        }
        std::uint8_t hidden[8];
        // Lowest byte first: a mask of 0x0201 is stored as 01 02 and six zeros.
        for (int i = 0; i < 8; ++i) hidden[i] = static_cast<std::uint8_t>(instance.hiddenPieces >> (8 * i));
        out_.Bytes(hidden, sizeof(hidden));
        out_.F32(static_cast<float>(instance.lodDistanceBias));
        out_.U8(static_cast<std::uint8_t>(instance.shadowLod));
    }

    void WriteLight(const CLightObject& light) {
        out_.U8(light.lightType);
        out_.F32(light.lightRadius);
        out_.F32(light.intensityScale);
        out_.F32(light.fadeDistances[0]);
        out_.F32(light.fadeDistances[1]);
        out_.Bytes(light.translucentColour, 3);
        out_.Bytes(light.specularColour, 3);
        out_.F32(light.spotAngleX);
        out_.F32(light.spotAngleY);
        out_.F32(light.spotThird);
        out_.Vector(light.directionalDims);
        out_.Bytes(light.detailSettings, 3);
        out_.String(light.GetLightTexture());
        out_.String(light.GetAttenuationTexture());
    }

    // Gathers the attachments first, because their count is written ahead of them. Children that
    // are not part of this save are left out.
    void WriteAttachments(const CQVObject& object) {
        std::vector<const CAttachment*> kept;
        for (const CAttachment* attachment = object.attachments; attachment; attachment = attachment->next) {
            const CQVObject* const child = server_.FindObject(attachment->childId);
            if (child && child->saveIndex != kNoSaveIndex && kept.size() < 0xFFFF) kept.push_back(attachment);
        }
        out_.U16(static_cast<std::uint16_t>(kept.size()));
        for (const CAttachment* attachment : kept) {
            out_.Vector(attachment->offset.pos);
            out_.Rotation(attachment->offset.rot);
            // The save index is stored in place of the object id, as restored objects are created
            // without their old ids.
            out_.U16(server_.FindObject(attachment->childId)->saveIndex);
            out_.U32(attachment->nodeId);
        }
    }

    void WriteInterlinks(const CQVObject& object) {
        const CServerObjData* const data = sm_GetServerData(object);
        std::vector<const ServerInterlink*> kept;
        // The links form a ring with the object's own node as its end, so an empty ring stops at
        // once.
        for (const RingLink<ServerInterlink>* node = data->interlinks.next; node != &data->interlinks;
             node = node->next) {
            const ServerInterlink* const link = node->item;
            // Taken from the owner's side alone, so a link that both objects know of is written
            // once. Sound tracker links are not saved.
            if (link->owner != &object || link->type == kLinkSoundTracker) continue;
            const CQVObject* const other = link->OtherObject();
            if (other && other->saveIndex != kNoSaveIndex && kept.size() < 0xFFFF) kept.push_back(link);
        }
        out_.U16(static_cast<std::uint16_t>(kept.size()));
        for (const ServerInterlink* link : kept) {
            out_.U8(static_cast<std::uint8_t>(link->type));
            out_.U16(link->OtherObject()->saveIndex);
        }
    }

    CServerMgr& server_;
    CCheckedOutStream checked_;
    CSaveWriter out_;
    float gameFlags_;
    // An object's place here equals its saveIndex.
    std::vector<CQVObject*> objects_;
};

}  // namespace

QVResult sm_SaveObjects(IOutStream& stream, const ObjectList* list, std::uint32_t gameFlags,
                        std::uint32_t engineFlags) {
    if (!g_pServerMgr) return sys_ReportError(kReportFailure, QV_ERROR, "sm_SaveObjects", "no server");
    if (!stream.CanSeek()) return sys_ReportError(kReportFailure, QV_ERROR, "sm_SaveObjects", "stream cannot seek");
    CSaveRun run(*g_pServerMgr, stream, gameFlags);
    // Stops at the first step that fails. What was written up to then stays in the stream, so the
    // caller must not use it as a save.
    const bool ok = run.Collect(list) && run.WriteHead(engineFlags) && run.WriteObjects();
    // Runs after a failure too; otherwise the live objects would keep their numbers.
    run.End();
    return ok ? QV_OK : sys_ReportError(kReportFailure, QV_ERROR, "sm_SaveObjects", "write failed");
}
