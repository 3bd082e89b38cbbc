// Model interfaces of a test client and server: the shared bodies with the
// smallest side slots, so the shared ones run as the game reaches them.
#pragma once

#include "core/base/strings.h"
#include "objects/instances/model_instance.h"
#include "objects/interfaces/qv_model_shared.h"
#include "objects/models/model.h"

// The same overrides serve client and server, whichever shared interface is the base. Each finds
// the model instance behind the object first and answers QV_INVALIDPARAMS when there is none.
template <class Shared>
class TestModelSide : public Shared {
public:
    QVResult UpdateMainTracker(CQVObject* object, float seconds) override {
        CModelInstance* const instance = obj_ModelInstanceOf(object);
        if (!instance) return QV_INVALIDPARAMS;
        // The cast drops the fraction of a millisecond: 0.0125 s advances the animation by 12 ms.
        // Negative seconds must not be passed, as the conversion to unsigned is undefined for
        // them.
        instance->UpdateAnimations(static_cast<std::uint32_t>(seconds * 1000.0f), nullptr);
        return QV_OK;
    }
    QVResult GetModelFilename(CQVObject* object, char* buffer, std::uint32_t size) override {
        CModelInstance* const instance = obj_ModelInstanceOf(object);
        if (!instance || !buffer || size == 0) return QV_INVALIDPARAMS;
        // An instance without a model, or a model without a name, yields an empty string and still
        // counts as success. A zero size was refused above, so there is room for the terminator.
        SafeStrcpy(buffer, instance->GetModel() && instance->GetModel()->name ? instance->GetModel()->name : "", size);
        return QV_OK;
    }
    QVResult GetMaterialFilename(CQVObject* object, std::uint32_t index, char* buffer, std::uint32_t size) override {
        CModelInstance* const instance = obj_ModelInstanceOf(object);
        if (!instance) return QV_INVALIDPARAMS;
        // Index, buffer and size go on unchecked; the instance decides, and its refusal becomes
        // QV_ERROR.
        return instance->GetMaterialFilename(index, buffer, size) ? QV_OK : QV_ERROR;
    }
    QVResult SetMaterialFilename(CQVObject* object, std::uint32_t index, const char* name) override {
        CModelInstance* const instance = obj_ModelInstanceOf(object);
        if (!instance) return QV_INVALIDPARAMS;
        return instance->SetMaterialFilename(index, name) ? QV_OK : QV_ERROR;
    }
};

class TestModelServer final : public TestModelSide<CQVModelShared> {
public:
    const char* GetClassName() const override { return "CQVModelServer"; }
};

class TestModelClient final : public TestModelSide<CQVModelClientShared> {
public:
    const char* GetClassName() const override { return "CQVModelClient"; }
    // Succeeds with a null material for any object and index, so callers must test the pointer and
    // not just the result.
    QVResult GetMaterial(CQVObject*, std::uint32_t, CMaterial** material) override {
        if (!material) return QV_INVALIDPARAMS;
        *material = nullptr;
        return QV_OK;
    }
    // Refuses every call, so materials can be set here only by file name.
    QVResult SetMaterial(CQVObject*, std::uint32_t, CMaterial*) override { return QV_ERROR; }
};
