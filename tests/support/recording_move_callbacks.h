// A side's MoveCallbacks for tests: records every call in order, keeps the
// side's current-record slot, fills the record on touches as both sides do,
// and pushes by the client's or the server's CanPush rule (or a forced
// answer).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "objects/base/qv_object.h"
#include "world/move/move_context.h"
#include "world/move/move_flags.h"

class RecordingMoveCallbacks final : public MoveCallbacks {
public:
    struct Call {
        std::string name;
        CQVObject* object = nullptr;
        CQVObject* other = nullptr;
        QVVector vector;
        float value = 0.0f;
        std::uint32_t bits = 0;
        CollisionRecord* record = nullptr;  // the side's current record at the call
    };

    explicit RecordingMoveCallbacks(bool server) : server_(server) {}

    void OnObjectMoved(CQVObject& object, std::uint32_t changeBits) override {
        Record("OnObjectMoved", &object, nullptr, {}, 0.0f, changeBits);
    }
    CollisionRecord** GetCollisionRecordSlot() override { return &current; }
    void OnTouch(CQVObject& object, CQVObject* other, const QVVector& vector, float force) override {
        if (current) {
            current->other = other;
            current->touchVector = vector;
        }
        Record("OnTouch", &object, other, vector, force, 0);
        if (onTouch) onTouch(object, other);
    }
    void OnContact(CQVObject& object, CQVObject& other) override { Record("OnContact", &object, &other); }
    void OnMoveBegin(CQVObject& object) override { Record("OnMoveBegin", &object); }
    void OnMoveEnd(MoveContext& context) override {
        Record("OnMoveEnd", context.object);
        if (onMoveEnd) onMoveEnd(context);
    }
    bool CanPush(const MoveContext& context, CQVObject& pusher, CQVObject& object) override {
        Record("CanPush", &pusher, &object);
        if (canPush) return *canPush;
        if (object.internalFlags & kInternalNeverMoved) return false;
        if (server_) return object.movementByte < context.pushPriority;
        return context.pushList != nullptr && &pusher == context.object;
    }
    void OnPushBlocked(CQVObject& object, CQVObject& pusher) override {
        Record("OnPushBlocked", &object, &pusher);
    }
    void OnMoveTarget(const MoveContext& context, const QVVector& target) override {
        Record("OnMoveTarget", context.object, nullptr, target);
    }
    bool IsServer() override { return server_; }
    const char* GetClassName(CQVObject&) override { return server_ ? "TestObject" : "CLIENT-OBJECT"; }
    IQVPhysics* GetPhysicsInterface() override { return physics; }
    std::uint32_t GetFrameMilliseconds() override { return frameMilliseconds; }

    // The calls of one name, in order.
    std::vector<Call> Named(const std::string& name) const {
        std::vector<Call> found;
        for (const Call& call : calls) {
            if (call.name == name) found.push_back(call);
        }
        return found;
    }
    std::size_t Count(const std::string& name) const { return Named(name).size(); }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& call : calls) names.push_back(call.name);
        return names;
    }

    std::vector<Call> calls;
    CollisionRecord* current = nullptr;  // the side's current-record slot
    std::optional<bool> canPush;         // forces CanPush's answer
    IQVPhysics* physics = nullptr;       // the side's physics interface
    // Runs after OnMoveEnd is recorded, as a side's attachments would.
    std::function<void(MoveContext&)> onMoveEnd;
    // Runs after OnTouch is recorded, as game code reacting to a touch would.
    std::function<void(CQVObject&, CQVObject*)> onTouch;
    std::uint32_t frameMilliseconds = 16;

private:
    void Record(const char* name, CQVObject* object, CQVObject* other = nullptr, const QVVector& vector = {},
                float value = 0.0f, std::uint32_t bits = 0) {
        calls.push_back(Call{name, object, other, vector, value, bits, current});
    }

    bool server_;
};
