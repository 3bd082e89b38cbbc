// The extra work of each client object type when an object is created and
// when it is removed: binding a Model's model (with its fallback, child
// models, box and visibility pad), binding a WorldModel's or Container's
// world model, taking a Light's two texture references from the renderer.
// Main thread only.
#pragma once

#include "objects/models/model_db.h"
#include "qv_object_create_info.h"
#include "qv_result.h"

class CQVObject;
class CLightObject;
class CModelInstance;

// The type's init hook; 0 for a type that has none.
QVResult CallObjectInitHook(CQVObject& object, const ObjectCreateInfo& info);
// The type's term hook; 0.
QVResult CallObjectTermHook(CQVObject& object);

// Binds the model the create info names (the bound one stays when its file
// name is the same, any letter case), then its child models. A model that
// does not load gives way to the engine's "default.Model00p", bound without
// children; 1 when that does not load either.
QVResult ModelExtraInit(CQVObject& object, const ObjectCreateInfo& info);
// Binds the shared world's world model named by the create info's file
// name; 23 (QV_MISSINGWORLDMODEL, reported with the name) when there is none.
QVResult WorldModelExtraInit(CQVObject& object, const ObjectCreateInfo& info);

// A model's box follows its main tracker's current animation times the
// object's scale (unless the box comes from the server: client flag 0x4 or
// flags2 0x10), and its visibility radius takes that animation's pad.
void cl_FollowModelBox(CModelInstance& instance);

// The renderer reads the light's texture and attenuation texture again from
// its names, into the references its creation took.
void cl_ReloadLightTextures(CLightObject& light);
