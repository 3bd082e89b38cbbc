/*
 * Implements the client interface's function-pointer members as plain functions and installs them
 * in the interface record. Most check that the client manager or its session exists, forward the
 * call and turn the outcome into a result code. Camera calls pass through a live-handle check,
 * network calls through the manager's CNetMgr, and particle blocker calls through a holder that
 * may be null. Without a session, the read-only queries mostly give a neutral answer instead of
 * failing.
 */
#include "client/interface/client_members.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "client/interface/client_interface.h"
#include "client/interface/client_session_slots.h"
#include "client/manager/client_mgr.h"
#include "client/session/client_shell.h"
#include "core/base/wide_format.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/errors/error_report.h"
#include "core/os/sys_version.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "net/manager/net_driver.h"
#include "net/manager/net_mgr.h"
#include "objects/kinds/camera_object.h"
#include "platform/window/platform_window.h"
#include "qv_client_shell.h"
#include "render/glue/game_render_calls.h"
#include "render/render_bridge.h"
#include "sound/queries/sound_queries.h"
#include "world/blockers/particle_blocker_data.h"
#include "world/interfaces/qv_base_shared.h"

namespace {

// Either holder may be null, so the code tests it before every use.
QV_HOLDER(IClientShell, g_gameShell, kClientShellName, kClientShellVersion);
QV_HOLDER(IWorldParticleBlockerData, g_blockers, kWorldParticleBlockerDataName, kWorldParticleBlockerDataVersion);

constexpr const char* kInternetDriver = "internet";
constexpr std::size_t kShutdownMessageChars = 512;

// Null both without a client manager and without a session, so callers need a single test for the
// two cases.
CClientShell* Session() { return g_pClientMgr ? g_pClientMgr->GetShell() : nullptr; }

QVResult Report(std::int32_t level, QVResult code, const char* operation) {
    return sys_ReportError(level, code, operation, " ");
}

// A live client camera, or null.
CCameraObject* LiveCamera(CQVObject* object, const char* operation) {
    // The type is read only after the handle has passed the check, since a stale handle may point
    // at freed memory.
    if (base_CheckObject(cl_ClientSide(), object, operation) != QV_OK) return nullptr;
    return object->type == OBJTYPE_CAMERA ? static_cast<CCameraObject*>(object) : nullptr;
}

float ClampFov(float angle) { return std::clamp(angle, kCameraFovMin, kCameraFovMax); }

// --- console -----------------------------------------------------------------------

QVResult GetTcpIpAddress(char* buffer, std::uint32_t size, std::uint32_t* port) {
    if (!g_pClientMgr) return QV_NOTINITIALIZED;
    if (!buffer || size == 0) return Report(kReportAlways, QV_INVALIDPARAMS, "GetTcpIpAddress");
    // Takes the port number when the caller passed no place for it, so the net manager is given
    // somewhere to write in either case.
    std::uint32_t unused = 0;
    return g_pClientMgr->GetNetMgr().GetTcpIpAddress(buffer, size, port ? port : &unused);
}

QVResult SaveConsoleVars(const char* fileName, std::uint32_t count, const char* const* names) {
    // A null name array is accepted only together with a count of 0.
    if (!g_pClientMgr || !fileName || (count > 0 && !names)) return QV_ERROR;
    // The console takes a signed count. Capping it keeps a huge value from turning negative:
    // 3000000000 becomes 2147483647.
    const std::int32_t kept = static_cast<std::int32_t>(std::min<std::uint32_t>(count, INT32_MAX));
    return con_SaveSelectedVars(con_GetClientConsole(), fileName, kept, names) ? QV_OK : QV_ERROR;
}

QVResult SaveAllConsoleVars(const char* fileName) {
    if (!g_pClientMgr || !fileName) return QV_ERROR;
    return con_SaveVars(con_GetClientConsole(), fileName) ? QV_OK : QV_ERROR;
}

QVResult ExecuteConsoleFile(const char* fileName) {
    if (!g_pClientMgr || !fileName) return QV_ERROR;
    return con_ExecuteFile(con_GetClientConsole(), fileName, 0, 0) ? QV_OK : QV_ERROR;
}

QVResult SetConsoleEnable(bool enable) {
    // Works without a client manager, unlike the console file calls above.
    sys_SetConsoleEnable(enable);
    return QV_OK;
}

// --- session -------------------------------------------------------------------------

QVResult GetGameMode(std::uint32_t* mode) {
    if (!mode) return QV_INVALIDPARAMS;
    // Having no session is a valid state here, answered with kGameModeNone and QV_OK.
    const CClientShell* const session = Session();
    *mode = session ? session->GetStartType() : kGameModeNone;
    return QV_OK;
}

QVResult GetLocalClientID(std::uint32_t* id) {
    if (!id) return QV_INVALIDPARAMS;
    *id = 0;
    const CClientShell* const session = Session();
    // A session that still holds kNoClientId counts as not connected, and the output keeps the 0
    // written above.
    if (!session || session->GetClientId() == kNoClientId) return QV_NOTCONNECTED;
    *id = session->GetClientId();
    return QV_OK;
}

QVResult Disconnect() {
    if (!g_pClientMgr) return QV_NOTINITIALIZED;
    // EndShell is called without asking whether a session exists, so QV_OK does not tell the
    // caller that one was ended.
    g_pClientMgr->EndShell();
    return QV_OK;
}

bool IsConnected() {
    const CClientShell* const session = Session();
    // A session can exist without a connection, so both are tested.
    return session && session->GetConnection();
}

void Shutdown() { sys_Quit(nullptr); }

void ShutdownWithMessage(const char16_t* format, ...) {
    char16_t text[kShutdownMessageChars];
    std::va_list arguments;
    va_start(arguments, format);
    // The text is built in a local array, so it is valid only for the length of the sys_Quit call
    // below.
    WideVformat(text, kShutdownMessageChars, format, arguments);
    va_end(arguments);
    sys_Quit(text);
}

double GetGameTime() {
    const CClientShell* const session = Session();
    // The time comes from the session; without one the answer is 0.0, with no error to tell the
    // caller.
    return session ? session->GetServerGameTime() : 0.0;
}

// Does nothing, but gives its member an address that can be called, unlike member 38, which is
// null.
void Unused19() {}

CQVObject* GetClientObject() {
    const CClientShell* const session = Session();
    return session ? session->GetClientObject() : nullptr;
}

CQVObject* CreateObject(const ObjectCreateInfo* info) {
    if (!g_pClientMgr || !info) return nullptr;
    CQVObject* object = nullptr;
    // The manager must have added the object before the game shell is told, so the game hears only
    // of objects that exist. A failed add returns null and sends no notice.
    if (g_pClientMgr->AddObject(kNoObjectId, *info, &object, true, true) != QV_OK) return nullptr;
    if (g_gameShell && object) g_gameShell->OnObjectAdded(object);
    return object;
}

// --- renderer and window -------------------------------------------------------------

QVResult GetRenderMode(RenderMode* mode) {
    if (!mode) return Report(kReportArgument, QV_INVALIDPARAMS, "GetRenderMode");
    // While the renderer is down the caller's record is left untouched.
    if (!g_RenderBridge.RendererUp) return QV_NOTINITIALIZED;
    *mode = g_RenderBridge.StartedMode;
    return QV_OK;
}

QVResult SetRenderMode(const RenderMode* mode) {
    if (!mode) return Report(kReportArgument, QV_INVALIDPARAMS, "SetRenderMode");
    return r_SetRenderModeForGame(*mode);
}

QVResult ShutdownRender(std::uint32_t flags) {
    // The renderer is ended whatever the flags say; they decide only what becomes of the window.
    // With both bits set it is minimised first and then hidden.
    r_TermRender();
    IPlatformWindow* const windows = sys_GetWindowBackend();
    const PlatformWindowHandle window = sys_GetMainWindow();
    if (windows && (flags & kShutdownRenderMinimize)) windows->MinimizeWindow(window);
    if (windows && (flags & kShutdownRenderHide)) windows->HideWindow(window);
    // Set even when there is no window backend, so the engine still knows that the game itself
    // ended the renderer.
    sys_SetRendererShutDownByGame(true);
    return QV_OK;
}

// --- cameras -------------------------------------------------------------------------

void GetCameraFOV(CQVObject* object, float* x, float* y) {
    const CCameraObject* const camera = LiveCamera(object, "GetCameraFOV");
    // Both outputs are needed: if either is null, or the handle is not a live camera, neither is
    // written.
    if (!camera || !x || !y) return;
    *x = camera->fovX;
    *y = camera->fovY;
}

void SetCameraFOV(CQVObject* object, float x, float y) {
    CCameraObject* const camera = LiveCamera(object, "SetCameraFOV");
    // NaN has to be stopped here, because its comparisons with both limits are false and ClampFov
    // would let it through. One bad angle leaves both of the camera's angles as they were.
    if (!camera || !std::isfinite(x) || !std::isfinite(y)) return;
    // Each angle is limited on its own, so a value out of range becomes the nearest limit and is
    // not refused.
    camera->fovX = ClampFov(x);
    camera->fovY = ClampFov(y);
}

void GetCameraRect(CQVObject* object, float rect[4]) {
    const CCameraObject* const camera = LiveCamera(object, "GetCameraRect");
    if (!camera || !rect) return;
    // The array order is left, top, right, bottom, and SetCameraRect passes its four values on in
    // that same order.
    rect[0] = camera->left;
    rect[1] = camera->top;
    rect[2] = camera->right;
    rect[3] = camera->bottom;
}

void SetCameraRect(CQVObject* object, const float rect[4]) {
    CCameraObject* const camera = LiveCamera(object, "SetCameraRect");
    if (!camera || !rect) return;
    camera->SetRect(rect[0], rect[1], rect[2], rect[3]);
}

// --- particle blockers ---------------------------------------------------------------

bool FindParticleBlockers(const QVVector* centre, const QVVector* halfSize, std::uint32_t* indices,
                          std::uint32_t* count) {
    if (!count) return true;
    // The count works both ways: on entry it is the room in indices, on return the number of
    // matches. With room for 4 and 10 matches, four indices are written and the count becomes 10.
    // A null array has no room and only asks for the number.
    const std::uint32_t capacity = indices ? *count : 0;
    *count = 0;
    // A missing store or box is answered as no matches, with true.
    if (!g_blockers || !centre || !halfSize) return true;
    std::uint32_t total = 0;
    // This first pass has no array and only counts, which gives the size for the second pass.
    g_blockers->FindInBox(*centre, *halfSize, nullptr, total);
    if (indices && total > 0) {
        // The store writes every match: give it room, hand on what fits.
        std::vector<std::uint32_t> found(total);
        std::uint32_t again = 0;
        g_blockers->FindInBox(*centre, *halfSize, found.data(), again);
        // The smallest of the three bounds the copy, so it stays within the caller's array, the
        // temporary one and what the second pass reported.
        std::copy_n(found.begin(), std::min({capacity, total, again}), indices);
    }
    *count = total;
    return true;
}

bool GetParticleBlocker(std::uint32_t index, QVPlane* plane, std::uint32_t* edgeCount, const QVPlane** edges) {
    // The store is handed references, so all three pointers must be non-null before they are
    // dereferenced below.
    if (!g_blockers || !plane || !edgeCount || !edges) return false;
    return g_blockers->GetBlocker(index, *plane, *edgeCount, *edges);
}

// --- networking ----------------------------------------------------------------------

CNetMgr* ClientNet() { return g_pClientMgr ? &g_pClientMgr->GetNetMgr() : nullptr; }

// Starts networking afresh with only the internet driver; both parameters are ignored. The session
// is ended before the drivers go, because its connection could be running over one of them.
QVResult InitNetworking(const char*, std::uint32_t) {
    if (!g_pClientMgr) return QV_NOTINITIALIZED;
    if (g_pClientMgr->GetShell()) g_pClientMgr->EndShell();
    CNetMgr& net = g_pClientMgr->GetNetMgr();
    net.RemoveAllDrivers();
    return net.InitInternetDriver();
}

QVResult GetServiceList(NetService** list) {
    CNetMgr* const net = ClientNet();
    return net ? net->GetServiceList(list) : QV_NOTINITIALIZED;
}

QVResult FreeServiceList(NetService* list) {
    CNetMgr* const net = ClientNet();
    if (!net) return QV_NOTINITIALIZED;
    if (!list) return Report(kReportArgument, QV_INVALIDPARAMS, "FreeServiceList");
    return net->FreeServiceList(list);
}

QVResult SelectService(NetServiceIdentity* service) {
    CNetMgr* const net = ClientNet();
    if (!net) return QV_NOTINITIALIZED;
    if (!service) return Report(kReportArgument, QV_INVALIDPARAMS, "SelectService");
    return net->SelectService(service);
}

QVResult GetSessionList(NetSession** list, const char* targets) {
    CNetMgr* const net = ClientNet();
    return net ? net->GetSessionList(list, targets) : QV_NOTINITIALIZED;
}

QVResult FreeSessionList(NetSession* list) {
    CNetMgr* const net = ClientNet();
    // A null list is passed on to the net manager, while FreeServiceList reports one and stops.
    return net ? net->FreeSessionList(list) : QV_NOTINITIALIZED;
}

QVResult AddInternetDriver() {
    CNetMgr* const net = ClientNet();
    if (!net) return QV_NOTINITIALIZED;
    // Looked up first so that a second driver of the same name is not added.
    if (net->FindDriver(kInternetDriver)) return QV_ALREADYEXISTS;
    return net->AddDriver(kInternetDriver) ? QV_OK : QV_ERROR;
}

QVResult RemoveInternetDriver() {
    CNetMgr* const net = ClientNet();
    // No net manager and no such driver both end as a null driver here, so both give QV_ERROR.
    CNetDriver* const driver = net ? net->FindDriver(kInternetDriver) : nullptr;
    if (!driver) return QV_ERROR;
    net->RemoveDriver(driver);
    return QV_OK;
}

// The named driver ("internet" for null), added when missing.
CNetDriver* LobbyDriver(const char* name) {
    CNetMgr* const net = ClientNet();
    if (!net) return nullptr;
    const char* const wanted = name ? name : kInternetDriver;
    CNetDriver* const driver = net->FindDriver(wanted);
    // Asking has a side effect: even a plain question such as IsLobbyLaunched may add the driver.
    // Null means there is no net manager or the driver could not be added.
    return driver ? driver : net->AddDriver(wanted);
}

QVResult IsLobbyLaunched(const char* name) {
    CNetDriver* const driver = LobbyDriver(name);
    if (!driver) return Report(kReportAlways, QV_ERROR, "IsLobbyLaunched");
    // Not being launched by a lobby is a normal answer, so it gives QV_ERROR without a report;
    // only a missing driver is reported.
    return driver->IsLobbyLaunched() ? QV_OK : QV_ERROR;
}

QVResult GetLobbyLaunchInfo(const char* name, void** data) {
    if (!data) return Report(kReportAlways, QV_INVALIDPARAMS, "GetLobbyLaunchInfo");
    CNetDriver* const driver = LobbyDriver(name);
    if (!driver || !driver->GetLobbyLaunchInfo(data)) return Report(kReportAlways, QV_ERROR, "GetLobbyLaunchInfo");
    return QV_OK;
}

// --- version -------------------------------------------------------------------------

// Month, day and year of the compiler's "Mmm dd yyyy".
void BuildDate(std::uint32_t date[3]) {
    static constexpr const char kMonths[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const char* const text = __DATE__;
    const char month[4] = {text[0], text[1], text[2], 0};
    const char* const found = std::strstr(kMonths, month);
    // Each month name takes three characters, so its offset gives its number: "Mar" is found at
    // offset 6, and 6 / 3 + 1 is 3.
    date[0] = found ? static_cast<std::uint32_t>((found - kMonths) / 3 + 1) : 0;
    unsigned day = 0;
    unsigned year = 0;
    // Reading starts after the month name. The %u conversion skips blanks, which matters because a
    // one-digit day is padded with an extra space.
    std::sscanf(text + 3, "%u %u", &day, &year);
    date[1] = day;
    date[2] = year;
}

QVResult GetVersionInfo(QVVersionInfo* record) {
    // The caller must set the size before the call. A record of another size is refused before
    // anything is written, since its layout may differ.
    if (!record || record->size != sizeof(QVVersionInfo)) return QV_INVALIDPARAMS;
    EngineVersion version;
    if (sys_GetEngineVersion(&version) != QV_OK) return QV_ERROR;
    record->major = version.major;
    record->minor = version.minor;
    record->build = 0;
    BuildDate(record->date);
    version.GetString(record->text, sizeof record->text);
    return QV_OK;
}

}  // namespace

// Each function's signature must match the type of its member, so a parameter changed on one side
// stops the build here. The sound queries and cl_StartGame are installed directly, without a
// wrapper in between.
void cl_FillClientMembers(IQVClient& c) {
    c.GetTcpIpAddress = &GetTcpIpAddress;
    c.SaveConsoleVars = &SaveConsoleVars;
    c.SaveAllConsoleVars = &SaveAllConsoleVars;
    c.ExecuteConsoleFile = &ExecuteConsoleFile;
    c.GetSoundTimer = &snd_GetSoundTimer;
    c.GetSoundData = &snd_GetSoundData;
    c.IsDone = &snd_IsDone;
    c.GetListener = &snd_GetListener;
    c.GetGameMode = &GetGameMode;
    c.StartGame = &cl_StartGame;
    c.GetLocalClientID = &GetLocalClientID;
    c.Disconnect = &Disconnect;
    c.IsConnected = &IsConnected;
    c.Shutdown = &Shutdown;
    c.ShutdownWithMessage = &ShutdownWithMessage;
    c.GetRenderMode = &GetRenderMode;
    c.SetRenderMode = &SetRenderMode;
    c.ShutdownRender = &ShutdownRender;
    c.GetGameTime = &GetGameTime;
    c.Unused19 = &Unused19;
    c.GetClientObject = &GetClientObject;
    c.CreateObject = &CreateObject;
    c.GetCameraFOV = &GetCameraFOV;
    c.SetCameraFOV = &SetCameraFOV;
    c.GetCameraRect = &GetCameraRect;
    c.SetCameraRect = &SetCameraRect;
    c.FindParticleBlockers = &FindParticleBlockers;
    c.GetParticleBlocker = &GetParticleBlocker;
    c.InitNetworking = &InitNetworking;
    c.GetServiceList = &GetServiceList;
    c.FreeServiceList = &FreeServiceList;
    c.SelectService = &SelectService;
    c.GetSessionList = &GetSessionList;
    c.FreeSessionList = &FreeSessionList;
    c.AddInternetDriver = &AddInternetDriver;
    c.RemoveInternetDriver = &RemoveInternetDriver;
    c.IsLobbyLaunched = &IsLobbyLaunched;
    c.GetLobbyLaunchInfo = &GetLobbyLaunchInfo;
    // Has no function behind it, so it must not be called.
    c.unusedMember38 = nullptr;
    c.SetConsoleEnable = &SetConsoleEnable;
    c.GetVersionInfo = &GetVersionInfo;
}
