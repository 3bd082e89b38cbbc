// The engine side of the server interface the game module gets.
#pragma once

#include <cstdint>

#include "qv_server.h"

struct BaseSide;
struct ClassData;
class CGameObject;
class CQVObject;
class CServerMgr;
struct ObjectCreateInfo;

// "IQVServer.Default".
IQVServer& sm_GetServerInterface();
// Fills the interface's function-pointer members; run as the server starts.
void sm_FillServerInterface();
// How the shared bodies reach the server: its object manager and change
// notice.
const BaseSide& sm_ServerSide();

// The running server's object, live and not on its way out.
CQVObject* sm_CheckServerObject(CQVObject* object);
bool sm_IsRemovalPending(const CQVObject& object);
// Rotates a server object: unchanged does nothing; world models and
// containers through the move code (pushing), others through their own
// rotation; then change bits 0x404 (notify) or 4.
void sm_SetObjectRotation(CQVObject& object, const QVRotation& rotation, bool notify);
// A class record of the running server's bank, or null.
ClassData* sm_CheckClass(ClassData* cls);

// A game object of the class from a property text: unknown names are
// ignored, the last value of a name wins, angles become a rotation; the
// pre-create hears creation kind 2.0. Null when it is refused or fails.
CGameObject* sm_CreateObjectProps(ClassData* cls, ObjectCreateInfo* info, const char* properties);

// The sky's seven words, kept as the server's global state; every client
// is sent STC_GLOBAL_STATE again.
void sm_MarkGlobalStatePending(CServerMgr& server);
