// The sample game's client shell: it starts the renderer in the configured
// mode and the game the console values ask for, sends the player's input from the keys every frame while it has an
// object of its own, and ends the engine on Escape.
#include <cmath>
#include <cstdio>
#include <numbers>

#include "game/client/client_sounds.h"
#include "game/client/game_client.h"
#include "game/client/player_keys.h"
#include "game/client/sound_answers.h"
#include "qv_client.h"
#include "qv_client_shell.h"
#include "qv_instance_handle.h"
#include "qv_key_codes.h"
#include "qv_message.h"
#include "qv_render_mode.h"
#include "qv_result.h"
#include "qv_start_game.h"

namespace {

QV_HOLDER(IQVClient, g_client, kQVClientName, kQVClientVersion);

// Compared by every peer of a network game.
constexpr QVGuid kApplicationGuid = {{0x44, 0x72, 0x6F, 0x73, 0x73, 0x76, 0x61, 0x6C, 0x65, 0x2D, 0x73, 0x61, 0x6D,
                                      0x70, 0x6C, 0x65}};

// The console value naming the world of a local game started at start-up;
// empty or unset, the engine waits for a game to be started.
constexpr const char* kWorldVariable = "GameWorld";

bool KeyDown(std::uint32_t key) {
    bool down = false;
    return g_client->IsKeyDown(key, &down) == QV_OK && down;
}

class CGameClientShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "CGameClientShell"; }
    void PreUpdate() override {}
    void PostUpdate() override {}
    void Update() override {
        if (!g_client || !g_client->GetClientObject || !g_client->GetClientObject()) return;
        game::FollowListener(*g_client);
        PlayerKeys keys;
        keys.forward = KeyDown('W') || KeyDown(QV_KEY_UP);
        keys.back = KeyDown('S') || KeyDown(QV_KEY_DOWN);
        keys.left = KeyDown('A');
        keys.right = KeyDown('D');
        keys.turnLeft = KeyDown(QV_KEY_LEFT);
        keys.turnRight = KeyDown(QV_KEY_RIGHT);
        keys.jump = KeyDown(QV_KEY_SPACE);
        keys.use = KeyDown('E');
        yaw_ = TurnedYaw(yaw_, keys, g_client->GetFrameTime());
        SendInput(keys);
    }
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override {}
    QVResult OnEngineInitialized(RenderMode* mode, QVGuid* guid) override {
        if (guid) *guid = kApplicationGuid;
        if (!g_client) return QV_OK;
        // The renderer starts only when the game asks for a mode; the engine
        // hands over the one its console values configure.
        if (mode && g_client->SetRenderMode) {
            const QVResult started = g_client->SetRenderMode(mode);
            if (started != QV_OK && started != QV_KEPTSAMEMODE) return started;
        }
        game::StartSounds(*g_client);
        const char* const world = g_client->GetVarString(g_client->GetConsoleVariable(kWorldVariable));
        if (world && *world && g_client->StartGame) {
            StartGameRequest request;
            request.type = STARTGAME_LOCAL;
            std::snprintf(request.worldName, sizeof(request.worldName), "%s", world);
            return g_client->StartGame(&request);
        }
        return QV_OK;
    }
    void OnEngineTerm() override {}
    void OnEvent(std::uint32_t code, std::uint32_t) override {
        if (!g_client) return;
        switch (code) {
            case CLIENTSHELL_EVENT_RENDERER_DOWN:
                g_client->ConsolePrint("Renderer down.\n");
                break;
            case CLIENTSHELL_EVENT_RENDERER_UP:
                g_client->ConsolePrint("Renderer up.\n");
                break;
            case CLIENTSHELL_EVENT_MODE_APPLIED: {
                RenderMode mode{};
                if (g_client->GetRenderMode && g_client->GetRenderMode(&mode) == QV_OK) {
                    g_client->ConsolePrintf("Render mode %u x %u x %u on \"%s\".\n", mode.ScreenWidth,
                                            mode.ScreenHeight, mode.BitDepth, mode.DeviceName);
                }
                break;
            }
            default:
                break;
        }
    }
    void OnObjectTouch(CQVObject*, CollisionInfo*, float) override {}
    void OnPlaySound(PlaySoundInfo*) override {}
    void OnSoundOcclusionHit(const QVSoundOcclusionHit* hit, float* occlusion, float* obstruction) override {
        game::AnswerOcclusionHit(hit, occlusion, obstruction);
    }
    bool GetSoundFilterName(const QVVector& at, char* name) override { return game::AnswerFilterName(at, name); }
    bool GetSoundFilterParamCount(const char* filter, std::uint32_t* count) override {
        return game::AnswerFilterParamCount(filter, count);
    }
    bool GetSoundFilterParam(const char* filter, std::uint32_t index, char* name, std::uint32_t size,
                             float* value) override {
        return game::AnswerFilterParam(filter, index, name, size, value);
    }
    void ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override {}
    void OnConsolePrint(QVConsolePrintRecord*) override {}
    void OnKeyUp(std::uint32_t) override {}
    void OnKeyDown(std::uint32_t key, std::uint32_t) override {
        if (key == QV_KEY_ESCAPE && g_client && g_client->Shutdown) g_client->Shutdown();
    }
    void OnModelKey(CQVObject*, TrackerId, QVParsedCommand*) override {}
    void OnEnterWorld() override {}
    void OnExitWorld() override {}
    void OnMessage(IQVMessageReader* message) override {
        if (message) game::HearServerMessage(*message);
    }
    void PreLoadWorld(const char*) override {}
    void OnObjectMove(CQVObject*, bool, QVVector*) override {}
    void OnSFXMessage(CQVObject*, IQVMessageReader*) override {}
    void OnObjectRemoved(CQVObject*) override {}
    void OnObjectAdded(CQVObject*) override {}

private:
    void SendInput(const PlayerKeys& keys) {
        IQVCommon* const common = g_client->GetCommon();
        IQVMessageWriter* writer = nullptr;
        if (!common || common->CreateMessage(&writer) != QV_OK || !writer) return;
        writer->AddRef();
        WriteInputCommand(*writer, keys, yaw_);
        // Held while sent, so the engine's own references cannot free it early.
        if (IQVMessageReader* const reader = writer->Read()) {
            reader->AddRef();
            g_client->SendToServer(reader, 0);
            reader->Release();
        }
        writer->Release();
    }

    float yaw_ = 0.0f;
};

class CGameInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CGameInstanceHandle"; }
    void SetInstanceHandle(LoadedModule* module) override { module_ = module; }
    LoadedModule* Module() const { return module_; }

private:
    LoadedModule* module_ = nullptr;
};

CGameClientShell g_shell;
QV_REGISTER_IMPL(g_shell, kClientShellName, kClientShellVersion);
CGameInstanceHandle g_instanceHandle;
QV_REGISTER_IMPL(g_instanceHandle, kInstanceHandleClientName, kInstanceHandleClientVersion);

}  // namespace

LoadedModule* gc_GetModuleRecord() { return g_instanceHandle.Module(); }
