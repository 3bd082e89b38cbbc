// The front the client and server interfaces share: the first 95 operations
// of IQVClient and IQVServer, in one order, so that game code that runs on
// both sides (movement, lights, console, streams, compression) calls them
// through either interface.
//
// Object handles are the side's engine objects. A handle that is null, or
// that is not a live object of the interface's side, is refused with the
// operation's null answer and changes nothing. Messages follow the reference
// rule of qv_message.h: the interface holds its own reference for the call.
#pragma once

#include <cstdint>

#include "qv_math_rotation.h"
#include "qv_math_transform.h"
#include "qv_math_vector.h"
#include "qv_object_ref.h"
#include "qv_registry.h"
#include "qv_result.h"
#include "qv_segment_query.h"

class CQVObject;
class IInStream;
class IOutStream;
class IQVCommon;
class IQVFileMgr;
class IQVLoadingProgress;
class IQVMessageReader;
class IQVModel;
class IQVPhysics;
class IQVPhysicsSim;
class IQVResourceMgr;
class IQVSoundMgr;
class IQVTimer;
struct ChunkHeader;
// A console variable of the side's console; opaque to the game.
struct ConsoleVar;

// A console program: the words of the command line that named it.
using QVConsoleProgramFn = void (*)(int argc, char** argv);

class IQVClientServerBase : public IQVInterface {
public:
    // 0: GetClassName, "CQVClient" or "CQVServer".
    virtual IQVCommon* GetCommon() = 0;                    // 1
    virtual IQVPhysics* GetPhysics() = 0;                  // 2
    virtual IQVPhysicsSim* GetPhysicsSim() = 0;            // 3
    virtual IQVResourceMgr* GetResourceMgr() = 0;          // 4
    virtual IQVSoundMgr* GetSoundMgr() = 0;                // 5
    virtual IQVFileMgr* GetFileMgr() = 0;                  // 6
    virtual IQVLoadingProgress* GetLoadingProgress() = 0;  // 7
    virtual IQVTimer* GetTimer() = 0;                      // 8
    virtual IQVModel* GetModelInterface() = 0;             // 9

    // --- datagrams and pings -------------------------------------------------
    // A numeric "a.b.c.d" address that is the peer of a connection goes over
    // it; anything else as an unconnected datagram.
    virtual QVResult SendTo(IQVMessageReader* message, const char* address, std::uint32_t port) = 0;  // 10
    virtual QVResult StartPing(const char* address, std::uint32_t port, std::uint32_t* pingId) = 0;  // 11
    virtual QVResult GetPingStatus(std::uint32_t pingId, std::uint32_t* status, std::uint32_t* latency) = 0;  // 12
    virtual QVResult RemovePing(std::uint32_t pingId) = 0;  // 13

    // --- transforms -------------------------------------------------------------
    virtual CQVObject* GetMainWorldModel() = 0;                                          // 14
    virtual QVResult GetObjectRotation(CQVObject* object, QVRotation* rotation) = 0;     // 15
    virtual QVResult SetObjectRotation(CQVObject* object, const QVRotation* rotation) = 0;  // 16
    virtual QVResult GetObjectPos(CQVObject* object, QVVector* position) = 0;            // 17
    virtual QVResult SetObjectPos(CQVObject* object, const QVVector* position) = 0;      // 18
    virtual QVResult ForceCurrentObjectPos(CQVObject* object) = 0;                       // 19
    virtual QVResult GetObjectTransform(CQVObject* object, QVTransform* transform) = 0;  // 20
    virtual QVResult GetObjectRigidTransform(CQVObject* object, QVRigidTransform* transform) = 0;  // 21
    virtual QVResult SetObjectTransform(CQVObject* object, const QVTransform* transform) = 0;       // 22
    virtual QVResult SetObjectRigidTransform(CQVObject* object, const QVRigidTransform* transform) = 0;  // 23
    virtual QVResult GetObjectScale(CQVObject* object, float* scale) = 0;  // 24
    virtual QVResult SetObjectScale(CQVObject* object, float scale) = 0;   // 25
    // Each out pointer may be null.
    virtual QVResult GetObjectColor(CQVObject* object, float* r, float* g, float* b, float* a) = 0;  // 26
    virtual QVResult SetObjectColor(CQVObject* object, float r, float g, float b, float a) = 0;      // 27
    // Models and world models only.
    virtual QVResult GetObjectShadowLOD(CQVObject* object, std::uint32_t* value) = 0;  // 28
    virtual QVResult SetObjectShadowLOD(CQVObject* object, std::uint32_t value) = 0;   // 29
    virtual QVResult DetachObjectStanding(CQVObject* object) = 0;                     // 30

    // --- queries and animation ---------------------------------------------------
    virtual bool IntersectSegment(const SegmentQuery* query, SegmentQueryResult* result) = 0;  // 31
    virtual bool IntersectSegmentWithObject(CQVObject* object, const SegmentQuery* query,
                                            SegmentQueryResult* result) = 0;  // 32
    // -1 for none.
    virtual std::int32_t GetAnimIndex(CQVObject* object, const char* name) = 0;   // 33
    virtual std::int32_t GetModelAnimation(CQVObject* object) = 0;                // 34
    virtual QVResult SetModelLooping(CQVObject* object, bool loop) = 0;           // 35
    virtual bool GetModelLooping(CQVObject* object) = 0;                          // 36
    virtual std::uint32_t GetModelPlaybackState(CQVObject* object) = 0;           // 37

    // --- lights: every one refuses an object that is not a Light ------------------
    virtual QVResult SetLightType(CQVObject* light, std::uint32_t type) = 0;              // 38
    virtual QVResult GetLightType(CQVObject* light, std::uint32_t* type) = 0;             // 39
    virtual QVResult SetLightRadius(CQVObject* light, float radius) = 0;                  // 40
    virtual QVResult GetLightRadius(CQVObject* light, float* radius) = 0;                 // 41
    virtual QVResult SetLightIntensityScale(CQVObject* light, float scale) = 0;           // 42
    virtual QVResult GetLightIntensityScale(CQVObject* light, float* scale) = 0;          // 43
    virtual QVResult SetLightFadeDistance(CQVObject* light, float nearDistance, float farDistance) = 0;  // 44
    virtual QVResult SetLightTexture(CQVObject* light, const char* fileName) = 0;         // 45
    // At most size - 1 characters, always terminated.
    virtual QVResult GetLightTexture(CQVObject* light, char* buffer, std::uint32_t size) = 0;  // 46
    virtual QVResult SetLightAttenuationTexture(CQVObject* light, const char* fileName) = 0;  // 47
    virtual QVResult GetLightAttenuationTexture(CQVObject* light, char* buffer, std::uint32_t size) = 0;  // 48
    virtual QVResult SetLightTranslucentColor(CQVObject* light, const QVVector* colour) = 0;  // 49
    virtual QVResult GetLightTranslucentColor(CQVObject* light, QVVector* colour) = 0;        // 50
    virtual QVResult SetLightSpecularColor(CQVObject* light, const QVVector* colour) = 0;     // 51
    virtual QVResult GetLightSpecularColor(CQVObject* light, QVVector* colour) = 0;           // 52
    virtual QVResult SetLightDirectionalDims(CQVObject* light, const QVVector* dims) = 0;     // 53
    virtual QVResult GetLightDirectionalDims(CQVObject* light, QVVector* dims) = 0;           // 54
    virtual QVResult SetLightSpotInfo(CQVObject* light, float first, float second, float third) = 0;  // 55
    virtual QVResult GetLightSpotInfo(CQVObject* light, float* first, float* second, float* third) = 0;  // 56
    virtual QVResult SetLightDetailSettings(CQVObject* light, std::uint32_t a, std::uint32_t b,
                                            std::uint32_t c) = 0;  // 57
    virtual QVResult GetLightDetailSettings(CQVObject* light, std::uint32_t* a, std::uint32_t* b,
                                            std::uint32_t* c) = 0;  // 58

    // --- containers -----------------------------------------------------------
    virtual std::uint32_t GetPointContainers(const QVVector* point, CQVObject** objects,
                                             std::uint32_t maximum) = 0;  // 59

    // --- console -----------------------------------------------------------------
    virtual QVResult ConsolePrint(const char* text) = 0;                                  // 60
    virtual QVResult ConsolePrintf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;  // 61
    virtual ConsoleVar* GetConsoleVariable(const char* name) = 0;                         // 62
    virtual QVResult RunConsoleCommand(const char* line) = 0;                             // 63
    virtual float GetConsoleVariableFloat(ConsoleVar* variable) = 0;                      // 64
    virtual QVResult SetConsoleVariableFloat(const char* name, float value) = 0;          // 65
    virtual const char* GetConsoleVariableString(ConsoleVar* variable) = 0;               // 66
    virtual QVResult SetConsoleVariableString(const char* name, const char* text) = 0;    // 67
    virtual QVResult RegisterConsoleProgram(const char* name, QVConsoleProgramFn handler) = 0;  // 68
    virtual QVResult UnregisterConsoleProgram(const char* name) = 0;                      // 69

    // --- containers ------------------------------------------------------------
    virtual bool GetContainerCode(CQVObject* object, std::uint16_t* code) = 0;  // 70
    // The count may exceed the maximum; only the first maximum are stored,
    // and a null array only counts.
    virtual std::uint32_t GetObjectContainers(CQVObject* object, CQVObject** objects, std::uint32_t maximum) = 0;  // 71
    virtual std::uint32_t GetContainedObjects(CQVObject* container, CQVObject** objects,
                                              std::uint32_t maximum) = 0;  // 72

    virtual QVResult OpenSocket(std::uint32_t argument) = 0;  // 73

    // --- time --------------------------------------------------------------------
    virtual double GetTime() = 0;            // 74
    virtual std::uint32_t GetTimeMS() = 0;   // 75
    virtual QVResult GetObjectUnguaranteedData(CQVObject* object, std::uint32_t* data) = 0;  // 76
    virtual float GetFrameTime() = 0;        // 77

    // --- world and objects ----------------------------------------------------
    virtual QVResult GetWorldOffset(QVVector* offset) = 0;  // 78
    virtual QVResult RemoveObject(CQVObject* object) = 0;   // 79
    virtual QVResult HashString(const char* text, std::uint32_t* hash) = 0;  // 80
    // The node hears, through its own virtual operations, when the object
    // goes. 1 for a null or refused object.
    virtual QVResult LinkObjRef(CQVObject* object, CObjectRef* node) = 0;  // 81
    virtual QVResult GetSkyTransform(QVRigidTransform* transform) = 0;     // 82
    virtual QVResult GetWorldNameEntry(std::uint32_t index, std::uint32_t kind, const char** text,
                                       std::uint32_t* value) = 0;  // 83
    virtual QVResult GetWorldAssetCRC(std::uint32_t* crc) = 0;     // 84

    // --- streams and compression ----------------------------------------------
    virtual QVResult CreateMemOutStream(void* buffer, std::uint32_t size, std::uint32_t ignored,
                                        IOutStream** stream) = 0;  // 85
    virtual QVResult CreateMemInStream(const void* data, std::uint32_t size, bool copy, IInStream** stream) = 0;  // 86
    virtual QVResult CreateChunkOutStream(ChunkHeader** list, IOutStream** stream) = 0;  // 87
    virtual QVResult CreateChunkInStream(ChunkHeader* list, IInStream** stream) = 0;     // 88
    virtual QVResult FreeChunkList(ChunkHeader* list) = 0;                               // 89
    virtual QVResult CompressChunkList(ChunkHeader* list, ChunkHeader** compressed) = 0;      // 90
    virtual QVResult DecompressChunkList(ChunkHeader* list, ChunkHeader** decompressed) = 0;  // 91
    virtual QVResult GetMaxCompressedSize(std::uint32_t length, std::uint32_t* size) = 0;     // 92
    virtual QVResult CompressBuffer(const void* source, std::uint32_t length, void* destination,
                                    std::uint32_t capacity, std::uint32_t* written) = 0;  // 93
    virtual QVResult DecompressBuffer(const void* source, std::uint32_t length, void* destination,
                                      std::uint32_t capacity, std::uint32_t* written) = 0;  // 94

protected:
    ~IQVClientServerBase() = default;
};
