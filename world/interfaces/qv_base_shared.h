// The bodies of the client and server interfaces' shared front that do the
// same job on either side. Each takes the side: its name for reports, its
// object manager (to tell live handles from stale ones) and, on the server,
// the change notice that sends what changed to the clients. Main thread only.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "objects/base/object_types.h"
#include "qv_client_server_base.h"

class IWorldSharedBSP;

class CWorldModelObject;
class CWorldTree;
class ObjectMgr;
struct ConsoleState;

// Change bits the front's setters mark on the server, besides the object
// base's (position 2, rotation 4, scale 16, dims 0x4000).
inline constexpr std::uint32_t kChangeAnimation = 0x20;
inline constexpr std::uint32_t kChangeAppearance = 0x40;  // light, colour, shadow detail
inline constexpr std::uint32_t kChangeAttachments = 0x100;
inline constexpr std::uint32_t kChangeRotationNotify = 0x400;
inline constexpr std::uint32_t kChangeFiles = 0x800;
inline constexpr std::uint32_t kChangeUnguaranteed = 0x8000 | 0x80000;

struct BaseSide {
    // "CQVClient" or "CQVServer": reports name "<class>::<operation>".
    const char* className;
    // Null while the side's manager does not exist.
    ObjectMgr* (*objects)();
    // Null on the client.
    void (*markChanged)(CQVObject& object, std::uint32_t bits);
    // Bumped by the side when no manager exists.
    QVResult noManager = QV_NOTINITIALIZED;
};

// The report of the side's operation: "<class>::<operation>".
QVResult base_Report(const BaseSide& side, std::int32_t level, QVResult code, const char* operation,
                     const char* detail = " ");
// QV_OK for a live object of the side; else the code the slot gives a bad
// handle (QV_NOTINITIALIZED without the side's manager, QV_INVALIDPARAMS
// for null or stale), reported at the argument level.
QVResult base_CheckObject(const BaseSide& side, const CQVObject* object, const char* operation);
bool base_IsLive(const BaseSide& side, const CQVObject* object);
void base_MarkChanged(const BaseSide& side, CQVObject& object, std::uint32_t bits);
// Whether every component is a finite number.
bool base_IsFinite(const QVVector& v);
bool base_IsFinite(const QVRotation& r);

// Colour conversions: object colours round, light colours truncate; a NaN
// channel gives 0.
std::uint8_t base_ObjectColourByte(float value);
std::uint8_t base_LightColourByte(float value);
inline constexpr float kByteToColour = 0.003921569f;

// The twelve bodies both sides share outright.
bool base_IntersectSegmentWithObject(const BaseSide& side, CQVObject* object, const SegmentQuery* query,
                                     SegmentQueryResult* result);
std::int32_t base_GetAnimIndex(const BaseSide& side, CQVObject* object, const char* name);
float base_GetConsoleVariableFloat(ConsoleVar* variable);
const char* base_GetConsoleVariableString(ConsoleVar* variable);
QVResult base_HashString(const BaseSide& side, const char* text, std::uint32_t* hash);
QVResult base_CreateMemOutStream(const BaseSide& side, void* buffer, std::uint32_t size, IOutStream** stream);
QVResult base_CreateMemInStream(const BaseSide& side, const void* data, std::uint32_t size, bool copy,
                                IInStream** stream);
QVResult base_CreateChunkOutStream(const BaseSide& side, ChunkHeader** list, IOutStream** stream);
QVResult base_CreateChunkInStream(const BaseSide& side, ChunkHeader* list, IInStream** stream);
QVResult base_FreeChunkList(const BaseSide& side, ChunkHeader* list);
QVResult base_CompressChunkList(const BaseSide& side, ChunkHeader* list, ChunkHeader** out);
QVResult base_DecompressChunkList(const BaseSide& side, ChunkHeader* list, ChunkHeader** out);

// Bodies that differ only in the side's state and change notice.
QVResult base_GetObjectRotation(const BaseSide& side, CQVObject* object, QVRotation* rotation);
QVResult base_GetObjectPos(const BaseSide& side, CQVObject* object, QVVector* position);
QVResult base_GetObjectTransform(const BaseSide& side, CQVObject* object, QVTransform* transform);
QVResult base_GetObjectRigidTransform(const BaseSide& side, CQVObject* object, QVRigidTransform* transform);
QVResult base_GetObjectScale(const BaseSide& side, CQVObject* object, float* scale);
// The answer on success is the side's (the server answers 1).
QVResult base_GetObjectColor(const BaseSide& side, CQVObject* object, float* r, float* g, float* b, float* a,
                             QVResult success);
// Unchanged bytes answer `unchanged` without a notice.
QVResult base_SetObjectColor(const BaseSide& side, CQVObject* object, const float rgba[4], QVResult success,
                             QVResult unchanged);
QVResult base_GetObjectShadowLOD(const BaseSide& side, CQVObject* object, std::uint32_t* value);
QVResult base_SetObjectShadowLOD(const BaseSide& side, CQVObject* object, std::uint32_t value);
QVResult base_DetachObjectStanding(const BaseSide& side, CQVObject* object);
bool base_GetContainerCode(const BaseSide& side, CQVObject* object, std::uint16_t* code);
QVResult base_GetObjectUnguaranteedData(const BaseSide& side, CQVObject* object, std::uint32_t* data);
// 1 for a bad object or node, or when the side refuses.
QVResult base_LinkObjRef(const BaseSide& side, CQVObject* object, CObjectRef* node);

// The light slots 38-58; the setters mark kChangeAppearance.
struct BaseLights {
    static QVResult SetType(const BaseSide& side, CQVObject* light, std::uint32_t type);
    static QVResult GetType(const BaseSide& side, CQVObject* light, std::uint32_t* type);
    static QVResult SetRadius(const BaseSide& side, CQVObject* light, float radius);
    static QVResult GetRadius(const BaseSide& side, CQVObject* light, float* radius);
    static QVResult SetIntensityScale(const BaseSide& side, CQVObject* light, float scale);
    static QVResult GetIntensityScale(const BaseSide& side, CQVObject* light, float* scale);
    static QVResult SetFadeDistance(const BaseSide& side, CQVObject* light, float nearDistance, float farDistance);
    static QVResult SetTexture(const BaseSide& side, CQVObject* light, const char* name, bool attenuation);
    static QVResult GetTexture(const BaseSide& side, CQVObject* light, char* buffer, std::uint32_t size,
                               bool attenuation);
    static QVResult SetColour(const BaseSide& side, CQVObject* light, const QVVector* colour, bool specular);
    static QVResult GetColour(const BaseSide& side, CQVObject* light, QVVector* colour, bool specular);
    static QVResult SetDirectionalDims(const BaseSide& side, CQVObject* light, const QVVector* dims);
    static QVResult GetDirectionalDims(const BaseSide& side, CQVObject* light, QVVector* dims);
    static QVResult SetSpotInfo(const BaseSide& side, CQVObject* light, float first, float second, float third);
    static QVResult GetSpotInfo(const BaseSide& side, CQVObject* light, float* first, float* second, float* third);
    static QVResult SetDetailSettings(const BaseSide& side, CQVObject* light, std::uint32_t a, std::uint32_t b,
                                      std::uint32_t c);
    static QVResult GetDetailSettings(const BaseSide& side, CQVObject* light, std::uint32_t* a, std::uint32_t* b,
                                      std::uint32_t* c);
};

// Console: the printf text (at most 511 characters, "" for a null
// format) with a line end added when it lacks one, into a buffer of
// kBaseConsoleTextSize.
inline constexpr std::uint32_t kBaseConsoleTextChars = 511;
inline constexpr std::uint32_t kBaseConsoleTextSize = kBaseConsoleTextChars + 2;
void base_FormatConsoleText(char (&buffer)[kBaseConsoleTextSize], const char* format, std::va_list args);
// The console variable slots over the side's console; a null console is
// the side's missing manager.
ConsoleVar* base_GetConsoleVariable(ConsoleState* console, const char* name);
QVResult base_SetConsoleVariableFloat(const BaseSide& side, ConsoleState* console, const char* name, float value);
QVResult base_SetConsoleVariableString(const BaseSide& side, ConsoleState* console, const char* name,
                                       const char* text);
// QV_ALREADYEXISTS and QV_NOTFOUND at the failure level.
QVResult base_RegisterConsoleProgram(const BaseSide& side, ConsoleState* console, const char* name,
                                     QVConsoleProgramFn handler, std::uint32_t userValue);
QVResult base_UnregisterConsoleProgram(const BaseSide& side, ConsoleState* console, const char* name);

// Compression through "ICompress.Default": 0, or 1 on failure or null outputs.
QVResult base_GetMaxCompressedSize(std::uint32_t length, std::uint32_t* size);
QVResult base_CompressBuffer(const void* source, std::uint32_t length, void* destination, std::uint32_t capacity,
                             std::uint32_t* written);
QVResult base_DecompressBuffer(const void* source, std::uint32_t length, void* destination,
                               std::uint32_t capacity, std::uint32_t* written);

// A point inside a container: closer to its position than its BSP's
// extent vector is long (no BSP test otherwise), and inside the BSP.
bool base_ContainerHoldsPoint(const CWorldModelObject& container, const QVVector& point);
// The containers of the side's tree that hold the point, at most maximum;
// 0 without a tree, a finite point or room.
std::uint32_t base_GetPointContainers(CWorldTree* tree, const QVVector* point, CQVObject** objects,
                                      std::uint32_t maximum);
// Counts the BSP tests of base_ContainerHoldsPoint, for tests.
std::uint32_t base_ContainerBspTests();

// "a.b.c.d" with each part 0-255 and nothing after; false otherwise.
bool base_ParseDottedAddress(const char* text, std::uint8_t out[4]);
// Slot 83 over the side's shared world: 0 with the entry, 1 for a missing
// entry, another kind, no world or a null output.
QVResult base_GetWorldNameEntry(IWorldSharedBSP* world, std::uint32_t index, std::uint32_t kind, const char** text,
                                std::uint32_t* value);
