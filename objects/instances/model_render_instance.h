// The renderer's per-instance object of a client model instance, made by
// the renderer's call-back when the instance binds a model and owned by the
// instance.
#pragma once

#include "core/memory/owned.h"

class CModel;
class CModelInstance;

class IModelRenderInstance {
public:
    virtual ~IModelRenderInstance() = default;
};

// Null until a renderer installs one: client instances then have none.
using ModelRenderInstanceMaker = QVOwned<IModelRenderInstance> (*)(CModel& model, CModelInstance& instance);
void model_SetRenderInstanceMaker(ModelRenderInstanceMaker maker);
ModelRenderInstanceMaker model_GetRenderInstanceMaker();
