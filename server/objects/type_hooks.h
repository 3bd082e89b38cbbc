// What the server does for an object of each type as it enters and leaves
// the world: a model object is bound to its model (with its child models and
// material names) and unbound again; a world model (or container) is bound
// to the world-model data of its name. A type without a hook needs nothing.
#pragma once

#include "qv_result.h"

class CQVObject;
struct ObjectCreateInfo;

// QV_OK for a type without an init hook.
QVResult sm_RunTypeInit(CQVObject& object, const ObjectCreateInfo& info);
QVResult sm_RunTypeTerm(CQVObject& object);

// se_InitModelObject with the create info's file name, then the create
// info's child models (those that load) and, for each material slot of the
// model up to 16, the create info's material name.
QVResult se_InitModel(CQVObject& object, const ObjectCreateInfo& info);
// Binds the named model. An empty name keeps a model already bound; a name
// that does not load, or an empty one with no model bound, binds the
// engine's "default.Model00p" instead. QV_MISSINGFILE (reported with the
// name) when that does not load either; QV_OUTOFMEMORY when the model
// cannot be bound.
QVResult se_InitModelObject(CQVObject& object, const char* fileName, const ObjectCreateInfo& info);
QVResult se_TermModel(CQVObject& object);

// Binds the world model named by the create info and places the object at
// its position plus its rotation applied to the data's centre. Prints the
// warning and gives QV_MISSINGWORLDMODEL (reported) when the world has no
// such model.
QVResult se_InitWorldModel(CQVObject& object, const ObjectCreateInfo& info);
