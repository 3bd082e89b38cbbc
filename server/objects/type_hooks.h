// What the server does for an object of each type as it enters and leaves
// the world: a world model (or container) is bound to the world-model data
// of its name. A type without a hook needs nothing.
#pragma once

#include "qv_result.h"

class CQVObject;
struct ObjectCreateInfo;

// QV_OK for a type without an init hook.
QVResult sm_RunTypeInit(CQVObject& object, const ObjectCreateInfo& info);
QVResult sm_RunTypeTerm(CQVObject& object);

// Binds the world model named by the create info and places the object at
// its position plus its rotation applied to the data's centre. Prints the
// warning and gives QV_MISSINGWORLDMODEL (reported) when the world has no
// such model.
QVResult se_InitWorldModel(CQVObject& object, const ObjectCreateInfo& info);
