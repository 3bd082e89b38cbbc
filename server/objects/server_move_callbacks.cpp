/*
 * Connects object movement to the rest of the server: it marks changes, tells game objects of
 * touches and crushes, and keeps contacts as links. OnMoveBegin drops an object's contact links
 * and OnContact makes new ones, which sm_UpdateObjects later reads to let supports carry what
 * touches them. An object without a game object is passed over silently.
 */
#include "server/objects/server_move_callbacks.h"

#include "core/errors/error_report.h"
#include "qv_game_object.h"
#include "qv_physics.h"
#include "qv_registry.h"
#include "qv_timer.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_mgr.h"
#include "server/manager/server_services.h"
#include "server/objects/interlinks.h"
#include "server/objects/server_moves.h"
#include "server/objects/server_obj_data.h"
#include "server/server_settings.h"

namespace {

QV_HOLDER(IQVPhysics, g_pServerPhysics, kQVPhysicsServerName, kQVPhysicsVersion);

CGameObject* GameObjectOf(const CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    return data ? data->gameObject : nullptr;
}

}  // namespace

void CServerMoveCallbacks::OnObjectMoved(CQVObject& object, std::uint32_t changeBits) {
    if (g_pServerMgr) g_pServerMgr->SetChangeFlags(object, changeBits);
}

void CServerMoveCallbacks::OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) {
    // Filled before the game is called, so code run from OnTouch already finds this touch in the
    // record; a later touch overwrites it.
    if (touchRecord_) {
        touchRecord_->touchVector = vector;
        touchRecord_->other = other;
    }
    if (CGameObject* const game = GameObjectOf(object)) game->OnTouch(other, force);
}

void CServerMoveCallbacks::OnContact(CQVObject& object, CQVObject& support) {
    // The flag makes the frame's pass run the object's movement, where the link lets the support's
    // OnCarry be asked. The support must be the owner, as AddCarries looks for links whose other
    // party is the moving object.
    object.internalFlags |= kServerMovesByVelocity;
    sm_CreateLink(support, &object, kLinkContact);
}

// Takes links in both roles, so when a support moves, the contacts of the objects touching it end
// too. The game is not told.
void CServerMoveCallbacks::OnMoveBegin(CQVObject& object) { sm_BreakLinksOfType(object, kLinkContact, false); }

void CServerMoveCallbacks::OnMoveEnd(MoveContext& context) {
    if (context.object) sm_MoveAttachments(*context.object);
}

bool CServerMoveCallbacks::CanPush(const MoveContext& context, CQVObject& /*pusher*/, CQVObject& object) {
    // The priority must be strictly higher: 5 pushes an object whose byte is 4, but not one whose
    // byte is 5.
    return object.movementByte < context.pushPriority && (object.internalFlags & kServerNoCollisionFilter) == 0;
}

void CServerMoveCallbacks::OnPushBlocked(CQVObject& object, CQVObject& pusher) {
    if (CGameObject* const game = GameObjectOf(object)) game->OnCrushed(&pusher);
}

void CServerMoveCallbacks::OnMoveTarget(const MoveContext& context, const QVVector& target) {
    // A limit of 0 or less turns the report off. Squares are compared: with a limit of 1000,
    // target (800, 600, 1) gives 1000001 against 1000000 and is reported. The target itself is not
    // changed.
    if (cv::DebugMaxPos <= 0.0f || target.MagSqr() <= cv::DebugMaxPos * cv::DebugMaxPos) return;
    sys_DebugPrint("Server: position larger than 'DebugMaxPos'");
    const char* const name = context.object ? GetClassName(*context.object) : "";
    sys_DebugPrint("Object class: %s, position (%.2f, %.2f, %.2f)", name, static_cast<double>(target.x),
                   static_cast<double>(target.y), static_cast<double>(target.z));
}

const char* CServerMoveCallbacks::GetClassName(CQVObject& object) {
    const CServerObjData* const data = sm_GetServerData(object);
    // Falls back to an empty text rather than null, so the result can go straight to a %s.
    return data && data->cls && data->cls->def->name ? data->cls->def->name : "";
}

IQVPhysics* CServerMoveCallbacks::GetPhysicsInterface() { return g_pServerPhysics; }

std::uint32_t CServerMoveCallbacks::GetFrameMilliseconds() {
    IQVTimer* const timers = sm_GetServerTimerInterface();
    std::uint32_t ms = 0;
    // A failed call counts as a frame of 0, whatever it wrote to `ms`.
    if (timers && timers->GetFrameMS(timers->GetGameTimer(), &ms) != QV_OK) ms = 0;
    return ms;
}
