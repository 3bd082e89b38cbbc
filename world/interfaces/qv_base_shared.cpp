/*
 * Holds the working bodies behind both sides' interface objects. Where the side matters it comes
 * as a BaseSide, which gives the object manager, the class name for reports, the code for a
 * missing manager and an optional change hook. Object calls make sure the object is live in that
 * side's manager before they touch it; light calls do this through AsLight and leave the failure
 * code to BadLight. The setters for colour, shadow LOD and lights write the object first and call
 * base_MarkChanged last, so the hook sees the new values.
 */
#include "world/interfaces/qv_base_shared.h"

#include "world/file/world_shared_bsp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/base/strings.h"
#include "core/console/console_exec.h"
#include "core/console/console_state.h"
#include "core/errors/error_report.h"
#include "files/compress/compress.h"
#include "files/streams/chunk_list.h"
#include "files/streams/streams.h"
#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "objects/instances/model_instance.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "world/bsp/world_model_object.h"
#include "world/query/segment_query.h"
#include "world/tree/world_tree.h"

namespace {

// "<class>::<operation>", cut to fit.
struct OperationName {
    // snprintf ends the text with a null even when it cuts, so at most 95 characters are kept.
    char text[96];
    OperationName(const BaseSide& side, const char* operation) {
        std::snprintf(text, sizeof(text), "%s::%s", side.className, operation);
    }
};

CLightObject* AsLight(const BaseSide& side, CQVObject* object) {
    // The live test must come first, as it guards the type read: GetType is called only on an
    // object the side's manager knows.
    if (!base_IsLive(side, object) || object->GetType() != OBJTYPE_LIGHT) return nullptr;
    return static_cast<CLightObject*>(object);
}

QVResult BadLight(const BaseSide& side, const char* operation) {
    // AsLight gives null for several reasons, and this tells them apart. A side without a manager
    // answers with its own code and no report; a bad object, a wrong type or a bad argument is
    // reported as QV_INVALIDPARAMS.
    if (!side.objects || !side.objects()) return side.noManager;
    return base_Report(side, kReportArgument, QV_INVALIDPARAMS, operation);
}

// The result points into the object, so the getter and the setter can share it. Null means that
// the type keeps no shadow LOD.
std::uint16_t* ShadowLodOf(CQVObject& object) {
    if (object.GetType() == OBJTYPE_MODEL) return &static_cast<CModelInstance&>(object).shadowLod;
    if (object.GetType() == OBJTYPE_WORLDMODEL) return &static_cast<CWorldModelObject&>(object).shadowLod;
    return nullptr;
}

void CopyBounded(const char* text, char* buffer, std::uint32_t size) {
    // Size 0 must be turned away here, as size - 1 below would wrap round to the largest unsigned
    // value.
    if (!buffer || size == 0) return;
    const std::size_t length = std::strlen(text);
    // A size of 8 keeps at most 7 characters and leaves the last place for the null. The caller is
    // not told of a cut.
    const std::size_t kept = length < size - 1 ? length : size - 1;
    std::memcpy(buffer, text, kept);
    buffer[kept] = '\0';
}

}  // namespace

QVResult base_Report(const BaseSide& side, std::int32_t level, QVResult code, const char* operation,
                     const char* detail) {
    // The temporary name lives until the end of this statement, so its text is valid during the
    // call but not after it.
    return sys_ReportError(level, code, OperationName(side, operation).text, detail);
}

bool base_IsLive(const BaseSide& side, const CQVObject* object) {
    // Both the accessor and the manager it returns may be missing; with either gone, no object
    // counts as live.
    if (!object || !side.objects) return false;
    const ObjectMgr* const mgr = side.objects();
    return mgr && mgr->IsLive(object);
}

QVResult base_CheckObject(const BaseSide& side, const CQVObject* object, const char* operation) {
    // The missing manager is told apart first. base_IsLive would also answer false for it, and the
    // caller would get QV_INVALIDPARAMS and a report instead of the side's own code.
    if (!side.objects || !side.objects()) return side.noManager;
    if (base_IsLive(side, object)) return QV_OK;
    return base_Report(side, kReportArgument, QV_INVALIDPARAMS, operation);
}

void base_MarkChanged(const BaseSide& side, CQVObject& object, std::uint32_t bits) {
    // The hook is optional: without one the object still changes, and nothing is notified.
    if (side.markChanged) side.markChanged(object, bits);
}

bool base_IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool base_IsFinite(const QVRotation& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}

std::uint8_t base_ObjectColourByte(float value) {
    // NaN fails every comparison, so it would slip past both clamps and reach the cast to int,
    // which is undefined for it.
    if (std::isnan(value)) return 0;
    // The added half rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128, where
    // base_LightColourByte gives 127.
    float scaled = value * 255.0f + 0.5f;
    if (scaled < 0.0f) scaled = 0.0f;
    // Clamped while still a float, because casting a float too large for an int is undefined. A
    // value of 1.0 gives exactly 255.5, whose whole part is 255.
    if (scaled > 255.5f) scaled = 255.5f;
    const int whole = static_cast<int>(scaled);
    return static_cast<std::uint8_t>(whole > 255 ? 255 : whole);
}

std::uint8_t base_LightColourByte(float value) {
    if (std::isnan(value)) return 0;
    // Cut rather than rounded: 0.999 gives about 254.7 and is stored as 254. Changing this to
    // match the object colours would shift stored light colours by a step.
    float scaled = value * 255.0f;
    if (scaled < 0.0f) scaled = 0.0f;
    if (scaled > 255.0f) scaled = 255.0f;
    return static_cast<std::uint8_t>(scaled);
}

// --- shared outright ------------------------------------------------------------

bool base_IntersectSegmentWithObject(const BaseSide& side, CQVObject* object, const SegmentQuery* query,
                                     SegmentQueryResult* result) {
    if (!query || !result || !base_IsLive(side, object)) return false;
    // NaN or infinite end points are turned away before the query starts, and result is left as it
    // was.
    if (!base_IsFinite(query->from) || !base_IsFinite(query->to)) return false;
    return IntersectSegmentWithObject(*query, *result, object);
}

std::int32_t base_GetAnimIndex(const BaseSide& side, CQVObject* object, const char* name) {
    if (!name || !base_IsLive(side, object)) return -1;
    return FindModelAnimIndex(object, name);
}

// A missing variable reads as 0 here but as null from the string form, so only that form tells it
// from a variable that holds 0.
float base_GetConsoleVariableFloat(ConsoleVar* variable) { return variable ? variable->floatValue : 0.0f; }

const char* base_GetConsoleVariableString(ConsoleVar* variable) { return variable ? variable->value : nullptr; }

QVResult base_HashString(const BaseSide& side, const char* text, std::uint32_t* hash) {
    if (!text || !hash) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "HashString");
    *hash = StrHashNoCase(text);
    return QV_OK;
}

QVResult base_CreateMemOutStream(const BaseSide& side, void* buffer, std::uint32_t size, IOutStream** stream) {
    if (!buffer || !stream) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "CreateMemOutStream");
    *stream = CreateMemOutStream(buffer, size);
    // The stream pointer is written even on failure, when it becomes null, so the caller's earlier
    // value is lost. The three stream makers below do the same.
    return *stream ? QV_OK : QV_ERROR;
}

QVResult base_CreateMemInStream(const BaseSide& side, const void* data, std::uint32_t size, bool copy,
                                IInStream** stream) {
    if (!data || !stream) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "CreateMemInStream");
    *stream = CreateMemInStream(data, size, copy);
    return *stream ? QV_OK : QV_ERROR;
}

QVResult base_CreateChunkOutStream(const BaseSide& side, ChunkHeader** list, IOutStream** stream) {
    if (!list || !stream) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "CreateChunkOutStream");
    *stream = CreateChunkOutStream(list);
    return *stream ? QV_OK : QV_ERROR;
}

QVResult base_CreateChunkInStream(const BaseSide& side, ChunkHeader* list, IInStream** stream) {
    if (!list || !stream) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "CreateChunkInStream");
    *stream = CreateChunkInStream(list);
    return *stream ? QV_OK : QV_ERROR;
}

QVResult base_FreeChunkList(const BaseSide& side, ChunkHeader* list) {
    if (!list) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "FreeChunkList");
    return FreeChunkList(list);
}

QVResult base_CompressChunkList(const BaseSide& side, ChunkHeader* list, ChunkHeader** out) {
    if (!list || !out) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "CompressChunkList");
    // The compressor's code is returned as it is, and likewise for decompression, while the buffer
    // forms near the end turn theirs into QV_OK or QV_ERROR.
    return GetCompress().CompressChunkList(list, out);
}

QVResult base_DecompressChunkList(const BaseSide& side, ChunkHeader* list, ChunkHeader** out) {
    if (!list || !out) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "DecompressChunkList");
    return GetCompress().DecompressChunkList(list, out);
}

// --- per side ------------------------------------------------------------------

QVResult base_GetObjectRotation(const BaseSide& side, CQVObject* object, QVRotation* rotation) {
    // The object is checked before the out pointer, so a missing manager gives the side's own code
    // even when rotation is null too. The getters for position, the transforms and scale keep this
    // order.
    if (const QVResult check = base_CheckObject(side, object, "GetObjectRotation"); check != QV_OK) return check;
    if (!rotation) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectRotation");
    *rotation = object->rotation;
    return QV_OK;
}

QVResult base_GetObjectPos(const BaseSide& side, CQVObject* object, QVVector* position) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectPos"); check != QV_OK) return check;
    if (!position) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectPos");
    *position = object->pos;
    return QV_OK;
}

QVResult base_GetObjectTransform(const BaseSide& side, CQVObject* object, QVTransform* transform) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectTransform"); check != QV_OK) return check;
    if (!transform) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectTransform");
    *transform = QVTransform(object->pos, object->rotation, object->scale);
    return QV_OK;
}

QVResult base_GetObjectRigidTransform(const BaseSide& side, CQVObject* object, QVRigidTransform* transform) {
    // Reported under the full transform's name, as it always was.
    if (const QVResult check = base_CheckObject(side, object, "GetObjectTransform"); check != QV_OK) return check;
    if (!transform) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectTransform");
    *transform = QVRigidTransform(object->pos, object->rotation);
    return QV_OK;
}

QVResult base_GetObjectScale(const BaseSide& side, CQVObject* object, float* scale) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectScale"); check != QV_OK) return check;
    if (!scale) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectScale");
    *scale = object->scale;
    return QV_OK;
}

// The caller supplies the success code, so one body can serve callers that answer a successful
// read differently.
QVResult base_GetObjectColor(const BaseSide& side, CQVObject* object, float* r, float* g, float* b, float* a,
                             QVResult success) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectColor"); check != QV_OK) return check;
    float* const outs[4] = {r, g, b, a};
    for (int i = 0; i < 4; ++i) {
        // Each output is optional: a caller that wants only alpha passes null for the other three.
        if (outs[i]) *outs[i] = static_cast<float>(object->colour[i]) * kByteToColour;
    }
    return success;
}

QVResult base_SetObjectColor(const BaseSide& side, CQVObject* object, const float rgba[4], QVResult success,
                             QVResult unchanged) {
    if (const QVResult check = base_CheckObject(side, object, "SetObjectColor"); check != QV_OK) return check;
    std::uint8_t bytes[4];
    // The comparison is made on bytes, not floats, so colours that round alike count as unchanged.
    // With 128 stored, setting 0.501 gives 127.755 + 0.5, again 128.
    for (int i = 0; i < 4; ++i) bytes[i] = base_ObjectColourByte(rgba[i]);
    // An unchanged colour returns before the mark, so setting the same colour over and over does
    // not notify the side.
    if (std::memcmp(bytes, object->colour, sizeof(bytes)) == 0) return unchanged;
    std::memcpy(object->colour, bytes, sizeof(bytes));
    base_MarkChanged(side, *object, kChangeAppearance);
    return success;
}

QVResult base_GetObjectShadowLOD(const BaseSide& side, CQVObject* object, std::uint32_t* value) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectShadowLOD"); check != QV_OK) return check;
    std::uint16_t* const lod = ShadowLodOf(*object);
    // A type without a shadow LOD and a null output are answered without a report, unlike the bad
    // object above.
    if (!lod || !value) return QV_INVALIDPARAMS;
    *value = *lod;
    return QV_OK;
}

QVResult base_SetObjectShadowLOD(const BaseSide& side, CQVObject* object, std::uint32_t value) {
    if (const QVResult check = base_CheckObject(side, object, "SetObjectShadowLOD"); check != QV_OK) return check;
    // The field is 16 bits wide and keeps only the low bits of value: 65537 is stored as 1.
    std::uint16_t* const lod = ShadowLodOf(*object);
    if (!lod) return QV_INVALIDPARAMS;
    *lod = static_cast<std::uint16_t>(value);
    // Marked on every successful call, even when the value is the same, unlike
    // base_SetObjectColor.
    base_MarkChanged(side, *object, kChangeAppearance);
    return QV_OK;
}

QVResult base_DetachObjectStanding(const BaseSide& side, CQVObject* object) {
    if (const QVResult check = base_CheckObject(side, object, "DetachObjectStanding"); check != QV_OK) return check;
    object->ClearStandingOn();
    return QV_OK;
}

bool base_GetContainerCode(const BaseSide& side, CQVObject* object, std::uint16_t* code) {
    // The type test guards the cast to CContainerObject. On false, code is not written.
    if (!code || !base_IsLive(side, object) || object->GetType() != OBJTYPE_CONTAINER) return false;
    *code = static_cast<CContainerObject*>(object)->containerCode;
    return true;
}

QVResult base_GetObjectUnguaranteedData(const BaseSide& side, CQVObject* object, std::uint32_t* data) {
    if (const QVResult check = base_CheckObject(side, object, "GetObjectUnguaranteedData"); check != QV_OK) {
        return check;
    }
    if (!data) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "GetObjectUnguaranteedData");
    *data = object->unguaranteedData;
    return QV_OK;
}

QVResult base_LinkObjRef(const BaseSide& side, CQVObject* object, CObjectRef* node) {
    if (!node || !base_IsLive(side, object)) return QV_ERROR;
    // Whatever code the node gives for a failure becomes QV_ERROR, so callers see only two answers
    // and nothing is reported.
    return node->SetObject(object) == QV_OK ? QV_OK : QV_ERROR;
}

// --- lights ------------------------------------------------------------------------

QVResult BaseLights::SetType(const BaseSide& side, CQVObject* object, std::uint32_t type) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, "SetLightType");
    // The type is cut to a byte before the light sees it, so 256 arrives as 0.
    light->SetLightType(static_cast<std::uint8_t>(type));
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetType(const BaseSide& side, CQVObject* object, std::uint32_t* type) {
    CLightObject* const light = AsLight(side, object);
    // A null output takes the same path as a bad light, so both are reported as QV_INVALIDPARAMS
    // under this operation's name. The other light getters treat their value pointers alike.
    if (!light || !type) return BadLight(side, "GetLightType");
    *type = light->lightType;
    return QV_OK;
}

QVResult BaseLights::SetRadius(const BaseSide& side, CQVObject* object, float radius) {
    CLightObject* const light = AsLight(side, object);
    // A NaN or infinite radius is reported like a bad light, and the light keeps its old radius.
    if (!light || !std::isfinite(radius)) return BadLight(side, "SetLightRadius");
    light->SetLightRadius(radius);
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetRadius(const BaseSide& side, CQVObject* object, float* radius) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !radius) return BadLight(side, "GetLightRadius");
    *radius = light->lightRadius;
    return QV_OK;
}

QVResult BaseLights::SetIntensityScale(const BaseSide& side, CQVObject* object, float scale) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, "SetLightIntensityScale");
    // Not above 0 (NaN included) is off.
    light->intensityScale = scale > 0.0f ? scale : 0.0f;
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetIntensityScale(const BaseSide& side, CQVObject* object, float* scale) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !scale) return BadLight(side, "GetLightIntensityScale");
    *scale = light->intensityScale;
    return QV_OK;
}

QVResult BaseLights::SetFadeDistance(const BaseSide& side, CQVObject* object, float nearDistance,
                                     float farDistance) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, "SetLightFadeDistance");
    light->fadeDistances[0] = nearDistance;
    light->fadeDistances[1] = farDistance;
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::SetTexture(const BaseSide& side, CQVObject* object, const char* name, bool attenuation) {
    CLightObject* const light = AsLight(side, object);
    // The operation name follows the flag, so the report names the slot that was called and not
    // this shared body.
    if (!light) return BadLight(side, attenuation ? "SetLightAttenuationTexture" : "SetLightTexture");
    if (attenuation) {
        light->SetAttenuationTexture(name);
    } else {
        light->SetLightTexture(name);
    }
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetTexture(const BaseSide& side, CQVObject* object, char* buffer, std::uint32_t size,
                                bool attenuation) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, attenuation ? "GetLightAttenuationTexture" : "GetLightTexture");
    // A null buffer or a size of 0 copies nothing and still answers QV_OK. A name longer than the
    // buffer is cut, also with QV_OK.
    CopyBounded(attenuation ? light->GetAttenuationTexture() : light->GetLightTexture(), buffer, size);
    return QV_OK;
}

QVResult BaseLights::SetColour(const BaseSide& side, CQVObject* object, const QVVector* colour, bool specular) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !colour) return BadLight(side, specular ? "SetLightSpecularColor" : "SetLightTranslucentColor");
    // Points into the light itself, at one of its two colours, so the lines below write the chosen
    // colour in place.
    std::uint8_t* const bytes = specular ? light->specularColour : light->translucentColour;
    // The light conversion cuts instead of rounding, so 0.5 is stored as 127, and values outside 0
    // to 1 are clamped.
    bytes[0] = base_LightColourByte(colour->x);
    bytes[1] = base_LightColourByte(colour->y);
    bytes[2] = base_LightColourByte(colour->z);
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetColour(const BaseSide& side, CQVObject* object, QVVector* colour, bool specular) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !colour) return BadLight(side, specular ? "GetLightSpecularColor" : "GetLightTranslucentColor");
    // Stored bytes are scaled back by kByteToColour. As storing cuts downwards, a value read back
    // can be a little lower than the one set.
    const std::uint8_t* const bytes = specular ? light->specularColour : light->translucentColour;
    *colour = QVVector(bytes[0] * kByteToColour, bytes[1] * kByteToColour, bytes[2] * kByteToColour);
    return QV_OK;
}

QVResult BaseLights::SetDirectionalDims(const BaseSide& side, CQVObject* object, const QVVector* dims) {
    CLightObject* const light = AsLight(side, object);
    // The null test must stay ahead of the finite test, which reads through the pointer.
    if (!light || !dims || !base_IsFinite(*dims)) return BadLight(side, "SetLightDirectionalDims");
    light->SetDirectionalDims(*dims);
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetDirectionalDims(const BaseSide& side, CQVObject* object, QVVector* dims) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !dims) return BadLight(side, "GetLightDirectionalDims");
    *dims = light->directionalDims;
    return QV_OK;
}

QVResult BaseLights::SetSpotInfo(const BaseSide& side, CQVObject* object, float first, float second, float third) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, "SetLightSpotInfo");
    light->spotAngleX = first;
    light->spotAngleY = second;
    // The third value goes in through a setter, yet GetSpotInfo reads the spotThird field, so what
    // comes back is whatever the setter left there.
    light->SetSpotThirdValue(third);
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetSpotInfo(const BaseSide& side, CQVObject* object, float* first, float* second,
                                 float* third) {
    CLightObject* const light = AsLight(side, object);
    // All three outputs are required, unlike base_GetObjectColor, where a null output is skipped.
    if (!light || !first || !second || !third) return BadLight(side, "GetLightSpotInfo");
    *first = light->spotAngleX;
    *second = light->spotAngleY;
    *third = light->spotThird;
    return QV_OK;
}

QVResult BaseLights::SetDetailSettings(const BaseSide& side, CQVObject* object, std::uint32_t a, std::uint32_t b,
                                       std::uint32_t c) {
    CLightObject* const light = AsLight(side, object);
    if (!light) return BadLight(side, "SetLightDetailSettings");
    // Only the low byte of each setting is kept: 300 is stored as 44.
    light->detailSettings[0] = static_cast<std::uint8_t>(a);
    light->detailSettings[1] = static_cast<std::uint8_t>(b);
    light->detailSettings[2] = static_cast<std::uint8_t>(c);
    base_MarkChanged(side, *light, kChangeAppearance);
    return QV_OK;
}

QVResult BaseLights::GetDetailSettings(const BaseSide& side, CQVObject* object, std::uint32_t* a,
                                       std::uint32_t* b, std::uint32_t* c) {
    CLightObject* const light = AsLight(side, object);
    if (!light || !a || !b || !c) return BadLight(side, "GetLightDetailSettings");
    *a = light->detailSettings[0];
    *b = light->detailSettings[1];
    *c = light->detailSettings[2];
    return QV_OK;
}

// --- console -----------------------------------------------------------------------

void base_FormatConsoleText(char (&buffer)[kBaseConsoleTextSize], const char* format, std::va_list args) {
    // Emptied first, so a null format yields a lone newline instead of whatever the buffer held.
    buffer[0] = '\0';
    if (format) {
        // vsnprintf writes at most kBaseConsoleTextChars characters and a null. A newline may
        // still be added below, so kBaseConsoleTextSize must be at least kBaseConsoleTextChars +
        // 2. Longer text is cut.
        const int written = std::vsnprintf(buffer, kBaseConsoleTextChars + 1, format, args);
        // A negative result is a formatting error, after which the buffer's contents cannot be
        // relied on.
        if (written < 0) buffer[0] = '\0';
    }
    const std::size_t length = std::strlen(buffer);
    // The empty test comes first, because length - 1 would wrap for an empty text. The text ends
    // up with a newline either way, and one that already has it gets no second.
    if (length == 0 || buffer[length - 1] != '\n') {
        buffer[length] = '\n';
        buffer[length + 1] = '\0';
    }
}

ConsoleVar* base_GetConsoleVariable(ConsoleState* console, const char* name) {
    if (!console || !name) return nullptr;
    return con_FindVar(console, name);
}

QVResult base_SetConsoleVariableFloat(const BaseSide& side, ConsoleState* console, const char* name, float value) {
    // Without a console the side's noManager code is the answer. A null name is refused without a
    // report here and in the string form, while the two program calls below report it.
    if (!console) return side.noManager;
    if (!name) return QV_INVALIDPARAMS;
    con_SetVarFloat(console, name, value);
    return QV_OK;
}

QVResult base_SetConsoleVariableString(const BaseSide& side, ConsoleState* console, const char* name,
                                       const char* text) {
    if (!console) return side.noManager;
    if (!name || !text) return QV_INVALIDPARAMS;
    con_SetVarString(console, name, text);
    return QV_OK;
}

QVResult base_RegisterConsoleProgram(const BaseSide& side, ConsoleState* console, const char* name,
                                     QVConsoleProgramFn handler, std::uint32_t userValue) {
    if (!console) return side.noManager;
    if (!name || !handler) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "RegisterConsoleProgram");
    // A name can be registered only once: a second handler is refused and reported with the name,
    // and the first stays in place.
    if (con_FindProgram(console, name)) {
        return base_Report(side, kReportFailure, QV_ALREADYEXISTS, "RegisterConsoleProgram", name);
    }
    if (!con_AddProgram(console, name, handler, userValue)) return QV_OUTOFMEMORY;
    return QV_OK;
}

QVResult base_UnregisterConsoleProgram(const BaseSide& side, ConsoleState* console, const char* name) {
    if (!console) return side.noManager;
    if (!name) return base_Report(side, kReportArgument, QV_INVALIDPARAMS, "UnregisterConsoleProgram");
    bool removed = false;
    // Removes each program found under the name, not just the first. The loop ends only because a
    // removed program is no longer found.
    while (ConsoleProgram* const program = con_FindProgram(console, name)) {
        con_RemoveProgram(console, program);
        removed = true;
    }
    // The flag tells a name that was never registered from one whose programs have just been
    // removed.
    if (!removed) return base_Report(side, kReportFailure, QV_NOTFOUND, "UnregisterConsoleProgram", name);
    return QV_OK;
}

// --- compression ---------------------------------------------------------------------

QVResult base_GetMaxCompressedSize(std::uint32_t length, std::uint32_t* size) {
    if (!size) return QV_ERROR;
    return GetCompress().CompressBound(length, size) ? QV_OK : QV_ERROR;
}

QVResult base_CompressBuffer(const void* source, std::uint32_t length, void* destination, std::uint32_t capacity,
                             std::uint32_t* written) {
    if (!source || !destination || !written) return QV_ERROR;
    // The written length is left to the compressor, so read it only after QV_OK.
    return GetCompress().CompressBuffer(source, length, destination, capacity, written) ? QV_OK : QV_ERROR;
}

QVResult base_DecompressBuffer(const void* source, std::uint32_t length, void* destination,
                               std::uint32_t capacity, std::uint32_t* written) {
    if (!source || !destination || !written) return QV_ERROR;
    return GetCompress().UncompressBuffer(source, length, destination, capacity, written) ? QV_OK : QV_ERROR;
}

namespace {
// Counts the tests that got past the cheap distance check to the BSP itself, and is not reset
// here, so compare two readings to measure a stretch of work.
std::uint32_t g_containerBspTests = 0;
}  // namespace

bool base_ContainerHoldsPoint(const CWorldModelObject& container, const QVVector& point) {
    if (!container.bsp) return false;
    // The length of the half extents is the radius of a sphere about pos that holds the box
    // however it is turned. Half extents of 3, 4 and 12 give a reach of 13.
    const float reach = container.bsp->GetHalfExtents().Mag();
    // Compares squares to spare a square root. With a reach of 13, a squared distance of 169 or
    // more is turned away without walking the BSP.
    if ((point - container.pos).MagSqr() >= reach * reach) return false;
    ++g_containerBspTests;
    // The BSP is in the container's own space, so the world point must go through worldToObject
    // first.
    return !IsPointOutsideSolid(container.bsp->root, container.worldToObject.Apply(point));
}

std::uint32_t base_ContainerBspTests() { return g_containerBspTests; }

bool base_ParseDottedAddress(const char* text, std::uint8_t out[4]) {
    if (!text) return false;
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            // A dot is needed before each part but the first, so too few parts fail here: 1.2.3
            // ends where the third dot should be.
            if (*p != '.') return false;
            ++p;
        }
        // At least one digit must follow, which turns away empty parts, as in 1..2, as well as
        // signs and blanks.
        if (*p < '0' || *p > '9') return false;
        unsigned value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + static_cast<unsigned>(*p - '0');
            // Tested after each digit, so value cannot overflow. 256 fails at its third digit, and
            // 0001 fails at its fourth although its value is small; 007 passes as decimal 7.
            if (++digits > 3 || value > 255) return false;
            ++p;
        }
        // Parts are written as they are read, so a later failure leaves out partly changed. Use it
        // only on true.
        out[part] = static_cast<std::uint8_t>(value);
    }
    // Text left after the fourth number fails, even a trailing dot or space.
    return *p == '\0';
}

std::uint32_t base_GetPointContainers(CWorldTree* tree, const QVVector* point, CQVObject** objects,
                                      std::uint32_t maximum) {
    // A maximum of 0 or a point that is not finite gives 0, and objects is not written.
    if (!tree || !point || !objects || maximum == 0 || !base_IsFinite(*point)) return 0;
    // The callback captures nothing and gets its state through a user pointer, so all it needs is
    // packed in here. The struct lives on the stack, so the search must finish before this
    // function returns.
    struct Walk {
        QVVector point;
        CQVObject** objects;
        std::uint32_t maximum;
        std::uint32_t count;
    } walk{*point, objects, maximum, 0};
    tree->FindObjectsAtPoint(
        *point,
        [](CQVObject& object, void* user) {
            Walk& w = *static_cast<Walk*>(user);
            // The callback returns nothing and so has no way to stop the search; once the array is
            // full, further objects are skipped. These cheap tests also come first to spare the
            // BSP test.
            if (object.GetType() != OBJTYPE_CONTAINER || w.count >= w.maximum) return;
            // The tree only offers candidates. A container is kept when the point is inside its
            // solid, not merely near it.
            if (!base_ContainerHoldsPoint(static_cast<CWorldModelObject&>(object), w.point)) return;
            w.objects[w.count++] = &object;
        },
        &walk);
    // A result equal to maximum may mean that more containers held the point than the array could
    // take.
    return walk.count;
}

QVResult base_GetWorldNameEntry(IWorldSharedBSP* world, std::uint32_t index, std::uint32_t kind, const char** text,
                                std::uint32_t* value) {
    if (!world || !text || !value) return QV_ERROR;
    // Locals take the answer first, so the caller's text and value change only on success. The
    // text belongs to the world's string table and must not be used after that world is released.
    const char* name = nullptr;
    std::uint32_t found = 0;
    if (!world->GetStringTableEntry(index, kind, name, found)) return QV_ERROR;
    *text = name;
    *value = found;
    return QV_OK;
}
