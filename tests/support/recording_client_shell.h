// A client shell for tests: does nothing but record the events it is sent.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "qv_client_shell.h"

class RecordingShell final : public IClientShell {
public:
    const char* GetClassName() const override { return "RecordingShell"; }
    void PreUpdate() override {}
    void PostUpdate() override {}
    void Update() override {}
    void OnObjectRotate(CQVObject*, bool, QVRotation*) override {}
    QVResult OnEngineInitialized(RenderMode*, QVGuid*) override { return QV_OK; }
    void OnEngineTerm() override {}
    void OnEvent(std::uint32_t code, std::uint32_t value) override {
        events.emplace_back(code, value);
        if (onEvent) onEvent(code);
    }

    int Count(std::uint32_t code) const {
        int count = 0;
        for (const auto& event : events) count += event.first == code ? 1 : 0;
        return count;
    }

    std::vector<std::pair<std::uint32_t, std::uint32_t>> events;
    // Runs after each event is recorded (a game that acts on its events).
    std::function<void(std::uint32_t code)> onEvent;
};
