/*
 * Counts the users of the physics kit and makes worlds while the count is above zero. The first
 * Init makes the error handler and the last Term deletes it, so each Init needs its own Term. The
 * handler drops messages and keeps only the disabled ids, so an id it has never seen counts as
 * enabled.
 */
#include "world/physics/physics_system.h"

#include <algorithm>

#include "world/physics/physics_world.h"

void CPhysicsErrorHandler::Report(std::uint32_t, const char*, const char*, int) {}

void CPhysicsErrorHandler::SetEnabled(std::uint32_t id, bool enabled) {
    const auto found = std::find(disabled_.begin(), disabled_.end(), id);
    if (!enabled && found == disabled_.end()) disabled_.push_back(id);
    if (enabled && found != disabled_.end()) disabled_.erase(found);
}

bool CPhysicsErrorHandler::IsEnabled(std::uint32_t id) const {
    return std::find(disabled_.begin(), disabled_.end(), id) == disabled_.end();
}

std::uint32_t CPhysicsStreamWriter::Write(const void* buffer, std::uint32_t length) {
    if (!stream_ || stream_->Write(buffer, length) != QV_OK) return 0;
    return length;
}

CPhysicsSystem& CPhysicsSystem::Instance() {
    static CPhysicsSystem instance;
    return instance;
}

bool CPhysicsSystem::Init() {
    if (users_ == 0) errorHandler_ = qv_MakeOwned<CPhysicsErrorHandler>();
    ++users_;
    return true;
}

bool CPhysicsSystem::Term() {
    // Refusing here keeps the unsigned count from wrapping below zero.
    if (users_ == 0) return false;
    if (--users_ == 0) errorHandler_.reset();
    return true;
}

QVOwned<CPhysicsWorld> CPhysicsSystem::CreateWorld(const QVVector& boxMin, const QVVector& boxMax) {
    if (!IsStarted()) return nullptr;
    QVOwned<CPhysicsWorld> world = qv_MakeOwned<CPhysicsWorld>();
    // A world that fails Create is deleted on this return.
    if (!world || !world->Create(boxMin, boxMax)) return nullptr;
    return world;
}

void CPhysicsSystem::ReleaseWorld(QVOwned<CPhysicsWorld> world) {
    if (world) world->Term();
}
