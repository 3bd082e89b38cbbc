// The sample game's client shell: it starts the renderer in the configured
// mode and the game the console values ask for, sends the player's input
// every frame while it has an object of its own (from the keys, or from a
// command script), and ends the engine on Escape or at the script's end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "game/client/camera_view.h"
#include "game/client/content_fetch.h"
#include "game/client/effect_messages.h"
#include "game/client/command_script.h"
#include "game/client/client_sounds.h"
#include "game/client/resource_loads.h"
#include "game/client/game_client.h"
#include "game/client/game_report.h"
#include "game/client/game_start.h"
#include "game/client/player_keys.h"
#include "game/client/script_player.h"
#include "game/client/server_messages.h"
#include "game/client/sound_answers.h"
#include "qv_client.h"
#include "qv_file_mgr.h"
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

// The console values of a scripted run: the user files of the command
// script and of the report written when the engine ends.
constexpr const char* kScriptVariable = "GameScript";
constexpr const char* kReportVariable = "GameReport";
constexpr std::uint32_t kObjectTypeCamera = 4;
// A script longer than this is not a command script.
constexpr std::uint32_t kMaxScriptBytes = 1u << 20;

// Null when the variable does not exist. Callers that need a name also test for an empty string.
const char* ConsoleText(const char* name) {
    ConsoleVar* const variable = g_client->GetConsoleVariable(name);
    return variable ? g_client->GetVarString(variable) : nullptr;
}

// The whole user file, or false when it cannot be read.
bool ReadUserFile(const char* name, std::string* text) {
    IQVFileMgr* const files = g_client->GetFileMgr();
    IInStream* const in = files ? files->OpenUserFile(name) : nullptr;
    if (!in) return false;
    const std::uint64_t size = in->GetLen();
    // The clamp comes before the narrowing to 32 bits. A file of 4 GiB and 10 bytes would
    // otherwise narrow to 10 and pass as a tiny script; here it becomes 1048577, one over the
    // limit, and is refused.
    const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kMaxScriptBytes + 1));
    bool read = length <= kMaxScriptBytes;
    if (read) {
        text->assign(length, '\0');
        // An empty file counts as read without a Read call and leaves the text empty.
        read = length == 0 || in->Read(text->data(), length) == QV_OK;
    }
    in->Release();
    return read;
}

// A key whose state cannot be asked counts as up.
bool KeyDown(std::uint32_t key) {
    bool down = false;
    return g_client->IsKeyDown(key, &down) == QV_OK && down;
}

// The engine drives this object through callbacks. OnEngineInitialized sets up the renderer,
// sounds, script, fetch and game in that order; Update then runs the frames; OnEngineTerm writes
// the report. Whether script_ is set decides between a scripted run, where a failure ends the
// engine, and a played one, where it is only printed and noted.
class CGameClientShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "CGameClientShell"; }
    void PreUpdate() override {}
    void PostUpdate() override {}
    // Runs the fetch and any requested end before looking for the player's object, since both must
    // work while there is none. The camera and listener follow next, using the place the object
    // has before this frame's input is sent.
    void Update() override {
        if (!g_client) return;
        fetch_.Update();
        // The connection is dropped here, after the fetch's own update has returned, and not
        // inside its status callback.
        if (fetch_.TakeFailure() && g_client->Disconnect) g_client->Disconnect();
        // Tested before the own object is asked for: a scripted run whose game failed to start has
        // no object and would otherwise wait forever.
        if (endRequested_) {
            EndEngine();
            return;
        }
        CQVObject* const own = g_client->GetClientObject ? g_client->GetClientObject() : nullptr;
        if (!own) return;
        camera_.Follow(*g_client, own);
        game::FollowListener(*g_client);
        // A script replaces the keyboard entirely, so held keys cannot disturb its path.
        if (script_) {
            PlayScriptFrame(own);
            return;
        }
        PlayerKeys keys;
        // W and S share their moves with the up and down arrows, but the left and right arrows
        // turn while A and D step sideways.
        keys.forward = KeyDown('W') || KeyDown(QV_KEY_UP);
        keys.back = KeyDown('S') || KeyDown(QV_KEY_DOWN);
        keys.left = KeyDown('A');
        keys.right = KeyDown('D');
        keys.turnLeft = KeyDown(QV_KEY_LEFT);
        keys.turnRight = KeyDown(QV_KEY_RIGHT);
        keys.jump = KeyDown(QV_KEY_SPACE);
        keys.use = KeyDown('E');
        // Turning depends on the frame time, so yaw_ must be brought up to date before SendInput
        // writes it into the command.
        yaw_ = TurnedYaw(yaw_, keys, g_client->GetFrameTime());
        SendInput(keys);
    }
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override {}
    // Only a renderer that refuses the mode makes this return an error. Bad settings and a failed
    // game start go to Fail and still return QV_OK.
    QVResult OnEngineInitialized(RenderMode* mode, QVGuid* guid) override {
        if (guid) *guid = kApplicationGuid;
        if (!g_client) return QV_OK;
        // The renderer starts only when the game asks for a mode; the engine
        // hands over the one its console values configure.
        if (mode && g_client->SetRenderMode) {
            const QVResult started = g_client->SetRenderMode(mode);
            // QV_KEPTSAMEMODE counts as a success, as the mode asked for is then already in use.
            if (started != QV_OK && started != QV_KEPTSAMEMODE) return started;
        }
        game::StartResourceLoads(*g_client);
        game::StartSounds(*g_client);
        // Comes before the steps that can call Fail, because Fail requests the engine's end only
        // once script_ is set.
        LoadScript();
        // Started before the game, so the download folder and the notify target are in place
        // before a server is joined. The callback holds this shell's pointer and sends a fetch
        // failure through Fail.
        fetch_.Start(EngineContentTransfer(), &report_, [this](const std::string& text) { Fail(text); });
        GameStartSettings settings;
        std::string error;
        if (!ReadGameStartSettings(ConsoleText("GameMode"), ConsoleText("GameWorld"), ConsoleText("GameAddress"),
                                   ConsoleText("GamePort"), &settings, &error)) {
            Fail(error);
            return QV_OK;
        }
        if (settings.mode == GameMode::Host) {
            g_client->ConsolePrintf("Hosting \"%s\" on port %u.\n", settings.world.c_str(),
                                    static_cast<unsigned>(settings.port));
        }
        const QVResult started = StartConfiguredGame(*g_client, settings);
        if (started != QV_OK) {
            Fail("the game did not start (" + std::to_string(started) + ")");
        } else if (settings.mode == GameMode::None && script_) {
            // Starting with no game succeeds, but Update returns before the script when there is
            // no own object, so the script would not advance.
            Fail("a command script needs a game to play");
        }
        // A failed start leaves the engine up for the console, unless a
        // script waits on the game.
        return QV_OK;
    }
    // Writing here rather than at the script's end also covers a run closed with Escape.
    void OnEngineTerm() override { WriteReport(); }
    void OnEvent(std::uint32_t code, std::uint32_t value) override {
        if (!g_client) return;
        switch (code) {
            case CLIENTSHELL_EVENT_ERROR:
                // A connection lost after the script has ended is part of closing down and adds no
                // error.
                if (script_ && !script_->Ended()) Fail("disconnected (" + std::to_string(value) + ")");
                break;
            case CLIENTSHELL_EVENT_RENDERER_DOWN:
                // The camera still follows the player while this is false; only the drawing stops.
                camera_.SetRendererUp(false);
                g_client->ConsolePrint("Renderer down.\n");
                break;
            case CLIENTSHELL_EVENT_RENDERER_UP:
                camera_.SetRendererUp(true);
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
    void ProcessPacket(IQVMessageReader* packet, std::uint32_t, std::uint32_t) override {
        const std::optional<HostInfo> info = packet ? ReadHostInfoPacket(*packet) : std::nullopt;
        if (info && g_client) {
            g_client->ConsolePrintf("A game of \"%s\" with %u of %u players.\n", info->world.c_str(), info->players,
                                    info->mostPlayers);
        }
    }
    void OnConsolePrint(QVConsolePrintRecord*) override {}
    void OnKeyUp(std::uint32_t) override {}
    void OnKeyDown(std::uint32_t key, std::uint32_t) override {
        if (key == QV_KEY_ESCAPE && g_client && g_client->Shutdown) g_client->Shutdown();
    }
    void OnModelKey(CQVObject*, TrackerId, QVParsedCommand*) override {}
    void OnEnterWorld() override {}
    void OnExitWorld() override {}
    void OnMessage(IQVMessageReader* message) override {
        std::uint32_t count = 0;
        if (!message || !ReadCountMessage(*message, &count)) return;
        // Compared before SetCount overwrites the old value. Going from 2 to 3 plays the chime, a
        // repeated 3 or a drop to 0 does not, and a jump from 0 to 4 plays it once.
        const bool raised = count > report_.Count();
        report_.SetCount(count);
        if (raised) OnPickupTaken();
    }
    void PreLoadWorld(const char* world) override {
        if (world) report_.AddNote("world", world);
    }
    void OnObjectMove(CQVObject*, bool, QVVector*) override {}
    void OnSFXMessage(CQVObject*, IQVMessageReader* message) override {
        const std::optional<EffectMessage> effect = message ? ReadEffectMessage(*message) : std::nullopt;
        if (!effect) return;
        char line[96];
        // Nine significant digits are enough to read the same float back. The longest line is 10
        // digits and three numbers of up to 15 characters, each after a space: 58 characters, well
        // within the buffer.
        std::snprintf(line, sizeof(line), "%u %.9g %.9g %.9g", effect->effect, static_cast<double>(effect->position.x),
                      static_cast<double>(effect->position.y), static_cast<double>(effect->position.z));
        report_.AddNote("effect", line);
    }
    // The engine owns the objects, so both kept pointers must go now; a later count, mark or
    // camera move would otherwise use a removed object. Erasing one that was not listed does
    // nothing.
    void OnObjectRemoved(CQVObject* object) override {
        std::erase(objects_, object);
        camera_.Forget(object);
    }
    void OnObjectAdded(CQVObject* object) override {
        // Only what the server replicates: the game's own camera is not.
        bool fromServer = false;
        if (!object || g_client->IsServerObject(object, &fromServer) != QV_OK || !fromServer) return;
        IQVCommon* const common = g_client->GetCommon();
        std::uint32_t type = 0;
        // Cameras are left out even when they come from the server, so they appear neither in
        // marks nor in waitfor counts.
        if (!common || common->GetObjectType(object, &type) != QV_OK || type == kObjectTypeCamera) return;
        // An object announced twice is kept once, or a waitfor step would count it double.
        if (std::find(objects_.begin(), objects_.end(), object) == objects_.end()) objects_.push_back(object);
    }

private:
    // The local pickup sound.
    void OnPickupTaken() { game::PlayPickupChime(); }

    // Without a name this is a played run and script_ stays null. An unreadable file still gets a
    // player, with no steps, so that the run counts as scripted and ends at the next Update with
    // the error in its report.
    void LoadScript() {
        const char* const name = ConsoleText(kScriptVariable);
        if (!name || !*name) return;
        std::string text;
        CommandScript script;
        if (!ReadUserFile(name, &text)) {
            script.badLine = 0;
            report_.AddError(std::string("the command script \"") + name + "\" cannot be read");
            endRequested_ = true;
        } else {
            script = ParseCommandScript(text);
        }
        script_ = std::make_unique<ScriptPlayer>(std::move(script));
    }

    // May be called from inside engine callbacks, so it only marks the end as requested and leaves
    // the shutdown to the next Update. Repeated failures each add an error to the report.
    void Fail(const std::string& text) {
        g_client->ConsolePrintf("Game: %s.\n", text.c_str());
        report_.AddError(text);
        if (script_) endRequested_ = true;
    }

    // Asks for the shutdown once, however many more frames Update is called for.
    void EndEngine() {
        if (ended_) return;
        ended_ = true;
        if (g_client->Shutdown) g_client->Shutdown();
    }

    // Answers the waitfor steps. An object whose type cannot be read is not counted, and without
    // the common interface the count is 0.
    std::uint32_t CountObjects(std::uint32_t type) const {
        IQVCommon* const common = g_client->GetCommon();
        std::uint32_t count = 0;
        for (CQVObject* const object : objects_) {
            std::uint32_t objectType = 0;
            if (common && common->GetObjectType(object, &objectType) == QV_OK && objectType == type) ++count;
        }
        return count;
    }

    // Gives one entry for each listed object. When a query fails the entry stays, and that call's
    // result is not checked.
    std::vector<SeenObject> SeenObjects() const {
        IQVCommon* const common = g_client->GetCommon();
        std::vector<SeenObject> seen;
        for (CQVObject* const object : objects_) {
            SeenObject item;
            if (common) common->GetObjectType(object, &item.type);
            g_client->GetObjectPos(object, &item.position);
            g_client->GetObjectRotation(object, &item.rotation);
            seen.push_back(item);
        }
        return seen;
    }

    // Plays one frame in a fixed order: marks, then console commands, then the end or the input.
    // Marks therefore record the state before this frame's commands run, and the frame that ends
    // the script sends no input.
    void PlayScriptFrame(CQVObject* own) {
        // The player may change yaw_ through the pointer, so the input must be sent after this
        // call to carry a turn made in the same frame.
        const ScriptFrame frame =
            script_->Next(&yaw_, [this](std::uint32_t type) { return CountObjects(type); });
        if (!frame.marks.empty()) {
            QVVector position;
            g_client->GetObjectPos(own, &position);
            // Gathered once, so several marks falling in one frame share the same position and
            // object list.
            const std::vector<SeenObject> seen = SeenObjects();
            for (const std::string& mark : frame.marks) report_.AddMark(mark, position, seen);
        }
        for (const std::string& command : frame.commands) g_client->RunConsoleCommand(command.c_str());
        if (frame.ended) {
            if (!frame.error.empty()) report_.AddError(frame.error);
            EndEngine();
            return;
        }
        SendInput(frame.keys);
    }

    // Does nothing unless the console value names a file.
    void WriteReport() {
        if (!g_client) return;
        const char* const name = ConsoleText(kReportVariable);
        IQVFileMgr* const files = g_client->GetFileMgr();
        if (!name || !*name || !files) return;
        IOutStream* const out = files->CreateUserFile(name);
        if (!out) return;
        // The frame count lives in the camera, so it has to be copied over before the text is
        // made.
        report_.SetFramesDrawn(camera_.FramesDrawn());
        const std::string text = report_.Text();
        out->Write(text.data(), static_cast<std::uint32_t>(text.size()));
        out->Release();
    }

    CameraView camera_;
    ContentFetch fetch_;
    std::unique_ptr<ScriptPlayer> script_;
    GameReport report_;
    // Borrowed pointers to the server's objects, added in OnObjectAdded and taken out in
    // OnObjectRemoved.
    std::vector<CQVObject*> objects_;
    // Set by Fail and LoadScript, acted on in Update.
    bool endRequested_ = false;
    bool ended_ = false;

    // Builds one input command from the keys and the current yaw_ and sends it to the server. If
    // no message can be made, this frame's input is dropped and the next frame tries again.
    void SendInput(const PlayerKeys& keys) {
        IQVCommon* const common = g_client->GetCommon();
        IQVMessageWriter* writer = nullptr;
        if (!common || common->CreateMessage(&writer) != QV_OK || !writer) return;
        // Paired with the Release at the end, which runs even when there is no reader to send.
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

    // The facing sent with each command, kept between frames and shared by both ways of steering:
    // keys turn it in Update, a script through PlayScriptFrame.
    float yaw_ = 0.0f;
};

// Keeps the module pointer it is given so that gc_GetModuleRecord can return it; the pointer is
// null until SetInstanceHandle is called.
class CGameInstanceHandle final : public IInstanceHandleClient {
public:
    const char* GetClassName() const override { return "CGameInstanceHandle"; }
    void SetInstanceHandle(LoadedModule* module) override { module_ = module; }
    LoadedModule* Module() const { return module_; }

private:
    LoadedModule* module_ = nullptr;
};

// One static shell serves the module, so its script, report and flags last as long as the module
// stays loaded.
CGameClientShell g_shell;
QV_REGISTER_IMPL(g_shell, kClientShellName, kClientShellVersion);
CGameInstanceHandle g_instanceHandle;
QV_REGISTER_IMPL(g_instanceHandle, kInstanceHandleClientName, kInstanceHandleClientVersion);

}  // namespace

LoadedModule* gc_GetModuleRecord() { return g_instanceHandle.Module(); }
