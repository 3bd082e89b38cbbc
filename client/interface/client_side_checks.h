// The handle checks of the client's common, model and physics interfaces:
// a handle the game passes counts only while it names a live client object
// (or, for attachments, a record its parent still holds). Main thread only.
#pragma once

#include <cstdint>

#include "qv_result.h"

class CModelInstance;
class CQVObject;
struct CAttachment;
struct MoveContext;

bool cl_IsLiveObject(const CQVObject* object);
// The object while it is a live client object; else null.
CQVObject* cl_LiveObject(CQVObject* object);
// The same, for a live Model object.
CModelInstance* cl_LiveModel(CQVObject* object);
// The parent and child of an attachment its parent still holds; false for
// a record no live client object holds, or a child that is gone.
bool cl_AttachmentObjects(const CAttachment* attachment, CQVObject** parent, CQVObject** child);
// The client's move context for the object; false without a client
// manager or a loaded client world.
bool cl_MakeMoveContext(CQVObject& object, MoveContext& context);
