// Applying a checked save: the objects in two passes (created, then their
// game data), their attachments and links, and last the timers, global
// state and console variables. A fault only applying can meet removes what
// was made; nothing else has changed by then.
#include <string>
#include <vector>

#include "core/base/strings.h"
#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "core/timers/timer_side.h"
#include "files/streams/mem_streams.h"
#include "files/streams/stream_transfer.h"
#include "net/messages/message_factory.h"
#include "net/packets/packet_writer.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "qv_game_object.h"
#include "qv_object_dll.h"
#include "server/classes/class_mgr.h"
#include "server/console/server_console_state.h"
#include "server/interface/server_interface.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/game_objects.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/save/save_check.h"
#include "server/save/save_objects.h"
#include "server/save/save_record.h"
#include "world/bsp/world_model_object.h"
#include "world/interfaces/qv_base_shared.h"
#include "world/move/reshape_object.h"
#include "world/parts/world_server_bsp.h"
#include "world/physics/physics_world.h"

namespace {

// Rebuilds a server's objects from a save stream that sm_CheckSaveForServer has passed, using the
// SaveLayout that check fills in. CRestoreRun reads the stream front to back: timers, global state
// and console variables go into members, then the records become objects in the world, noted in
// entries_ by save index. A second pass seeks back to the game data and calls the load hooks, and
// a last one reads attachments and links, which name objects by that index. Commit then applies
// what was staged; a failure before it goes through Undo, which takes the new objects and saved
// clients out again.
constexpr float kCreatedFromSave = 3.0f;
constexpr std::uint32_t kFilterBytes = 33 * 4;
constexpr std::uint16_t kRestoreMoveFlags = 10;
// Bits that ApplyRecord takes from the live object and masks out of the saved flags. RestoreBlocks
// and the client part of ApplyRecord set two of them again from what the save says.
constexpr std::uint32_t kServerBookkeeping =
    kServerRemoved | kServerInWorld | kServerAwaitsClient | kServerNeverReplicated | kServerCarriedByParent;

// The place in entries_ is the object's save index, so a refused object leaves its entry empty
// rather than closing the gap. The game pointer is kept beside the object so that Made can tell
// the object from a newer one at the same address.
struct RestoredEntry {
    CQVObject* object = nullptr;
    CGameObject* game = nullptr;
    std::uint32_t gameDataPosition = 0;
};

class CRestoreRun {
public:
    // The layout is held by reference and must outlive the run. The game flags are turned into a
    // float once, because the load hooks take them in that form.
    CRestoreRun(CServerMgr& server, IInStream& stream, const SaveLayout& layout, std::uint32_t gameFlags)
        : server_(server), in_(stream), layout_(layout), gameFlags_(static_cast<float>(gameFlags)) {}

    // The steps follow the order in which CSaveRun writes. Whatever belongs to the server as a
    // whole is only staged here, so until Commit the objects and saved clients are what Undo has
    // to take back.
    QVResult Run() {
        // One head serves the whole run and is overwritten record by record. Failing here needs no
        // Undo, as nothing has been made yet.
        head_ = qv_MakeOwned<SavedRecordHead>();
        if (!head_) return QV_OUTOFMEMORY;
        // Passes over the version (4 bytes) and the global state flag (1 byte), so the timers
        // start at byte 5. Whether global state follows is taken from layout_ instead.
        in_.Seek(0);
        in_.U32();
        in_.U8();
        if (!CTimerSide::StageTimers(in_.Stream(), timers_)) return Undo(QV_INVALIDFILE);
        if (layout_.globalState) {
            for (float& value : global_.position) value = in_.F32();
            for (float& value : global_.rotation) value = in_.F32();
            // The filter stays raw bytes until Commit. It is read as exactly 33 * 4 = 132 bytes,
            // so SaveFilter has to write that many or the console variables after it are misread.
            filter_.resize(kFilterBytes);
            in_.Bytes(filter_.data(), kFilterBytes);
        }
        // A nonzero byte stands before each variable and a 0 ends the list. A failed read also
        // yields 0, so the loop stops on a broken stream and the Ok test below reports it.
        for (std::uint8_t more = in_.U8(); more != 0 && in_.Ok(); more = in_.U8()) {
            char name[kSaveVarChars];
            char value[kSaveVarChars];
            in_.String(name, sizeof(name));
            in_.String(value, sizeof(value));
            variables_.push_back({std::string(name), std::string(value)});
        }
        // The object count, already known as layout_.objectCount; reading it puts the stream at
        // the first record.
        in_.U32();
        if (!in_.Ok()) return Undo(QV_INVALIDFILE);

        server_.GetObjectMgr().ResetSaveIndices();
        // Sized once, before the records, so that a save index can be used directly as a
        // subscript. The loop below writes entries_[i] for each record, which needs recordCount to
        // be no larger than objectCount.
        entries_.resize(layout_.objectCount);
        for (std::uint32_t i = 0; i < layout_.recordCount; ++i) {
            const QVResult made = CreateNext(entries_[i]);
            if (made != QV_OK) return Undo(made);
        }
        // Indices are given out after the last object is made and before the first load hook runs.
        // If object 3 was refused, object 4 still gets index 4, as in the save.
        for (std::uint32_t i = 0; i < layout_.objectCount; ++i) {
            if (CQVObject* const object = Live(entries_[i])) object->saveIndex = static_cast<std::uint16_t>(i);
        }
        for (RestoredEntry& entry : entries_) RestoreGameData(entry);
        // RestoreGameData returns nothing, but a failed read there leaves the reader failed. Seek
        // then refuses to move and returns false, so this test catches those failures as well.
        if (!in_.Seek(layout_.blocksPosition)) return Undo(QV_INVALIDFILE);
        // Empty entries are read too: the blocks lie one behind the other without positions, and
        // skipping one would shift those after it.
        for (RestoredEntry& entry : entries_) {
            const QVResult blocks = RestoreBlocks(entry);
            if (blocks != QV_OK) return Undo(blocks);
        }
        Commit();
        return QV_OK;
    }

private:
    struct Variable {
        std::string name;
        std::string value;
    };

    // The entry's object if it can still take data and links: null for a refused or vanished one
    // and also for one queued for removal, which Made would still return.
    CQVObject* Live(const RestoredEntry& entry) const {
        CQVObject* const object = Made(entry);
        return object && !(object->internalFlags & kServerRemoved) ? object : nullptr;
    }

    // The entry's object while it exists, also when it is only queued for
    // removal (placed outside the world, say): an undo takes it out too.
    CQVObject* Made(const RestoredEntry& entry) const {
        CQVObject* const object = entry.object;
        // IsLive has to come first, since the pointer may belong to an object that is gone and
        // must not be followed before that is ruled out.
        if (!object || !server_.GetObjectMgr().IsLive(object)) return nullptr;
        const CServerObjData* const data = sm_GetServerData(*object);
        return data && data->gameObject == entry.game ? object : nullptr;
    }

    // Makes one object from the record at the stream's position. Each path that returns QV_OK ends
    // with a seek to head.endPosition, so the next call starts on the next record whatever was
    // left unread. An end marker met here counts as a bad file, because the number of records is
    // known beforehand.
    QVResult CreateNext(RestoredEntry& entry) {
        SavedRecordHead& head = *head_;
        bool atEnd = false;
        if (!save_ReadRecordPositions(in_, head, &atEnd) || !save_ReadRecordHead(in_, head)) return QV_INVALIDFILE;
        ClassData* const cls = server_.GetClassMgr().FindClass(head.className);
        // An unknown class stops the whole restore, unlike an object the game refuses below, which
        // is merely skipped.
        if (!cls || !cls->def) return QV_CANTRESTOREOBJECT;

        ObjectCreateInfo info;
        info.objectType = head.type;
        info.flags = head.flags;
        // The record holds 32 bits and the create info 16, so the upper half is dropped: 0x12345
        // becomes 0x2345.
        info.flags2 = static_cast<std::uint16_t>(head.flags2);
        info.pos = head.pos;
        info.scale = head.scale;
        info.rotation = head.rotation;
        SafeStrcpy(info.name, head.name, sizeof(info.name));
        SafeStrcpy(info.fileName, head.typeText, sizeof(info.fileName));
        // The count is what the save holds and may exceed the array, hence the second bound; names
        // past kObjectCreateChildModels are left out.
        for (std::uint32_t i = 0; i < head.childModelCount && i < kObjectCreateChildModels; ++i) {
            SafeStrcpy(info.childModels[i], head.childModels[i], sizeof(info.childModels[i]));
        }
        for (std::uint32_t i = 0; i < head.materialCount && i < kObjectCreateMaterials; ++i) {
            SafeStrcpy(info.materials[i], head.materials[i], sizeof(info.materials[i]));
        }
        info.containerCode = head.containerCode;
        info.nextUpdate = head.nextUpdate;

        CGameObject* const game = sm_AllocGameObject(cls);
        if (!game) return QV_OUTOFMEMORY;
        info.classRecord = cls->def;
        // The hook gets the create info by pointer, so what it changes there is what
        // AddObjectToWorld sees.
        if (!game->OnPreCreate(&info, kCreatedFromSave)) {
            // Refused by the game: a skip, not damage.
            sm_FreeGameObject(cls, game);
            // The entry stays empty, so attachments and links that name this index are read and
            // dropped later.
            return in_.Seek(head.endPosition) ? QV_OK : QV_INVALIDFILE;
        }
        CQVObject* object = nullptr;
        const QVResult added = server_.AddObjectToWorld(game, cls, info, kNoObjectId, kCreatedFromSave, &object);
        // The world did not take the game object, so it is freed here. After success it is reached
        // through the entry, and Undo removes it with its object.
        if (added != QV_OK) {
            sm_FreeGameObject(cls, game);
            return added;
        }
        // Filled in before ApplyRecord runs, so that an object whose record fails halfway is found
        // by Undo.
        entry.object = object;
        entry.game = game;
        entry.gameDataPosition = head.gameDataPosition;
        // Removed again by the game while it was told: the entry stays empty.
        // One only queued for removal stays this restore's until it goes.
        if (!Made(entry)) {
            entry.object = nullptr;
            return in_.Seek(head.endPosition) ? QV_OK : QV_INVALIDFILE;
        }
        const QVResult applied = ApplyRecord(*object, head);
        if (applied != QV_OK) return applied;
        return in_.Seek(head.endPosition) ? QV_OK : QV_INVALIDFILE;
    }

    // Puts the saved fields on a newly made object and reads the rest of the record up to the game
    // data: timer reference, physics state, controlling client. These come straight from the
    // stream in the order WriteRecord wrote them, so none can be moved or left out.
    QVResult ApplyRecord(CQVObject& object, const SavedRecordHead& head) {
        object.SetUserFlags(head.userFlags);
        // The casts go by the type of the object that was made, not by head.type, as the create
        // info passed through the game's hook in between.
        if (object.type == OBJTYPE_LIGHT) ApplyLight(static_cast<CLightObject&>(object), head.light);
        object.movementByte = head.blockingPriority;
        // effectBits counts bits, not bytes: 12 bits take two bytes of head.effect. The packet
        // goes through a writer because the reader is built from one.
        if (head.effectBits) {
            CPacketWriter writer;
            writer.WriteData(head.effect, head.effectBits);
            CPacketReader effect;
            effect.FromWriter(writer);
            sm_SetSFXMessage(object, effect);
        }
        if (object.type == OBJTYPE_MODEL) ApplyModel(static_cast<CModelInstance&>(object), head);
        if (object.type == OBJTYPE_WORLDMODEL) static_cast<CWorldModelObject&>(object).shadowLod = head.shadowLod;
        for (int i = 0; i < 4; ++i) object.colour[i] = head.colour[i];
        object.SetDims(head.dims);
        object.mass = head.mass;
        object.velocity = head.velocity;
        object.motionCoefficient = head.motionCoefficient;
        object.acceleration = head.acceleration;
        object.forceIgnoreLimitSqr = head.forceIgnoreLimitSqr;

        bool valid = false;
        CTimerNode* const timer = timers_.list.ReadTimerRef(in_.Stream(), &valid);
        // A null timer with valid set means the object had none; only a reference that does not
        // resolve is a bad file.
        if (!valid) return QV_INVALIDFILE;
        // The new timer is held before the old one is let go. Were both the same node, releasing
        // first could drop its last reference.
        if (timer) timer->AddRef();
        if (object.timer) object.timer->Release();
        object.timer = timer;
        // LoadPhysicsState reads the stream directly, past the reader's own failure flag, so the
        // stream's status is asked here. The position test catches a type that read on into the
        // game data.
        if (!object.LoadPhysicsState(in_.Stream()) || in_.Stream().ErrorStatus() || in_.Pos() > head.gameDataPosition) {
            return sys_ReportError(kReportFailure, QV_INVALIDFILE, "sm_CreateNextObject", "type state");
        }

        // A copy, so that the resize does not work on the object's own field while changing it.
        QVVector dims = object.dims;
        MoveContext context = sm_MakeMoveContext(object);
        DoSetObjectDims(context, dims, false, false);
        sm_SetActivation(object, static_cast<std::uint16_t>(head.internalFlags & kServerDeactivated));
        // The bits that say where the object stands with the server are the
        // server's own; a save cannot make an object removed or carried.
        object.internalFlags = static_cast<std::uint16_t>((head.internalFlags & ~kServerBookkeeping) |
                                                          (object.internalFlags & kServerBookkeeping));
        // Comes after size and flags, so the move works with the restored ones. It uses the
        // record's position, whatever the create info held by then.
        sm_MoveObject(object, head.pos, kRestoreMoveFlags);

        if (in_.U8() != 0) {
            const std::uint32_t clientFlags = in_.U32();
            char name[kSaveClientNameChars];
            in_.String(name, sizeof(name));
            if (!in_.Ok() || in_.Pos() > head.gameDataPosition) return QV_INVALIDFILE;
            if (!server_.AddSavedClient(clientFlags, object.objectId, name)) return QV_OUTOFMEMORY;
            // Noted right after the server took the client, so that Undo can drop it again by
            // object id.
            savedClients_.push_back(object.objectId);
            object.internalFlags |= kServerAwaitsClient;
        }
        return in_.Ok() ? QV_OK : QV_INVALIDFILE;
    }

    static void ApplyLight(CLightObject& light, const SavedLightFields& saved) {
        light.SetLightType(saved.type);
        light.SetLightRadius(saved.radius);
        light.intensityScale = saved.intensityScale;
        light.fadeDistances[0] = saved.fadeDistances[0];
        light.fadeDistances[1] = saved.fadeDistances[1];
        for (int i = 0; i < 3; ++i) {
            light.translucentColour[i] = saved.translucentColour[i];
            light.specularColour[i] = saved.specularColour[i];
        }
        light.spotAngleX = saved.spot[0];
        light.spotAngleY = saved.spot[1];
        light.SetSpotThirdValue(saved.spot[2]);
        light.SetDirectionalDims(saved.directionalDims);
        light.SetLightTexture(saved.texture);
        light.SetAttenuationTexture(saved.attenuationTexture);
        for (int i = 0; i < 3; ++i) light.detailSettings[i] = saved.detailSettings[i];
    }

    // Fills in model state. Trackers are matched by id: the main one lies in the instance, others
    // are looked up and added while there is room.
    static void ApplyModel(CModelInstance& instance, const SavedRecordHead& head) {
        instance.movementTransform = head.movementTransform;
        for (std::uint32_t i = 0; i < head.trackerCount; ++i) {
            const SavedTracker& saved = head.trackers[i];
            CAnimTracker* tracker = saved.id == kMainTrackerId ? &instance.mainTracker : instance.FindTracker(saved.id);
            if (!tracker && instance.GetTrackerCount() < kMaxModelTrackers) tracker = instance.AddTracker(saved.id);
            // One the instance cannot take is read into a tracker of its own.
            CAnimTracker scratch;
            // A tracker reads from its own kSaveTrackerBytes, so one that uses fewer bytes cannot
            // shift the next.
            CMemInStream state(saved.state, kSaveTrackerBytes, false);
            CStreamTransfer transfer(state);
            (tracker ? tracker : &scratch)->Serialize(transfer);
        }
        instance.hiddenPieces = head.hiddenPieces;
        // Saved as a float but set as a whole number, cutting toward zero: 2.75 becomes 2.
        instance.SetLODDistanceBias(static_cast<std::int32_t>(head.lodDistanceBias));
        instance.shadowLod = head.shadowLod;
        instance.OnAnimChanged();
    }

    // Calls the load hooks for one object, at a time when the other objects exist and have their
    // indices. An entry that is no longer live is passed over, which costs nothing as the data is
    // found by position.
    void RestoreGameData(RestoredEntry& entry) {
        CQVObject* const object = Live(entry);
        if (!object) return;
        in_.Seek(entry.gameDataPosition);
        const std::uint32_t bits = in_.U32();
        CPacketWriter writer;
        if (bits) {
            // The length is in bits and rounded up to whole bytes: 13 bits give (13 + 7) / 8 = 2.
            // scratch_ is reused from object to object.
            scratch_.assign((bits + 7u) / 8u, 0);
            in_.Bytes(scratch_.data(), static_cast<std::uint32_t>(scratch_.size()));
            writer.WriteData(scratch_.data(), bits);
        }
        CPacketReader data;
        data.FromWriter(writer);
        if (bits) CallLoadHook(entry, data, false);
        // The game data hook may have removed the object, so it is looked up again before its
        // server data is read.
        if (!Live(entry)) return;
        // Takes the effect message from the object, where ApplyRecord put it; head_ holds the last
        // record by now. This hook is called for an empty message too, unlike the one for game
        // data.
        CallLoadHook(entry, sm_GetServerData(*object)->sfxMessage, true);
    }

    // Holds one reference to the reader for the length of the hook. If no reader can be made, the
    // hook is left out without an error.
    void CallLoadHook(RestoredEntry& entry, const CPacketReader& bits, bool effect) {
        IQVMessageReader* const reader = CreateFamilyMessageReader(MessageFamily::Saved, bits);
        if (!reader) return;
        reader->AddRef();
        if (effect) {
            entry.game->OnLoadEffectMessage(reader, gameFlags_);
        } else {
            entry.game->OnLoadGameData(reader, gameFlags_);
        }
        reader->Release();
    }

    // Reads one object's attachments, then its links. An attachment takes 12 + 16 + 2 + 4 = 34
    // bytes and a link 3, and the fields are read in full before the objects are tested, so a
    // dropped one keeps the stream in step.
    QVResult RestoreBlocks(const RestoredEntry& entry) {
        const std::uint16_t attachments = in_.U16();
        for (std::uint32_t i = 0; i < attachments && in_.Ok(); ++i) {
            QVRigidTransform offset;
            offset.pos = in_.Vector();
            offset.rot = in_.Rotation();
            const std::uint16_t index = in_.U16();
            const std::uint32_t node = in_.U32();
            // Both ends are looked up on each turn, so an object lost while an earlier attachment
            // was made is noticed.
            CQVObject* const parent = Live(entry);
            CQVObject* const child = index < entries_.size() ? Live(entries_[index]) : nullptr;
            if (!parent || !child) continue;
            CAttachment* made = nullptr;
            const QVResult attached =
                om_CreateAttachment(server_.GetObjectMgr(), parent, child->objectId, node, offset, &made);
            if (attached != QV_OK) return attached;
            // Set here and not from the saved flags, so a child whose attachment was dropped is
            // not marked as carried.
            child->internalFlags |= kServerCarriedByParent;
            server_.SetChangeFlags(*parent, kChangeAttachments);
            sm_MoveAttachments(*parent);
        }
        const std::uint16_t links = in_.U16();
        for (std::uint32_t i = 0; i < links && in_.Ok(); ++i) {
            const std::uint8_t type = in_.U8();
            const std::uint16_t index = in_.U16();
            CQVObject* const owner = Live(entry);
            CQVObject* const other = index < entries_.size() ? Live(entries_[index]) : nullptr;
            // A link of an object to itself is refused and changes nothing.
            if (owner && other && owner != other) {
                const QVResult linked = sm_CreateLink(*owner, other, type);
                if (linked != QV_OK) return linked;
            }
        }
        return in_.Ok() ? QV_OK : QV_INVALIDFILE;
    }

    // Applies what was staged. It has no failure path and Undo is not called after it, so a step
    // that can fail belongs before this call.
    void Commit() {
        server_.ReleaseRestoredTimers();
        server_.GetTimers().CommitTimers(timers_);
        // The objects took their timers' references; the load's go.
        server_.GetTimers().ReleaseRestored();
        if (layout_.globalState) {
            server_.SetGlobalState(global_);
            IWorldServerBSP* const world = sm_GetServerWorld();
            CPhysicsWorld* const physics = world ? world->GetPhysicsWorld() : nullptr;
            CMemInStream filter(filter_.data(), kFilterBytes, false);
            if (physics) physics->RestoreFilter(filter);
            sm_MarkGlobalStatePending(server_);
        }
        IServerConsoleState* const console = sm_GetServerConsole();
        // Without a console the saved variables are dropped and the restore still succeeds.
        if (ConsoleState* const state = console ? console->GetConsoleState() : nullptr) {
            // Set directly: a value is never run as a console line.
            for (const Variable& variable : variables_) {
                con_SetVarString(state, variable.name.c_str(), variable.value.c_str());
            }
        }
        server_.GetObjectMgr().ResetSaveIndices();
    }

    // Removes what the run made, last object first, and returns the code through the error report.
    // Made is used instead of Live so that objects queued for removal go as well. Staged timers,
    // filter and variables need no step here, since they were not applied.
    QVResult Undo(QVResult code) {
        for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
            if (CQVObject* const object = Made(*it)) {
                // Cleared before the removal; the saved clients themselves are dropped by id
                // below.
                object->internalFlags &= static_cast<std::uint16_t>(~kServerAwaitsClient);
                server_.RemoveObjectFromWorld(object);
            }
        }
        for (std::uint16_t id : savedClients_) server_.DropSavedClient(id);
        server_.GetObjectMgr().ResetSaveIndices();
        return sys_ReportError(kReportFailure, code, "sm_RestoreObjects", "restore undone");
    }

    CServerMgr& server_;
    CSaveReader in_;
    const SaveLayout& layout_;
    float gameFlags_;
    QVOwned<SavedRecordHead> head_;
    CTimerSide::Staged timers_;
    ServerGlobalState global_;
    std::vector<std::uint8_t> filter_;
    std::vector<Variable> variables_;
    std::vector<RestoredEntry> entries_;
    std::vector<std::uint16_t> savedClients_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace

// Entry point. The stream must be able to seek, as the run jumps between records, game data and
// blocks. The check reads the save first, and if it fails its code is returned before a run
// exists.
QVResult sm_RestoreObjects(IInStream& stream, std::uint32_t gameFlags, std::uint32_t /*engineFlags*/) {
    if (!g_pServerMgr) return sys_ReportError(kReportFailure, QV_ERROR, "sm_RestoreObjects", "no server");
    if (!stream.CanSeek()) return sys_ReportError(kReportFailure, QV_ERROR, "sm_RestoreObjects", "stream cannot seek");
    SaveLayout layout;
    const QVResult checked = sm_CheckSaveForServer(stream, &layout);
    if (checked != QV_OK) return checked;
    CRestoreRun run(*g_pServerMgr, stream, layout, gameFlags);
    return run.Run();
}
