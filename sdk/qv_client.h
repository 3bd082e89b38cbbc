// The client interface the engine offers the client game module, registered
// as "IQVClient.Default" (version 104). It begins with the front shared with
// the server interface; the client's own operations follow it, then plain
// function-pointer members whose order is part of the layout.
//
// Lists the engine hands out (services, sessions, query results) are freed
// only through the members that free them.
#pragma once

#include <cstdint>

#include "qv_client_server_base.h"
#include "qv_common.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "qv_performance_stats.h"
#include "qv_render_mode.h"
#include "qv_sound_mgr.h"

class IQVCursor;
class IQVCustomRender;
class IQVDrawPrim;
class IQVGraphMgr;
class IQVMessageReader;
class IQVRenderer;
class IQVTextureMgr;
class IQVTextureString;
class IQVVideoTexture;
struct NetService;
struct NetServiceIdentity;
struct NetSession;
struct ObjectCreateInfo;
struct StartGameRequest;

inline constexpr const char* kQVClientName = "IQVClient.Default";
inline constexpr std::uint32_t kQVClientVersion = 104;

// What GetGameMode answers without a session.
inline constexpr std::uint32_t kGameModeNone = 5;

// ShutdownRender flags.
inline constexpr std::uint32_t kShutdownRenderMinimize = 0x1;
inline constexpr std::uint32_t kShutdownRenderHide = 0x2;

// Camera field-of-view angles are kept within [pi/100, 0.99 pi].
inline constexpr float kCameraFovMin = 0.03141593f;
inline constexpr float kCameraFovMax = 3.1101768f;

// The sectors a SetSectorsEnabled call names.
struct SectorIndexList {
    std::uint32_t count = 0;
    const std::uint32_t* indices = nullptr;
};

// A caller's clip plane: points in front (normal . p - dist > 0) are kept.
using QVClipPlane = QVPlane;
static_assert(sizeof(QVClipPlane) == 16);

// One polygon FindWorldModelPolygons found: its world-space vertices and
// plane normal, and its handle in the world model. false stops the walk.
using WorldModelPolygonFn = bool (*)(std::uint32_t vertexCount, const QVVector* vertices, const QVVector* normal,
                                     PolyHandle polygon, void* user);
// One object FindObjectsInBox found.
using ClientObjectFn = void (*)(CQVObject* object, void* user);

// The record GetVersionInfo fills: its size (176) set before the call, the
// rest zeroed.
struct QVVersionInfo {
    std::uint32_t size;
    std::uint32_t reserved;
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t build;
    std::uint32_t date[3];  // month, day, year
    char text[144];
};
static_assert(sizeof(QVVersionInfo) == 176);

class IQVClient : public IQVClientServerBase {
public:
    virtual IQVRenderer* GetRenderer() = 0;                // 95
    virtual IQVCustomRender* GetCustomRender() = 0;        // 96
    virtual IQVVideoTexture* GetVideoTextureMgr() = 0;     // 97
    virtual IQVTextureMgr* GetTextureMgr() = 0;            // 98
    virtual IQVTextureString* GetTextureString() = 0;      // 99
    virtual IQVGraphMgr* GetGraphMgr() = 0;                // 100
    // Samples played and in all; 2 while the sound holds no voice.
    virtual QVResult GetSoundPosition(HQVSoundHandle sound, std::uint32_t* elapsed, std::uint32_t* total) = 0;  // 101
    virtual QVResult FindObjectsInBox(const QVVector* centre, const QVVector* halfSize, ClientObjectFn callback,
                                      void* user) = 0;  // 102
    // The polygons of the world model within radius of the point, clipped to
    // the front of each plane; each reaches the callback once per call.
    virtual QVResult FindWorldModelPolygons(CQVObject* worldModel, const QVVector* point, float radius,
                                            std::uint32_t planeCount, const QVClipPlane* planes,
                                            WorldModelPolygonFn callback, void* user) = 0;  // 103
    virtual QVResult IsKeyDown(std::uint32_t virtualKey, bool* down) = 0;                   // 104
    virtual QVResult TranslateKey(std::uint32_t virtualKey, std::uint16_t* character) = 0;  // 105
    virtual IQVDrawPrim* GetDrawPrim() = 0;                                                 // 106
    virtual IQVCursor* GetCursor() = 0;                                                     // 107
    // 1 inside a 3D scene, else QV_NOTIN3D.
    virtual QVResult IsIn3D() = 0;  // 108
    // The client's copy of the server's console values.
    virtual QVResult GetSConValueFloat(const char* name, float* value) = 0;                       // 109
    virtual QVResult GetSConValueString(const char* name, char* buffer, std::uint32_t size) = 0;  // 110
    virtual QVResult SendToServer(IQVMessageReader* message, std::uint32_t flags) = 0;           // 111
    virtual QVResult GetServerIPAddress(std::uint8_t address[4], std::uint16_t* port) = 0;       // 112
    virtual QVResult ProcessAttachments(CQVObject* object) = 0;                                  // 113
    virtual QVResult GetSectorState(std::uint32_t nameHash, std::uint8_t* enabled, std::uint8_t* open) = 0;  // 114
    virtual QVResult SetSectorOpen(std::uint32_t nameHash, bool open) = 0;                                 // 115
    // An index not below the sector count refuses the whole list.
    virtual QVResult SetSectorsEnabled(const SectorIndexList* sectors, bool enabled) = 0;  // 116
    virtual QVResult GetUDPSocket(std::int32_t* socket) = 0;                               // 117
    virtual QVResult StartQuery(const char* targets) = 0;                                  // 118
    virtual QVResult UpdateQuery() = 0;                                                    // 119
    virtual QVResult GetQueryResults(NetSession** list) = 0;                               // 120
    virtual QVResult EndQuery() = 0;                                                       // 121
    virtual QVResult GetClientShellFlag(std::uint8_t* local) = 0;                          // 122
    // "hwnd": the main window; "cshell_hinstance": the game module's handle.
    virtual QVResult GetEngineHook(const char* name, void** hook) = 0;              // 123
    virtual QVResult QueryPerformanceStats(PerformanceStats* stats, bool quick) = 0;  // 124
    virtual QVResult GetObjectGameData(CQVObject* object, std::uint32_t* data) = 0;   // 125
    virtual QVResult SetObjectGameData(CQVObject* object, std::uint32_t data) = 0;    // 126
    virtual QVResult IsServerObject(CQVObject* object, bool* fromServer) = 0;         // 127
    virtual float GetVarFloat(ConsoleVar* variable) = 0;                              // 128
    virtual const char* GetVarString(ConsoleVar* variable) = 0;                       // 129
    virtual QVResult FlushInput() = 0;                                                // 130

    // --- members ----------------------------------------------------------------
    QVResult (*GetTcpIpAddress)(char* buffer, std::uint32_t size, std::uint32_t* port) = nullptr;  // 0
    QVResult (*SaveConsoleVars)(const char* fileName, std::uint32_t count, const char* const* names) = nullptr;  // 1
    QVResult (*SaveAllConsoleVars)(const char* fileName) = nullptr;                                 // 2
    QVResult (*ExecuteConsoleFile)(const char* fileName) = nullptr;                                 // 3
    QVResult (*GetSoundTimer)(HQVSoundHandle sound, float* seconds) = nullptr;                      // 4
    QVResult (*GetSoundData)(HQVSoundHandle sound, const std::int16_t** samples16, const std::uint8_t** samples8,
                             std::uint32_t* samplesPerSec, std::uint32_t* channels) = nullptr;  // 5
    std::uint32_t (*IsDone)(HQVSoundHandle sound) = nullptr;                                        // 6
    QVResult (*GetListener)(bool* followCamera, QVVector* position, QVRotation* rotation) = nullptr;  // 7
    QVResult (*GetGameMode)(std::uint32_t* mode) = nullptr;                                         // 8
    QVResult (*StartGame)(const StartGameRequest* request) = nullptr;                               // 9
    QVResult (*GetLocalClientID)(std::uint32_t* id) = nullptr;                                      // 10
    QVResult (*Disconnect)() = nullptr;                                                             // 11
    bool (*IsConnected)() = nullptr;                                                                // 12
    void (*Shutdown)() = nullptr;                                                                   // 13
    // %s wide, %hs narrow, %d %u %x %c %f %%; at most 511 characters.
    void (*ShutdownWithMessage)(const char16_t* format, ...) = nullptr;                             // 14
    QVResult (*GetRenderMode)(RenderMode* mode) = nullptr;                                          // 15
    QVResult (*SetRenderMode)(const RenderMode* mode) = nullptr;                                    // 16
    QVResult (*ShutdownRender)(std::uint32_t flags) = nullptr;                                      // 17
    double (*GetGameTime)() = nullptr;                                                              // 18
    void (*Unused19)() = nullptr;                                                                   // 19
    CQVObject* (*GetClientObject)() = nullptr;                                                      // 20
    CQVObject* (*CreateObject)(const ObjectCreateInfo* info) = nullptr;                             // 21
    void (*GetCameraFOV)(CQVObject* camera, float* x, float* y) = nullptr;                          // 22
    void (*SetCameraFOV)(CQVObject* camera, float x, float y) = nullptr;                            // 23
    void (*GetCameraRect)(CQVObject* camera, float rect[4]) = nullptr;                              // 24
    void (*SetCameraRect)(CQVObject* camera, const float rect[4]) = nullptr;                        // 25
    // With an array, *count is its capacity on entry; on return the total.
    bool (*FindParticleBlockers)(const QVVector* centre, const QVVector* halfSize, std::uint32_t* indices,
                                 std::uint32_t* count) = nullptr;  // 26
    bool (*GetParticleBlocker)(std::uint32_t index, QVPlane* plane, std::uint32_t* edgeCount,
                               const QVPlane** edges) = nullptr;  // 27
    QVResult (*InitNetworking)(const char* ignored, std::uint32_t ignoredFlags) = nullptr;  // 28
    QVResult (*GetServiceList)(NetService** list) = nullptr;                                // 29
    QVResult (*FreeServiceList)(NetService* list) = nullptr;                                // 30
    QVResult (*SelectService)(NetServiceIdentity* service) = nullptr;                       // 31
    QVResult (*GetSessionList)(NetSession** list, const char* targets) = nullptr;           // 32
    QVResult (*FreeSessionList)(NetSession* list) = nullptr;                                // 33
    QVResult (*AddInternetDriver)() = nullptr;                                              // 34
    QVResult (*RemoveInternetDriver)() = nullptr;                                           // 35
    QVResult (*IsLobbyLaunched)(const char* driver) = nullptr;                              // 36
    QVResult (*GetLobbyLaunchInfo)(const char* driver, void** data) = nullptr;              // 37
    void* unusedMember38 = nullptr;                                                         // 38
    QVResult (*SetConsoleEnable)(bool enable) = nullptr;                                    // 39
    // Not one of the 40: the engine's version, for "ShowVersionInfo".
    QVResult (*GetVersionInfo)(QVVersionInfo* record) = nullptr;

protected:
    IQVClient() = default;
    ~IQVClient() = default;
};
