#include "server/objects/server_world_file.h"

#include "core/errors/error_report.h"
#include "files/assets/loading_progress.h"
#include "qv_game_object.h"
#include "server/manager/server_mgr.h"
#include "server/objects/game_objects.h"

namespace {

// The properties the first objects are expected to need at most.
constexpr std::uint32_t kReservedProperties = 256;

// A fresh create info that keeps the room of its property list.
void ClearKeepingProps(ObjectCreateInfo& info) {
    ObjectPropList props = std::move(info.props);
    info.Clear();
    props.Empty();
    info.props = std::move(props);
}

// The class of a record, or null for one no object is made of.
ClassData* UsableClass(CServerMgr& server, const char* name) {
    ClassData* const cls = server.GetClassMgr().FindClass(name);
    if (!cls || !cls->def) {
        sys_DebugPrint("LoadObjects - Server is missing class %s", name);
        return nullptr;
    }
    return (cls->def->classFlags & kClassFlagNotFromWorld) ? nullptr : cls;
}

void MakeObject(CServerMgr& server, ClassData& cls, CGameObject& game, ObjectCreateInfo& info) {
    info.classRecord = cls.def;
    CQVObject* object = nullptr;
    if (!game.OnPreCreate(&info, kCreatedFromWorldFile) ||
        server.AddObjectToWorld(&game, &cls, info, kAnyObjectId, kCreatedFromWorldFile, &object) != QV_OK) {
        sm_FreeGameObject(&cls, &game);
    }
}

}  // namespace

bool sm_LoadServerWorldFile(IInStream& stream) {
    CServerWorldReader reader(stream);
    return reader.ReadHeader() && sm_LoadObjects(stream);
}

bool sm_LoadObjects(IInStream& stream) {
    CServerMgr* const server = g_pServerMgr;
    if (!server) return false;
    CServerWorldReader reader(stream);
    ObjectCreateInfo info;
    if (!info.props.Reserve(kReservedProperties)) return false;
    std::uint32_t count = 0;
    if (!reader.ReadObjectCount(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        char className[kServerClassNameBytes];
        if (!reader.ReadClassName(className)) return false;
        ClassData* const cls = UsableClass(*server, className);
        CGameObject* const game = cls ? sm_AllocGameObject(cls) : nullptr;
        ClearKeepingProps(info);
        if (!reader.ReadProperties(game ? &info.props : nullptr)) {
            if (game) sm_FreeGameObject(cls, game);
            return false;
        }
        if (game) MakeObject(*server, *cls, *game, info);
        // Reported at the first object only (where i % count is 0); a part of
        // one object reports 0 rather than 0 / 0.
        if (i % count == 0) {
            lp_ReportProgress(kProgressStageServerObjects,
                              count > 1 ? static_cast<float>(i) / static_cast<float>(count - 1) : 0.0f);
        }
    }
    lp_ReportProgress(kProgressStageServerObjects, 1.0f);
    return !stream.ErrorStatus();
}
