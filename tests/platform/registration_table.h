// Every interface registration the engine executable must have, with its
// version: the implementations and holders of the engine core, files,
// objects, world and networking, of the server, client, renderer and sound,
// of the client game module. The registration test
// compares it with the executable's registry listing both ways.
//
// One row per registered name and kind. Holder rows say that at least one
// holder of the name exists (how many is not compared). `from` is the first
// listing the row appears in: at start (static objects of the executable) or
// once the client is up (the game module joined, and what the client manager
// registers at run time). A row whose code is not built yet names the work
// that builds it in `awaits` and must be absent until then; that work turns
// its rows on by setting `awaits` to kBuilt.
#pragma once

#include <cstdint>

namespace registration_table {

enum class Kind { Implementation, Holder };
enum class From { Start, ClientUp };

struct Row {
    const char* name;
    std::uint32_t version;
    Kind kind;
    From from;
    const char* awaits;
};

inline constexpr const char* kBuilt = nullptr;
// The work that still has to land, by what it builds.
inline constexpr const char* kSideInterfaces = "client and server common, model and physics interfaces";
inline constexpr const char* kServerModule = "server module interfaces";
inline constexpr const char* kClientManager = "client manager";
inline constexpr const char* kInputAndCursor = "input and cursor";
inline constexpr const char* kConsoleWindow = "the console window's and perf graphs' hookup to the renderer";
inline constexpr const char* kRendererInterface = "renderer interface";

constexpr Kind I = Kind::Implementation;
constexpr Kind H = Kind::Holder;
constexpr From S = From::Start;
constexpr From C = From::ClientUp;

inline constexpr Row kRows[] = {
    // --- engine core, files, objects, world, networking: implementations ----
    {"IFindObj.Default", 0, I, S, kBuilt},
    {"ICommandLineArgs.Default", 0, I, S, kBuilt},
    {"IQVClientContentTransfer.Default", 0, I, S, kBuilt},
    {"IQVFileMgr.Default", 0, I, S, kBuilt},
    {"IQVGraphMgr.Default", 0, I, S, kBuilt},
    {"IQVLoadingProgress.Default", 0, I, S, kBuilt},
    {"IQVPhysicsSim.Client", 0, I, S, kBuilt},
    {"IQVPhysicsSim.Server", 0, I, S, kBuilt},
    {"IQVResourceMgr.Default", 1, I, S, kBuilt},
    {"IQVServerContentTransfer.Default", 0, I, S, kBuilt},
    {"IQVTimer.Client", 0, I, S, kBuilt},
    {"IQVTimer.Server", 0, I, S, kBuilt},
    {"IWorldBlockerData.Default", 0, I, S, kBuilt},
    {"IWorldClientBSP.Default", 0, I, S, kBuilt},
    {"IWorldParticleBlockerData.Default", 0, I, S, kBuilt},
    {"IWorldServerBSP.Default", 0, I, S, kBuilt},
    {"IWorld.Default", 0, I, S, kBuilt},
    {"IWorldSharedBSP.Default", 0, I, S, kBuilt},
    {"IClientFileMgr.Default", 0, I, S, kBuilt},
    {"IServerFileMgr.Default", 0, I, S, kBuilt},
    {"ICompress.Default", 0, I, S, kBuilt},

    // --- their holders ----------------------------------------------------------
    {"ICommandLineArgs.Default", 0, H, S, kBuilt},
    {"ICompress.Default", 0, H, S, kBuilt},
    {"IWorldBlockerData.Default", 0, H, S, kBuilt},
    {"IWorldParticleBlockerData.Default", 0, H, S, kBuilt},
    {"IWorldServerBSP.Default", 0, H, S, kBuilt},
    {"IWorldSharedBSP.Default", 0, H, S, kBuilt},
    {"IQVLoadingProgress.Default", 0, H, S, kBuilt},
    {"IWorldClientBSP.Default", 0, H, S, kBuilt},
    {"IQVModel.Server", 0, H, S, kBuilt},
    {"IQVFileMgr.Default", 0, H, S, kBuilt},

    // --- server -------------------------------------------------------------------
    {"IQVServer.Default", 104, I, S, kBuilt},
    {"IServerConsoleState.Default", 0, I, S, kBuilt},
    {"IQVCommon.Server", 1, I, S, kBuilt},
    {"IQVModel.Server", 0, I, S, kBuilt},
    {"IQVPhysics.Server", 0, I, S, kBuilt},
    {"IQVSoundMgr.Server", 0, I, S, kBuilt},
    {"IServerShell.Default", 4, H, S, kBuilt},
    {"IQVServer.Default", 104, H, S, kBuilt},
    {"IServerConsoleState.Default", 0, H, S, kBuilt},
    {"IServerFileMgr.Default", 0, H, S, kBuilt},
    {"IQVTimer.Server", 0, H, S, kBuilt},
    {"IQVCommon.Server", 1, H, S, kBuilt},
    {"IQVPhysics.Server", 0, H, S, kBuilt},
    {"IQVPhysicsSim.Server", 0, H, S, kBuilt},
    {"IQVSoundMgr.Server", 0, H, S, kBuilt},
    {"IQVServerContentTransfer.Default", 0, H, S, kBuilt},

    // --- client -------------------------------------------------------------------
    {"IQVClient.Default", 104, I, S, kBuilt},
    {"IQVCommon.Client", 1, I, S, kBuilt},
    {"IQVModel.Client", 0, I, S, kBuilt},
    {"IQVModelClient.Default", 0, I, S, kBuilt},
    {"IQVPhysics.Client", 0, I, S, kBuilt},
    {"IQVCursor.Default", 0, I, S, kBuilt},
    // Registered by the client manager when it is made.
    {"IQVInput.Default", 1, I, C, kBuilt},
    {"IClientShell.Default", 4, H, S, kBuilt},
    {"IInstanceHandleClient.Default", 4, H, S, kBuilt},
    {"IQVCursor.Default", 0, H, S, kBuilt},
    {"IQVClient.Default", 104, H, S, kBuilt},
    {"IQVResourceMgr.Default", 1, H, S, kBuilt},
    {"IClientFileMgr.Default", 0, H, S, kBuilt},
    {"IQVTimer.Client", 0, H, S, kClientManager},
    {"IQVPhysics.Client", 0, H, S, kBuilt},
    {"IQVCommon.Client", 1, H, S, kBuilt},
    {"IQVModel.Client", 0, H, S, kBuilt},
    {"IQVPhysicsSim.Client", 0, H, S, kBuilt},
    {"IQVClientContentTransfer.Default", 0, H, S, kBuilt},
    {"IQVGraphMgr.Default", 0, H, S, kBuilt},
    {"IQVTextureString.Default", 0, H, S, kBuilt},
    {"IQVDrawPrim.Default", 0, H, S, kBuilt},

    // --- renderer -----------------------------------------------------------------
    {"IQVRenderer.Default", 0, I, S, kBuilt},
    {"IQVCustomRender.Default", 0, I, S, kBuilt},
    {"IQVDrawPrim.Default", 0, I, S, kBuilt},
    {"IQVVideoTexture.Default", 0, I, S, kBuilt},
    {"IQVTextureMgr.Default", 0, I, S, kBuilt},
    {"IQVTextureString.Default", 0, I, S, kBuilt},
    {"IQVRenderer.Default", 0, H, S, kBuilt},
    {"IQVCustomRender.Default", 0, H, S, kBuilt},
    {"IQVVideoTexture.Default", 0, H, S, kBuilt},
    {"IQVTextureMgr.Default", 0, H, S, kBuilt},

    // --- sound --------------------------------------------------------------------
    {"IQVClientSoundMgr.Default", 0, I, S, kBuilt},
    {"IQVSoundMgr.Client", 0, I, S, kBuilt},
    {"IQVSoundMgr.Client", 0, H, S, kBuilt},

    // --- the client game module ---------------------------------------------------
    {"IClientShell.Default", 4, I, C, kBuilt},
    {"IInstanceHandleClient.Default", 4, I, C, kBuilt},
    // The game starts sound through it.
    {"IQVClientSoundMgr.Default", 0, H, C, kBuilt},
};

}  // namespace registration_table
