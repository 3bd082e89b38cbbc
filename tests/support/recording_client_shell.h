// A client shell for tests, registered by the test program itself: it
// records the events it is sent and the names of its other calls, and lets
// a test act on key-downs and model keys.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "qv_client_shell.h"

// Events go to one list and other calls to a second, so the order between an event and a call is
// not kept. Handlers with empty bodies leave no trace in either, and a test cannot wait for them
// there.
class RecordingShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "RecordingShell"; }
    void PreUpdate() override { calls.push_back("PreUpdate"); }
    void PostUpdate() override { calls.push_back("PostUpdate"); }
    void Update() override { calls.push_back("Update"); }
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override { calls.push_back("OnObjectRotate"); }
    QVResult OnEngineInitialized(RenderMode*, QVGuid*) override { return QV_OK; }
    void OnEngineTerm() override {}
    // The hook gets the code alone; one that needs the value can read it from events.back(), since
    // the pair is stored before the hook runs.
    void OnEvent(std::uint32_t code, std::uint32_t value) override {
        events.emplace_back(code, value);
        if (onEvent) onEvent(code);
    }
    void OnObjectTouch(CQVObject*, CollisionInfo*, float) override { calls.push_back("OnObjectTouch"); }
    void OnPlaySound(PlaySoundInfo*) override { calls.push_back("OnPlaySound"); }
    void OnSoundOcclusionHit(const QVSoundOcclusionHit*, float*, float*) override {}
    // The three filter queries answer false and leave their output arguments unwritten.
    bool GetSoundFilterName(const QVVector&, char*) override { return false; }
    bool GetSoundFilterParamCount(const char*, std::uint32_t*) override { return false; }
    bool GetSoundFilterParam(const char*, std::uint32_t, char*, std::uint32_t, float*) override { return false; }
    void ProcessPacket(IQVMessageReader*, std::uint32_t, std::uint32_t) override { calls.push_back("ProcessPacket"); }
    void OnConsolePrint(QVConsolePrintRecord*) override {}
    void OnKeyUp(std::uint32_t key) override { calls.push_back("OnKeyUp " + std::to_string(key)); }
    // Key and repeat are written in decimal, so key 65 with repeat 1 gives "OnKeyDown 65 1".
    void OnKeyDown(std::uint32_t key, std::uint32_t repeat) override {
        calls.push_back("OnKeyDown " + std::to_string(key) + " " + std::to_string(repeat));
        if (onKeyDown) onKeyDown(key);
    }
    // The line holds the command's arguments but not the object, which only the hook receives.
    void OnModelKey(CQVObject* object, TrackerId, QVParsedCommand* command) override {
        std::string line = "OnModelKey";
        // A null command ends the loop at once and leaves the bare name; arguments "a" and "b"
        // give "OnModelKey a b". Each argument below argCount must be a non-null string.
        for (std::int32_t i = 0; command && i < command->argCount; ++i) line += std::string(" ") + command->args[i];
        calls.push_back(line);
        if (onModelKey) onModelKey(object);
    }
    void OnEnterWorld() override {}
    void OnExitWorld() override {}
    void OnMessage(IQVMessageReader*) override {}
    void PreLoadWorld(const char*) override {}
    void OnObjectMove(CQVObject*, bool, QVVector*) override { calls.push_back("OnObjectMove"); }
    void OnSFXMessage(CQVObject*, IQVMessageReader*) override {}
    // Only the name is stored, so the record holds no pointer to an object that is going away.
    void OnObjectRemoved(CQVObject*) override { calls.push_back("OnObjectRemoved"); }
    void OnObjectAdded(CQVObject*) override {}

    // Matches on the code alone: the same code sent twice with different values counts as 2.
    int Count(std::uint32_t code) const {
        int count = 0;
        for (const auto& event : events) count += event.first == code ? 1 : 0;
        return count;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    std::vector<std::string> calls;
    // Hooks start empty and are tested before each use, because calling an empty std::function
    // throws.
    std::function<void(std::uint32_t key)> onKeyDown;
    std::function<void(CQVObject* object)> onModelKey;
    // Runs after each event is recorded (a game that acts on its events).
    std::function<void(std::uint32_t code)> onEvent;
};
