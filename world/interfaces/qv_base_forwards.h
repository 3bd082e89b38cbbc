// The slots of the shared front whose bodies are the same on either side
// but for the side itself: both interface objects take them from here, so
// each forward exists once.
#pragma once

#include "qv_model.h"
#include "world/interfaces/qv_base_shared.h"

// Slots forward to a base_ function or a BaseLights member, which does the checking and the work,
// and pass the side's descriptor where the callee takes one. The side is a function fixed at
// compile time and called on each use, so the object stores no pointer to its descriptor. The
// main-tracker slots differ: they go through the GetModelInterface of Interface itself.
template <class Interface, const BaseSide& (*side)()>
class TBaseForwards : public Interface {
public:
    // A null or dead object is turned away in the callee, which also knows the name to report it
    // under, so the object getters here add no checks.
    QVResult GetObjectRotation(CQVObject* o, QVRotation* r) override { return base_GetObjectRotation(side(), o, r); }
    QVResult GetObjectPos(CQVObject* o, QVVector* p) override { return base_GetObjectPos(side(), o, p); }
    QVResult GetObjectTransform(CQVObject* o, QVTransform* t) override {
        return base_GetObjectTransform(side(), o, t);
    }
    QVResult GetObjectRigidTransform(CQVObject* o, QVRigidTransform* t) override {
        return base_GetObjectRigidTransform(side(), o, t);
    }
    QVResult GetObjectScale(CQVObject* o, float* s) override { return base_GetObjectScale(side(), o, s); }
    QVResult GetObjectShadowLOD(CQVObject* o, std::uint32_t* v) override {
        return base_GetObjectShadowLOD(side(), o, v);
    }
    QVResult SetObjectShadowLOD(CQVObject* o, std::uint32_t v) override {
        return base_SetObjectShadowLOD(side(), o, v);
    }
    QVResult DetachObjectStanding(CQVObject* o) override { return base_DetachObjectStanding(side(), o); }
    bool IntersectSegmentWithObject(CQVObject* o, const SegmentQuery* q, SegmentQueryResult* r) override {
        return base_IntersectSegmentWithObject(side(), o, q, r);
    }
    std::int32_t GetAnimIndex(CQVObject* o, const char* name) override { return base_GetAnimIndex(side(), o, name); }
    // The main tracker through the side's own model interface (slot 9).
    std::int32_t GetModelAnimation(CQVObject* o) override {
        // The this-> is required: Interface is a template parameter, and an unqualified name would
        // not be looked up in it.
        IQVModel* const model = this->GetModelInterface();
        ModelAnimHandle anim = 0;
        // Every failure gives -1, whether the model interface is missing, the object is not live
        // or the query below fails, and this slot reports none of them.
        if (!model || !base_IsLive(side(), o)) return -1;
        if (model->GetCurAnim(o, kMainTrackerId, &anim) != QV_OK) return -1;
        return static_cast<std::int32_t>(anim);
    }
    QVResult SetModelLooping(CQVObject* o, bool loop) override {
        // Unlike the three getters around it, this setter reports a bad object. The check comes
        // before the model interface is fetched, so a dead object is reported even on a side that
        // has no model interface.
        const QVResult code = base_CheckObject(side(), o, "SetModelLooping");
        if (code != QV_OK) return code;
        IQVModel* const model = this->GetModelInterface();
        return model ? model->SetLooping(o, kMainTrackerId, loop) : QV_NOTINITIALIZED;
    }
    bool GetModelLooping(CQVObject* o) override {
        IQVModel* const model = this->GetModelInterface();
        // An error code from GetLooping is not QV_YES, so a failed query and a model that does not
        // loop both read false.
        return model && base_IsLive(side(), o) && model->GetLooping(o, kMainTrackerId) == QV_YES;
    }
    std::uint32_t GetModelPlaybackState(CQVObject* o) override {
        IQVModel* const model = this->GetModelInterface();
        std::uint32_t flags = 0;
        if (!model || !base_IsLive(side(), o)) return 0;
        // The flags are passed on only with QV_OK, so 0 means either no flags or a failed query.
        return model->GetPlaybackState(o, kMainTrackerId, &flags) == QV_OK ? flags : 0;
    }

    // The light slots need the side twice: to check the object against that side's manager, and,
    // in the setters, to mark the change for that side.
    QVResult SetLightType(CQVObject* l, std::uint32_t t) override { return BaseLights::SetType(side(), l, t); }
    QVResult GetLightType(CQVObject* l, std::uint32_t* t) override { return BaseLights::GetType(side(), l, t); }
    QVResult SetLightRadius(CQVObject* l, float r) override { return BaseLights::SetRadius(side(), l, r); }
    QVResult GetLightRadius(CQVObject* l, float* r) override { return BaseLights::GetRadius(side(), l, r); }
    QVResult SetLightIntensityScale(CQVObject* l, float s) override {
        return BaseLights::SetIntensityScale(side(), l, s);
    }
    QVResult GetLightIntensityScale(CQVObject* l, float* s) override {
        return BaseLights::GetIntensityScale(side(), l, s);
    }
    QVResult SetLightFadeDistance(CQVObject* l, float n, float f) override {
        return BaseLights::SetFadeDistance(side(), l, n, f);
    }
    // The last argument picks the texture, false for the light's own and true for the attenuation
    // one, so one pair of functions serves four slots.
    QVResult SetLightTexture(CQVObject* l, const char* name) override {
        return BaseLights::SetTexture(side(), l, name, false);
    }
    QVResult GetLightTexture(CQVObject* l, char* buffer, std::uint32_t size) override {
        return BaseLights::GetTexture(side(), l, buffer, size, false);
    }
    QVResult SetLightAttenuationTexture(CQVObject* l, const char* name) override {
        return BaseLights::SetTexture(side(), l, name, true);
    }
    QVResult GetLightAttenuationTexture(CQVObject* l, char* buffer, std::uint32_t size) override {
        return BaseLights::GetTexture(side(), l, buffer, size, true);
    }
    // The last argument picks the colour, false for translucent and true for specular. Each
    // component is stored as one byte.
    QVResult SetLightTranslucentColor(CQVObject* l, const QVVector* c) override {
        return BaseLights::SetColour(side(), l, c, false);
    }
    QVResult GetLightTranslucentColor(CQVObject* l, QVVector* c) override {
        return BaseLights::GetColour(side(), l, c, false);
    }
    QVResult SetLightSpecularColor(CQVObject* l, const QVVector* c) override {
        return BaseLights::SetColour(side(), l, c, true);
    }
    // The colour is rebuilt from the stored bytes, so it can differ slightly from the one that was
    // set.
    QVResult GetLightSpecularColor(CQVObject* l, QVVector* c) override {
        return BaseLights::GetColour(side(), l, c, true);
    }
    QVResult SetLightDirectionalDims(CQVObject* l, const QVVector* d) override {
        return BaseLights::SetDirectionalDims(side(), l, d);
    }
    QVResult GetLightDirectionalDims(CQVObject* l, QVVector* d) override {
        return BaseLights::GetDirectionalDims(side(), l, d);
    }
    QVResult SetLightSpotInfo(CQVObject* l, float a, float b, float c) override {
        return BaseLights::SetSpotInfo(side(), l, a, b, c);
    }
    QVResult GetLightSpotInfo(CQVObject* l, float* a, float* b, float* c) override {
        return BaseLights::GetSpotInfo(side(), l, a, b, c);
    }
    // Each setting is kept as a byte, so 255 reads back as 255 but 256 reads back as 0.
    QVResult SetLightDetailSettings(CQVObject* l, std::uint32_t a, std::uint32_t b, std::uint32_t c) override {
        return BaseLights::SetDetailSettings(side(), l, a, b, c);
    }
    QVResult GetLightDetailSettings(CQVObject* l, std::uint32_t* a, std::uint32_t* b, std::uint32_t* c) override {
        return BaseLights::GetDetailSettings(side(), l, a, b, c);
    }

    float GetConsoleVariableFloat(ConsoleVar* variable) override { return base_GetConsoleVariableFloat(variable); }
    const char* GetConsoleVariableString(ConsoleVar* variable) override {
        return base_GetConsoleVariableString(variable);
    }
    // Answers false for a bad object or one that is not a container, with no report.
    bool GetContainerCode(CQVObject* o, std::uint16_t* code) override { return base_GetContainerCode(side(), o, code); }
    QVResult GetObjectUnguaranteedData(CQVObject* o, std::uint32_t* data) override {
        return base_GetObjectUnguaranteedData(side(), o, data);
    }
    QVResult HashString(const char* text, std::uint32_t* hash) override { return base_HashString(side(), text, hash); }
    QVResult LinkObjRef(CQVObject* o, CObjectRef* node) override { return base_LinkObjRef(side(), o, node); }

    // The third parameter has no name because the slot's signature carries it but the shared body
    // does not take it.
    QVResult CreateMemOutStream(void* buffer, std::uint32_t size, std::uint32_t, IOutStream** stream) override {
        return base_CreateMemOutStream(side(), buffer, size, stream);
    }
    QVResult CreateMemInStream(const void* data, std::uint32_t size, bool copy, IInStream** stream) override {
        return base_CreateMemInStream(side(), data, size, copy, stream);
    }
    QVResult CreateChunkOutStream(ChunkHeader** list, IOutStream** stream) override {
        return base_CreateChunkOutStream(side(), list, stream);
    }
    QVResult CreateChunkInStream(ChunkHeader* list, IInStream** stream) override {
        return base_CreateChunkInStream(side(), list, stream);
    }
    QVResult FreeChunkList(ChunkHeader* list) override { return base_FreeChunkList(side(), list); }
    QVResult CompressChunkList(ChunkHeader* list, ChunkHeader** out) override {
        return base_CompressChunkList(side(), list, out);
    }
    QVResult DecompressChunkList(ChunkHeader* list, ChunkHeader** out) override {
        return base_DecompressChunkList(side(), list, out);
    }
    // This slot and the two buffer slots below pass no side, so a bad argument gives QV_ERROR
    // without a report, where the chunk-list slots above report theirs.
    QVResult GetMaxCompressedSize(std::uint32_t length, std::uint32_t* size) override {
        return base_GetMaxCompressedSize(length, size);
    }
    // s and n are the source and its length, d and c the destination and its capacity, and w
    // receives the length written. DecompressBuffer keeps the same order.
    QVResult CompressBuffer(const void* s, std::uint32_t n, void* d, std::uint32_t c, std::uint32_t* w) override {
        return base_CompressBuffer(s, n, d, c, w);
    }
    QVResult DecompressBuffer(const void* s, std::uint32_t n, void* d, std::uint32_t c, std::uint32_t* w) override {
        return base_DecompressBuffer(s, n, d, c, w);
    }

protected:
    // Protected, so outside code cannot delete a side's interface object through this type.
    ~TBaseForwards() = default;
};
