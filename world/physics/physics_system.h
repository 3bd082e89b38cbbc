// The process-wide start and stop of the physics kit, and the making of
// physics worlds.
//
// The client and a local server both use the one kit, so it is started by a
// use count: every Init adds one, every Term drops one, and the kit stops
// only with the last Term (a Term without a count left is refused).
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "qv_math_vector.h"
#include "qv_stream.h"

class CPhysicsWorld;

// Takes the kit's messages. None reaches the console or the log; the
// enable state of each message id is kept for the kit to ask.
class CPhysicsErrorHandler {
public:
    void Report(std::uint32_t id, const char* text, const char* file, int line);
    // Disabling adds the id once; enabling removes it.
    void SetEnabled(std::uint32_t id, bool enabled);
    bool IsEnabled(std::uint32_t id) const;
    void EnableAll() { disabled_.clear(); }

private:
    std::vector<std::uint32_t> disabled_;
};

// Lets a kit object write itself into an engine stream.
class CPhysicsStreamWriter {
public:
    explicit CPhysicsStreamWriter(IOutStream* stream) : stream_(stream) {}
    ~CPhysicsStreamWriter() { stream_ = nullptr; }
    CPhysicsStreamWriter(const CPhysicsStreamWriter&) = delete;
    CPhysicsStreamWriter& operator=(const CPhysicsStreamWriter&) = delete;

    // The bytes written: all of them, or 0 when the stream fails.
    std::uint32_t Write(const void* buffer, std::uint32_t length);

private:
    IOutStream* stream_;
};

class CPhysicsSystem {
public:
    static CPhysicsSystem& Instance();

    // Adds a use; the first starts the kit. Always true.
    bool Init();
    // Drops a use; the last stops the kit. False when no use is left.
    bool Term();
    bool IsStarted() const { return users_ > 0; }
    std::uint32_t GetUserCount() const { return users_; }

    // Empty while the kit is stopped or when the world cannot be made.
    // The box is in engine units.
    QVOwned<CPhysicsWorld> CreateWorld(const QVVector& boxMin, const QVVector& boxMax);
    void ReleaseWorld(QVOwned<CPhysicsWorld> world);

    CPhysicsErrorHandler* GetErrorHandler() { return errorHandler_.get(); }

private:
    CPhysicsSystem() = default;
    ~CPhysicsSystem() = default;

    std::uint32_t users_ = 0;
    QVOwned<CPhysicsErrorHandler> errorHandler_;
};
