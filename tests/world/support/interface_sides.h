// The common and physics interfaces of a test side: the shared bodies with
// the smallest side slots over one object manager, so the shared ones run as
// the game reaches them. The model interface is the test model side's.
#pragma once

#include "objects/base/object_mgr.h"
#include "objects/base/qv_object.h"
#include "tests/objects/support/model_sides.h"
#include "world/interfaces/qv_common_shared.h"
#include "world/interfaces/qv_physics_shared.h"
#include "world/tree/world_tree.h"

// Implements the common and physics interfaces over a test's own objects with the least behaviour
// each slot needs. The common side resolves attachment ids through the object manager it was
// given, and answers point tests from a tree that the test assigns after construction. The physics
// side applies each setter directly to the object passed in, and keeps only the global force as
// state of its own. Slots that create resources or messages report failure.
class TestCommonSide final : public CQVCommonShared {
public:
    TestCommonSide(ObjectMgr& objects, IQVModel& models, bool server)
        : objects_(objects), models_(models), server_(server) {}

    const char* GetClassName() const override { return server_ ? "CQVCommonServer" : "CQVCommonClient"; }
    QVResult SetObjectResource(CQVObject*, std::uint32_t, std::uint32_t, const char*) override { return QV_ERROR; }
    QVResult SetObjectFilenames(CQVObject*, ObjectCreateInfo*) override { return QV_ERROR; }
    // Both outputs are written before success is decided. If the parent is found but the child
    // lookup gives null, the parent pointer is still filled in and the result is
    // QV_NOTINITIALIZED.
    QVResult GetAttachmentObjects(CAttachment* attachment, CQVObject** parent, CQVObject** child) override {
        if (!attachment || !parent || !child) return QV_INVALIDPARAMS;
        *parent = objects_.FindObjectById(attachment->parentId);
        *child = objects_.FindObjectById(attachment->childId);
        return *parent && *child ? QV_OK : QV_NOTINITIALIZED;
    }
    QVResult NumAttachments(CQVObject* object, std::uint32_t* count) override {
        if (!object || !count) return QV_INVALIDPARAMS;
        *count = 0;
        for (const CAttachment* a = object->attachments; a; a = a->next) ++*count;
        return QV_OK;
    }
    QVResult CreateMessage(IQVMessageWriter** writer) override {
        // Nulls the output so that a caller ignoring the error does not go on with a stale writer.
        if (writer) *writer = nullptr;
        return QV_ERROR;
    }
    QVResult TestPointInWorldModels(const QVVector& point) override {
        return tree ? world_PointInWorldModelsAnswer(*tree, point) : QV_NOTINWORLD;
    }
    IQVModel* GetModelInterface() override { return &models_; }

    // Borrowed, and null until a test sets it; until then every point test answers QV_NOTINWORLD.
    const CWorldTree* tree = nullptr;

private:
    // Held by reference, so the manager and the models must outlive this side.
    ObjectMgr& objects_;
    IQVModel& models_;
    bool server_;
};

class TestPhysicsSide final : public CQVPhysicsShared {
public:
    // Fixed to the server name, even when the side is paired with client callbacks.
    const char* GetClassName() const override { return "CQVPhysicsServer"; }
    QVResult SetObjectDims(CQVObject* object, QVVector* dims, std::uint32_t) override {
        if (!object || !dims) return QV_INVALIDPARAMS;
        object->SetDims(*dims);
        return QV_OK;
    }
    QVResult SetVelocity(CQVObject* object, const QVVector& velocity) override {
        if (!object) return QV_INVALIDPARAMS;
        object->velocity = velocity;
        return QV_OK;
    }
    QVResult SetAcceleration(CQVObject* object, const QVVector& acceleration) override {
        if (!object) return QV_INVALIDPARAMS;
        object->acceleration = acceleration;
        return QV_OK;
    }
    // Places the object at the target through SetPos without running DoMoveObject, and ignores the
    // move flags.
    QVResult MoveObject(CQVObject* object, const QVVector& target, std::uint32_t) override {
        if (!object) return QV_INVALIDPARAMS;
        object->SetPos(target);
        return QV_OK;
    }
    QVResult GetGlobalForce(QVVector* force) override {
        if (!force) return QV_INVALIDPARAMS;
        *force = force_;
        return QV_OK;
    }
    QVResult SetGlobalForce(const QVVector& force) override {
        force_ = force;
        return QV_OK;
    }

private:
    QVVector force_;
};
