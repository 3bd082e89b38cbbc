// What the renderer keeps of a model: read from the rest of the model file
// by the renderer's callback, owned by the model.
#pragma once

#include <cstdint>

#include "core/memory/owned.h"
#include "qv_stream.h"

class CModel;

class IModelRenderData {
public:
    virtual ~IModelRenderData() = default;
    virtual std::uint32_t GetMemorySize() const = 0;
};

// The renderer's reader of the render data: the stream stands after the
// pieces. A null result is accepted (the model has no render data).
using ModelRenderDataReader = QVOwned<IModelRenderData> (*)(IInStream& stream, CModel& model);
// Null until a renderer installs one: the tail is then left unread.
void model_SetRenderDataReader(ModelRenderDataReader reader);
ModelRenderDataReader model_GetRenderDataReader();
